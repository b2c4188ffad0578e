// What must agree however it is computed: the UTF-8 check at every vector
// level the processor has, fed whole and in pieces, against the rule read
// byte by byte from its definition; the schedule file's encoding, decided
// on the pass in small reads, against the plain rule (the text up to a
// Ctrl-Z, without its byte order mark and carriage returns, is UTF-8); and
// a whole run at each level, byte for byte. The first byte chooses the size
// of the pieces and the form of the run; the rest is the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/files.h"
#include "console/utf8_check.h"
#include "driver/run.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

// Well-formed UTF-8 as the standard's table of sequences has it, one
// character at a time.
bool plain_utf8(std::string_view text) {
  std::size_t i = 0;
  auto in = [&](std::size_t at, unsigned lo, unsigned hi) {
    if (at >= text.size()) return false;
    const auto b = static_cast<unsigned char>(text[at]);
    return b >= lo && b <= hi;
  };
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    if (b <= 0x7F) {
      n = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = in(i + 1, 0x80, 0xBF) ? 2 : 0;
    } else if (b == 0xE0) {
      n = in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      n = in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    } else if (b == 0xED) {
      n = in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    } else if (b == 0xF0) {
      n = in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    } else if (b >= 0xF1 && b <= 0xF3) {
      n = in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    } else if (b == 0xF4) {
      n = in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The file as its lines read it, for the encoding.
std::string as_lines_read(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string out;
  for (char c : bytes) {
    if (c != '\r') out += c;
  }
  return out;
}

const std::vector<std::string> forms[] = {{}, {"--json"}, {"--check"}, {"-c", "-n"}};

std::string run_at(VectorLevel level, const std::vector<std::string>& form,
                   const std::string& bytes, const DayRecord& day) {
  cap_default_vector_level(level);
  MemoryFiles files;
  files.add("schedule.dat", bytes);
  StringSink out;
  Keys keys;
  Console console(out, keys, OutputMode::stream, Encoding::utf8);
  Console errors(out, keys, OutputMode::stream, Encoding::utf8);
  At clock(day);
  RunEnvironment env;
  env.code = &fuzz_code();
  std::vector<std::string> args = form;
  args.push_back("schedule.dat");
  const int status = run(args, env, files, console, errors, clock);
  console.flush();
  errors.flush();
  return out.text + "\nstatus " + std::to_string(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Input in(data, size);
  const unsigned choice = in.byte();
  const std::string bytes = in.rest();
  const std::size_t piece = 1 + choice % 64;

  const VectorLevel chosen = default_vector_level();
  const bool expected = plain_utf8(bytes);
  for (VectorLevel level :
       {VectorLevel::bytewise, VectorLevel::portable, VectorLevel::avx2, VectorLevel::avx512}) {
    if (level > best_vector_level()) break;
    Utf8Validator whole(level);
    whole.feed(bytes);
    Utf8Validator cut(level);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      cut.feed(std::string_view(bytes).substr(at, piece));
    }
    if (whole.finish() != expected || cut.finish() != expected) __builtin_trap();
  }

  auto file = ScheduleFile::from_bytes(bytes, piece);
  if (file) {
    TakeAll all;
    file->scan(all);
    if (file->is_utf8() != plain_utf8(as_lines_read(bytes))) __builtin_trap();
  }

  const std::vector<std::string>& form = forms[choice / 64];
  const DayRecord day = fuzz_day(choice / 16);
  const std::string widest = run_at(best_vector_level(), form, bytes, day);
  for (VectorLevel level : {VectorLevel::bytewise, VectorLevel::portable, VectorLevel::avx2}) {
    if (level >= best_vector_level()) break;
    if (run_at(level, form, bytes, day) != widest) __builtin_trap();
  }
  cap_default_vector_level(chosen);
  return 0;
}
