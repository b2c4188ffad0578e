#include <algorithm>
#include <cstring>

#include "lists/lists.h"

namespace mekuri {

namespace {
constexpr unsigned bit(ListKind kind) { return 1u << static_cast<int>(kind); }
// Kept lines are copied into chunks, never moved: growing one buffer would
// copy them again and again. A typical digest keeps a few lines: the first
// chunk is small, and each is twice the one before up to this size.
constexpr std::size_t first_chunk_size = 4 * 1024;
constexpr std::size_t chunk_size = 64 * 1024;
}  // namespace

DigestLines::DigestLines(const DayRecord& today, bool with_important)
    : today_(today),
      tomorrow_(next_day(today)),
      yesterday_(previous_day(today)),
      days_(today_, tomorrow_, &yesterday_),
      frame_(today_),
      with_important_(with_important) {}

bool DigestLines::wants_entry(std::string_view field, bool marked) {
  ScheduleEntry e;
  e.date_field = field;
  e.important = marked;
  parse_date_field(e);
  const bool important = marked && with_important_ && still_to_come(e, today_);
  // A marked line gets here whatever its day; most fall on neither, as the
  // quick test says without reading them again.
  const bool either_day = !marked || days_.may_fall_on(field);
  const bool today = either_day && falls_on(e, today_);
  const bool tomorrow = either_day && falls_on(e, tomorrow_);
  // Yesterday's range past midnight is today's until it ends.
  const std::optional<TimeSpan> span = span_of(e);
  const bool from_yesterday = !today && span && span->ends_next_day() &&
                              span->ends_after(frame_.place(1)) && falls_on(e, yesterday_);
  pending_ = 0;
  pending_from_yesterday_ = from_yesterday;
  if (!important && !today && !tomorrow && !from_yesterday) return false;
  pending_ = (important ? bit(ListKind::important) : 0) |
             (today || from_yesterday ? bit(ListKind::today) : 0) |
             (tomorrow ? bit(ListKind::tomorrow) : 0);
  return true;
}

void DigestLines::take(std::string_view line, std::size_t number) {
  const std::size_t length = line.size();
  const std::size_t size = kept_header + line.size();
  if (size > free_size_) {
    next_chunk_size_ =
        next_chunk_size_ == 0 ? first_chunk_size : std::min(2 * next_chunk_size_, chunk_size);
    free_size_ = std::max(size, next_chunk_size_);
    chunks_.emplace_back(new char[free_size_]);
    free_ = chunks_.back().get();
  }
  const KeptLine kept = free_;
  const std::size_t line_number = number + 1;
  std::memcpy(free_, &length, sizeof length);
  std::memcpy(free_ + sizeof length, &line_number, sizeof line_number);
  free_[2 * sizeof length] = pending_from_yesterday_ ? 1 : 0;
  std::memcpy(free_ + kept_header, line.data(), line.size());
  free_ += size;
  free_size_ -= size;
  for (int k = 0; k < 3; ++k) {
    if ((pending_ & (1u << k)) == 0) continue;
    lists_[k].lines.push_back(kept);
  }
}

ListedEntry DigestLines::entry(KeptLine kept) {
  // Read in place: the lists ask this of every line they show.
  ListedEntry e;
  split_entry_line(line(kept), e);
  parse_date_field(e);
  std::memcpy(&e.line, kept + sizeof(std::size_t), sizeof e.line);
  e.began_yesterday = kept[2 * sizeof(std::size_t)] != 0;
  return e;
}

void gather_lines(ScheduleFile& file, DigestLines& lines) { file.scan(lines); }

}  // namespace mekuri
