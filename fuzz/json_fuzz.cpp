// --json names the entries the digest shows: today's and tomorrow's lists
// of the digest, piped and without colours, hold the texts of --json's
// lists, one a line and in its order, as the screen shows them. The first
// byte chooses the day; the rest is the schedule file.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "console/files.h"
#include "console/utf8.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

constexpr std::string_view indent = "　　　　";

// The lines of one day's list in the digest: from the line that opens it
// to the indent alone that ends it (today's) or the rule under it
// (tomorrow's).
std::vector<std::string> digest_list(const std::string& digest, std::string_view opener) {
  std::vector<std::string> lines;
  std::string start(1, '\n');
  start.append(opener);
  std::size_t at = digest.find(start);
  if (at == std::string::npos) __builtin_trap();
  ++at;
  bool first = true;
  while (at < digest.size()) {
    std::size_t end = digest.find('\n', at);
    if (end == std::string::npos) end = digest.size();
    std::string_view line(digest.data() + at, end - at);
    at = end + 1;
    if (first) {
      line.remove_prefix(opener.size());
      first = false;
    } else if (line == indent || !line.starts_with(indent)) {
      break;
    } else {
      line.remove_prefix(indent.size());
    }
    lines.emplace_back(line);
  }
  return lines;
}

void check(const std::vector<std::string>& shown, const nlohmann::json& list) {
  if (list.empty()) {
    if (shown.size() != 1 || !shown[0].starts_with("なにもないわねぇ〜")) __builtin_trap();
    return;
  }
  if (shown.size() != list.size()) __builtin_trap();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::string text;
    append_visible(list[i]["text"].get<std::string>(), text);
    if (!shown[i].starts_with(text)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Input in(data, size);
  const DayRecord day = fuzz_day(in.byte());
  MemoryFiles files;
  files.add("schedule.dat", in.rest());
  At clock(day);
  const RunOutput digest = run_piped({"-n", "schedule.dat"}, files, clock);
  const RunOutput json = run_piped({"--json", "schedule.dat"}, files, clock);
  if (digest.status != 0) return 0;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  check(digest_list(digest.out, "今日は　"), doc["today"]);
  check(digest_list(digest.out, "明日は　"), doc["tomorrow"]);
  return 0;
}
