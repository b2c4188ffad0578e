#pragma once
// The two byte encodings mekuri speaks: UTF-8, and the Shift-JIS family
// (written and read as CP932, which also holds the NEC and IBM extensions).

#include <iconv.h>

#include <string>
#include <string_view>

namespace mekuri {

enum class Encoding { utf8, cp932 };

// The codeset name reduced to lower-case letters and digits, so that
// "Shift_JIS", "SJIS" and "sjis" compare equal.
std::string normalize_codeset(std::string_view name);

bool is_shift_jis_family(std::string_view codeset);

// The output encoding for the user's locale. `locale_codeset` is what
// nl_langinfo(CODESET) gave after setlocale succeeded, or empty when the
// locale could not be set; then the codeset is taken from the environment
// values given (LC_ALL, LC_CTYPE, LANG, first non-empty wins).
Encoding choose_output_encoding(std::string_view locale_codeset, const char* lc_all,
                                const char* lc_ctype, const char* lang);

// One-way converter built on iconv. Characters the target cannot hold become
// `replacement` (already encoded in the target). On a system without the
// conversion it is not `ok()`: then ASCII passes through and every other
// byte becomes `replacement`.
class Converter {
 public:
  Converter(const char* to, const char* from, std::string replacement);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  void convert(std::string_view in, std::string& out);

 private:
  iconv_t cd_;
  std::string replacement_;
  bool from_utf8_;
};

// UTF-8 text to CP932 bytes; an unmappable character becomes 〓.
class Cp932Encoder {
 public:
  // `charset` is glibc's name of the conversion; tests name a missing one.
  explicit Cp932Encoder(const char* charset = "CP932");
  bool ok() const { return converter_.ok(); }
  void encode(std::string_view utf8, std::string& out) { converter_.convert(utf8, out); }

 private:
  Converter converter_;
};

// CP932 bytes of a schedule file to UTF-8, with the few code points where
// CP932 and JIS disagree folded to the ones the program itself writes
// (so a file's 〜 is U+301C). Undecodable bytes become U+FFFD as the WHATWG
// Encoding Standard's Shift_JIS decoder makes them: a lead byte and a
// second byte that make no character are one U+FFFD, except that a second
// byte that is ASCII is read again as itself.
class Cp932Decoder {
 public:
  explicit Cp932Decoder(const char* charset = "CP932");
  bool ok() const { return converter_.ok(); }
  void decode(std::string_view bytes, std::string& out);

 private:
  Converter converter_;
};

}  // namespace mekuri
