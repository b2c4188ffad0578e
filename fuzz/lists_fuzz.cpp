// However the reads cut the file, the lists keep the same lines, read 1 to 61
// bytes at a time against 64 KiB blocks. The first byte chooses the read
// size and the day; the rest is the file.

#include <cstdint>
#include <string>

#include "lists/lists.h"
#include "support.h"

using namespace mekuri;

namespace {

std::string kept(const std::string& bytes, std::size_t block, const DayRecord& day) {
  auto file = ScheduleFile::from_bytes(bytes, block);
  if (!file) return "no file";
  DigestLines lines(day, true);
  gather_lines(*file, lines);
  std::string out = file->is_utf8() ? "utf-8\n" : "sjis\n";
  for (ListKind kind : {ListKind::important, ListKind::today, ListKind::tomorrow}) {
    const DigestLines::ShownList& list = lines.list(kind);
    out += "list:\n";
    for (DigestLines::KeptLine line : list.lines) {
      out += DigestLines::line(line);
      out += '\n';
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const DayRecord day = fuzzing::fuzz_day(data[0] / 61);
  if (kept(bytes, 1 + data[0] % 61, day) != kept(bytes, 64 * 1024, day)) __builtin_trap();
  return 0;
}
