/*
 * Chooses between UTF-8 and CP932 output from a locale's codeset name, and converts text between
 * the two through iconv. The encoder and the decoder each hold a Converter, which appends to the
 * caller's string and puts a replacement where input does not convert, so bad text never stops a
 * conversion. Decoding takes a second pass over the UTF-8 result to fold a few code points.
 */
#include "console/encoding.h"

#include <cerrno>
#include <cstring>

#include "console/utf8.h"

namespace mekuri {

std::string normalize_codeset(std::string_view name) {
  std::string out;
  for (char c : name) {
    // The ASCII ranges are spelled out, so the result does not depend on the C locale in force.
    // "Windows-31J" becomes "windows31j".
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

bool is_shift_jis_family(std::string_view codeset) {
  std::string n = normalize_codeset(codeset);
  for (const char* name : {"sjis", "shiftjis", "cp932", "windows31j", "mskanji", "ms932", "pck"}) {
    if (n == name) return true;
  }
  return false;
}

Encoding choose_output_encoding(std::string_view locale_codeset, const char* lc_all,
                                const char* lc_ctype, const char* lang) {
  if (!locale_codeset.empty()) {
    // A codeset from the locale settles the matter: the environment values are not looked at, even
    // when the name is neither encoding.
    return is_shift_jis_family(locale_codeset) ? Encoding::cp932 : Encoding::utf8;
  }
  const char* name = nullptr;
  for (const char* v : {lc_all, lc_ctype, lang}) {
    // The first non-empty value wins even when it names no codeset: LC_ALL "C" gives UTF-8
    // although LANG is "ja_JP.SJIS".
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  if (name == nullptr) return Encoding::utf8;
  std::string_view s(name);
  std::size_t dot = s.find('.');
  if (dot == std::string_view::npos) return Encoding::utf8;
  std::string_view codeset = s.substr(dot + 1);
  // Cuts a modifier: "SJIS@x" becomes "SJIS". Without '@', find gives npos and substr keeps the
  // whole name.
  codeset = codeset.substr(0, codeset.find('@'));
  return is_shift_jis_family(codeset) ? Encoding::cp932 : Encoding::utf8;
}

Converter::Converter(const char* to, const char* from, std::string replacement)
    : cd_(iconv_open(to, from)),
      replacement_(std::move(replacement)),
      from_utf8_(std::strcmp(from, "UTF-8") == 0) {}

Converter::~Converter() {
  if (ok()) iconv_close(cd_);
}

void Converter::convert(std::string_view in, std::string& out) {
  if (!ok()) {
    for (std::size_t pos = 0; pos < in.size();) {
      if (static_cast<unsigned char>(in[pos]) < 0x80) {
        out += in[pos++];
        continue;
      }
      // UTF-8 input gets one replacement for a whole character; other input gets one for each byte
      // from 0x80 up.
      if (from_utf8_) {
        next_code_point(in, pos);
      } else {
        ++pos;
      }
      out += replacement_;
    }
    return;
  }
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char chunk[1024];
  while (src_left > 0) {
    char* dst = chunk;
    std::size_t dst_left = sizeof chunk;
    std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
    // Appended before the result is tested, because iconv may have converted much of the input
    // before it stopped with an error.
    out.append(chunk, static_cast<std::size_t>(dst - chunk));
    if (r != static_cast<std::size_t>(-1)) break;
    // The chunk is full. iconv has already moved src and src_left past what it converted, so the
    // next round goes on from there.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: one character the target cannot take, or bytes that
    // are no character. Skip exactly one unit of the source.
    std::size_t skip = 1;
    if (from_utf8_) {
      std::size_t pos = 0;
      next_code_point(std::string_view(src, src_left), pos);
      skip = pos;
    } else if (src_left >= 2) {
      // A CP932 lead byte whose second byte makes no character takes that
      // byte along, unless it is ASCII: no ASCII character is swallowed.
      auto lead = static_cast<unsigned char>(src[0]);
      auto second = static_cast<unsigned char>(src[1]);
      bool is_lead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
      if (is_lead && second >= 0x80) skip = 2;
    }
    src += skip;
    src_left -= skip;
    out += replacement_;
    // Returns the descriptor to its initial state, so that the failed unit does not affect the
    // bytes after it.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }
}

Cp932Encoder::Cp932Encoder(const char* charset) : converter_(charset, "UTF-8", "\x81\xAC") {}

Cp932Decoder::Cp932Decoder(const char* charset) : converter_("UTF-8", charset, "\xEF\xBF\xBD") {}

void Cp932Decoder::decode(std::string_view bytes, std::string& out) {
  std::string raw;
  converter_.convert(bytes, raw);
  std::size_t pos = 0;
  while (pos < raw.size()) {
    // ASCII holds none of the folded code points, so a run of it is copied in one piece.
    if (const std::size_t end = ascii_run(raw, pos); end > pos) {
      out.append(raw, pos, end - pos);
      pos = end;
      continue;
    }
    char32_t cp = next_code_point(raw, pos);
    switch (cp) {
      case U'\uFF5E':
        cp = U'\u301C';
        break;
      case U'\u2225':
        cp = U'\u2016';
        break;
      case U'\uFF0D':
        cp = U'\u2212';
        break;
      case U'\uFFE0':
        cp = U'\u00A2';
        break;
      case U'\uFFE1':
        cp = U'\u00A3';
        break;
      case U'\uFFE2':
        cp = U'\u00AC';
        break;
      default:
        break;
    }
    append_utf8(out, cp);
  }
}

}  // namespace mekuri
