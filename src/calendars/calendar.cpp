#include "calendars/calendar.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <tuple>

#include "console/numbers.h"

namespace mekuri {

namespace {

auto day_key(const DayRecord& d) { return std::tie(d.year, d.month, d.day); }
auto time_key(const DayRecord& d) { return std::tie(d.year, d.month, d.day, d.hour, d.minute); }

// Names under four bytes are turned away first: size() - 4 would wrap round and substr would
// throw. Only ASCII letters are folded, so the locale plays no part.
bool ends_in_ics(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".ics";
}

// Walks a folder for its .ics files, in order of name. A folder met again
// below itself (a symbolic link back up) is told about and not entered.
class FolderWalk {
 public:
  FolderWalk(FileSystem& files, std::vector<CalendarDays::FileProblems>& problems)
      : files_(files), problems_(problems) {}

  // Returns the error of listing `path` itself (ENOTDIR for a file), which
  // is the caller's to tell; those of the folders below are told here.
  // `found`: each file as its folder's index in `folders` and its name.
  int walk(const std::string& path, std::vector<std::string>& folders,
           std::vector<std::pair<std::size_t, std::string>>& found) {
    std::string id;
    std::vector<FolderEntry> entries;
    if (const int error = files_.list_folder(path, id, entries); error != 0) return error;
    if (std::find(above_.begin(), above_.end(), id) != above_.end()) {
      tell(path, "シンボリックリンクで上のフォルダに戻っているから、中は読まないわ。");
      return 0;
    }
    // The same folder reached a second way is read once.
    if (!seen_.insert(id).second) return 0;
    if (above_.size() >= 64) {
      tell(path, "フォルダが深すぎるから、その先は読まないわ。");
      return 0;
    }
    sort_by_name(entries);
    above_.push_back(id);
    const std::size_t here = folders.size();
    folders.push_back(path);
    for (FolderEntry& e : entries) {
      if (e.is_folder) {
        const std::string child = path_in(path, e.name);
        if (const int error = walk(child, folders, found); error != 0) {
          tell(child, std::strerror(error));
        }
      } else if (ends_in_ics(e.name)) {
        found.emplace_back(here, std::move(e.name));
      }
    }
    above_.pop_back();
    return 0;
  }

 private:
  void tell(const std::string& path, std::string message) {
    problems_.push_back({path, {{0, std::move(message)}}});
  }

  FileSystem& files_;
  std::vector<CalendarDays::FileProblems>& problems_;
  std::vector<std::string> above_;
  std::set<std::string> seen_;
};

}  // namespace

// Names in a synced folder share a long start (a UID's first part), which
// every comparison would go through again: they are ordered by the eight
// bytes after what all share, as a number, and only ties by the rest.
void sort_by_name(std::vector<FolderEntry>& entries) {
  if (entries.size() < 2) return;
  if (entries.size() > UINT32_MAX) {
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& x, const FolderEntry& y) { return x.name < y.name; });
    return;
  }
  std::size_t shared = entries[0].name.size();
  for (const FolderEntry& e : entries) {
    shared = std::min(shared, e.name.size());
    shared = static_cast<std::size_t>(std::mismatch(e.name.begin(),
                                                    e.name.begin() + static_cast<long>(shared),
                                                    entries[0].name.begin())
                                          .first -
                                      e.name.begin());
  }
  struct Key {
    std::uint64_t bytes;
    std::uint32_t index;
  };
  std::vector<Key> keys(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint64_t bytes = 0;
    const std::string& name = entries[i].name;
    for (std::size_t k = 0; k < 8; ++k) {
      const std::size_t at = shared + k;
      bytes = bytes << 8 | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
    }
    keys[i] = {bytes, static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.bytes != b.bytes) return a.bytes < b.bytes;
    return entries[a.index].name < entries[b.index].name;
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(entries.size());
  for (const Key& k : keys) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

std::string too_big_message() {
  return format("%lld MB より大きいから、読まないわ。", largest_calendar / (1024 * 1024));
}

CalendarReading CalendarReader::read_from(ByteSource& source, const Zone& zone,
                                          const DayRecord& first, int days, bool with_next,
                                          bool every_event, std::string& problem) {
  FolderFile file;
  read_whole(source, largest_calendar, file);
  if (file.too_big) {
    problem = too_big_message();
    return {};
  }
  if (file.error != 0) {
    problem = std::strerror(file.error);
    return {};
  }
  return read(file.bytes, zone, first, days, with_next, every_event);
}

std::vector<CalendarEntry> entries_on(const std::vector<CalendarEvent>& events,
                                      const DayRecord& day, std::string_view source,
                                      bool is_today) {
  std::vector<CalendarEntry> out;
  const DayRecord start_of_day = mekuri::start_of_day(day);
  const DayRecord end_of_day = add_days(start_of_day, 1);
  for (const CalendarEvent& e : events) {
    for (const EventInstance& at : e.covering) {
      CalendarEntry entry;
      entry.text = e.text;
      entry.source = source;
      entry.line = e.line;
      entry.date = start_of_day;
      entry.important = e.important;
      entry.alarms = e.alarms;
      const int begun = static_cast<int>((to_sys_days(day) - to_sys_days(at.start)).count());
      if (at.all_day) {
        if (day_key(at.start) > day_key(day) || day_key(at.end) <= day_key(day)) continue;
      } else if (begun < 0 || (begun > 0 && time_key(at.end) <= time_key(start_of_day))) {
        // Not on the day: one that starts later, or one from an earlier day
        // that has ended (one that starts on it is on it, at midnight
        // without a length too).
        continue;
      } else {
        const ClockTime start{at.start.hour, at.start.minute};
        if (time_key(at.end) != time_key(at.start)) {
          entry.span = TimeSpan::ending_on(
              start, {at.end.hour, at.end.minute},
              static_cast<int>((to_sys_days(at.end) - to_sys_days(at.start)).count()));
        } else {
          entry.span = TimeSpan(start);
        }
        entry.began_days_before = begun;
        if (begun > 0) {
          const bool runs_on = is_today
                                   ? entry.span->ends_after(begun * ClockTime::day_places +
                                                            ClockTime{day.hour, day.minute}.place())
                                   : time_key(at.end) > time_key(end_of_day);
          if (!runs_on) continue;
          // Another day than today shows only that it goes on all day.
          if (!is_today) entry.span.reset(), entry.began_days_before = 0;
        }
      }
      out.push_back(std::move(entry));
    }
  }
  sort_day_entries(out);
  return out;
}

namespace {
// Where an entry's start stands on the day it is listed: one that began on
// an earlier day before all of that day's.
int start_place(const CalendarEntry& e) {
  if (!e.span) return 0;
  return e.span->start().place() - e.began_days_before * ClockTime::day_places;
}
}  // namespace

void sort_day_entries(std::vector<CalendarEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const CalendarEntry& a, const CalendarEntry& b) {
                     return std::pair(a.span.has_value(), start_place(a)) <
                            std::pair(b.span.has_value(), start_place(b));
                   });
}

std::vector<CalendarEntry> important_entries(const std::vector<CalendarEvent>& events,
                                             std::string_view source) {
  std::vector<CalendarEntry> out;
  for (const CalendarEvent& e : events) {
    if (!e.important || !e.has_next) continue;
    CalendarEntry entry;
    entry.text = e.text;
    entry.source = source;
    entry.line = e.line;
    entry.date = start_of_day(e.next.start);
    if (!e.next.all_day) entry.span = TimeSpan({e.next.start.hour, e.next.start.minute});
    out.push_back(std::move(entry));
  }
  return out;
}

CalendarDays read_calendars(const std::vector<std::string>& paths, FileSystem& files,
                            CalendarReader& reader, const Zone& zone, const DayRecord& today,
                            bool with_important, bool every_event) {
  CalendarDays days;
  const DayRecord tomorrow = next_day(today);
  // What one file gives, or why it gives nothing.
  auto take = [&](const std::string& file, std::string_view source, CalendarReading reading,
                  std::string problem) {
    if (!problem.empty()) {
      days.problems.push_back({file, {{0, std::move(problem)}}});
      return;
    }
    for (auto* list : {&days.today, &days.tomorrow}) {
      std::vector<CalendarEntry> more = list == &days.today
                                            ? entries_on(reading.events, today, source, true)
                                            : entries_on(reading.events, tomorrow, source);
      std::move(more.begin(), more.end(), std::back_inserter(*list));
    }
    if (with_important) {
      std::vector<CalendarEntry> more = important_entries(reading.events, source);
      std::move(more.begin(), more.end(), std::back_inserter(days.important));
    }
    if (!reading.problems.empty()) days.problems.push_back({file, std::move(reading.problems)});
  };
  for (const std::string& path : paths) {
    std::vector<std::string> folders;
    std::vector<std::pair<std::size_t, std::string>> found;
    if (files.is_folder(path)) {
      // The readers first: a thread started while the library loads waits
      // for the load.
      files.ready_folder_readers();
      reader.folder_ahead();
    }
    const int listed = FolderWalk(files, days.problems).walk(path, folders, found);
    if (listed != 0 && listed != ENOTDIR) {
      days.problems.push_back({path, {{0, std::strerror(listed)}}});
      continue;
    }
    days.paths.push_back(std::make_unique<std::string>(path));
    const std::string_view source = *days.paths.back();
    if (listed == ENOTDIR) {
      // A file given as itself: read as it comes, which lets the reader
      // pass over what it need not keep.
      int error = 0;
      std::unique_ptr<ByteSource> bytes = files.open(path, error);
      std::string problem;
      if (!bytes) {
        problem = open_error_text(error);
      } else if (bytes->size() > largest_calendar) {
        problem = too_big_message();
      }
      CalendarReading reading;
      if (problem.empty()) {
        reading = reader.read_from(*bytes, zone, today, 2, with_important, every_event, problem);
      }
      take(path, source, std::move(reading), std::move(problem));
      continue;
    }
    // The files of one folder in one batch, which the file system may read
    // ahead and the reader look at there, and finish there too once the
    // library is at hand. Each is still taken in order; one that needs the
    // library while it loads is held, and the files after it that do not
    // are finished meanwhile, so that the reading never stops for the load.
    // Those held are finished by the readers between files, or once nothing
    // is left to read by whoever claims each first, this thread too.
    std::vector<std::string> names;
    for (std::size_t first = 0; first < found.size();) {
      const std::size_t folder = found[first].first;
      names.clear();
      std::size_t end = first;
      for (; end < found.size() && found[end].first == folder; ++end) {
        names.push_back(std::move(found[end].second));
      }
      // What the readers looked at ahead, by index: written on their
      // threads before the file is handed over.
      std::vector<std::unique_ptr<CalendarReader::Looked>> ahead(names.size());
      std::vector<char> looked(names.size());
      // Of a file that needs the library, whether it is finished or
      // claimed by someone who finishes it.
      enum : char { open, claimed, finished };
      std::vector<std::atomic<char>> finishing(names.size());
      // The files looked at while the library loaded, for the readers.
      std::mutex unfinished_lock;
      std::vector<std::size_t> unfinished;
      std::size_t unfinished_next = 0;
      std::atomic<std::size_t> unfinished_left{0};
      // The files handed over and not yet taken, from `taken` on in order.
      struct Handed {
        CalendarReading reading;
        std::string problem;
        bool done = false;
      };
      std::deque<Handed> waiting;
      std::size_t taken = 0;
      std::deque<std::size_t> held;
      std::size_t held_bytes = 0;
      auto finish = [&](std::size_t i) {
        Handed& h = waiting[i - taken];
        if (ahead[i]) h.reading = reader.read_looked(*ahead[i], zone);
        ahead[i].reset();
        h.done = true;
      };
      // Whether the file's finishing is over, or this thread's to do now:
      // it claims one nobody has once the library is at hand (or when told
      // to wait for it), and with `wait` waits for another's.
      auto settled = [&](std::size_t i, bool wait) {
        char state = finishing[i].load(std::memory_order_acquire);
        for (;;) {
          if (state == finished) return true;
          if (state == claimed) {
            if (!wait) return false;
            finishing[i].wait(claimed, std::memory_order_acquire);
            state = finishing[i].load(std::memory_order_acquire);
            continue;
          }
          if (!wait && reader.loading()) return false;
          if (finishing[i].compare_exchange_weak(state, claimed, std::memory_order_acq_rel)) {
            return true;
          }
        }
      };
      // The held files from the first on, as far as they are settled.
      auto take_held = [&](bool wait) {
        while (!held.empty() && settled(held.front(), wait)) {
          held_bytes -= ahead[held.front()]->size;
          finish(held.front());
          held.pop_front();
        }
      };
      auto take_done = [&] {
        for (; !waiting.empty() && waiting.front().done; ++taken) {
          Handed& h = waiting.front();
          // Most files of a folder give nothing on the days asked.
          if (!h.problem.empty() || !h.reading.events.empty() || !h.reading.problems.empty()) {
            take(path_in(folders[folder], names[taken]), source, std::move(h.reading),
                 std::move(h.problem));
          }
          waiting.pop_front();
        }
      };
      // The check keeps every event: each would be made on one thread and
      // let go on another, which costs more than looking.
      FileSystem::EachFile look;
      FileSystem::Help help;
      if (!every_event) {
        look = [&](std::size_t i, FolderFile& file) {
          if (file.too_big || file.error != 0) return;
          looked[i] = reader.look(file.bytes, today, 2, with_important, every_event, ahead[i]);
          // Let go here, on the thread that read them: memory freed on
          // another thread waits for the lock of the arena it came from.
          if (looked[i]) std::string().swap(file.bytes);
          CalendarReader::Looked* l = ahead[i].get();
          if (l == nullptr || !l->needs_library) return;
          if (reader.finish_ahead(*l, zone, false)) {
            finishing[i].store(finished, std::memory_order_release);
          } else {
            const std::lock_guard<std::mutex> hold(unfinished_lock);
            unfinished.push_back(i);
            unfinished_left.fetch_add(1, std::memory_order_release);
          }
        };
        help = [&](bool wait) {
          if (unfinished_left.load(std::memory_order_acquire) == 0) return false;
          if (!wait && reader.loading()) return false;
          std::size_t i = 0;
          {
            const std::lock_guard<std::mutex> hold(unfinished_lock);
            if (unfinished_next == unfinished.size()) return false;
            i = unfinished[unfinished_next++];
            unfinished_left.fetch_sub(1, std::memory_order_relaxed);
          }
          char state = open;
          if (finishing[i].compare_exchange_strong(state, claimed, std::memory_order_acq_rel)) {
            reader.finish_ahead(*ahead[i], zone, true);
            finishing[i].store(finished, std::memory_order_release);
            finishing[i].notify_all();
          }
          return true;
        };
      }
      files.read_folder_files(
          folders[folder], names, largest_calendar, look,
          [&](std::size_t i, FolderFile& file) {
            take_held(false);
            Handed& h = waiting.emplace_back();
            if (file.too_big) {
              h.problem = too_big_message();
            } else if (file.error != 0) {
              h.problem = open_error_text(file.error);
            } else if (looked[i]) {
              const CalendarReader::Looked* l = ahead[i].get();
              if (l != nullptr && l->needs_library && !settled(i, false)) {
                if (held_bytes + l->size <= most_held_bytes) {
                  held.push_back(i);
                  held_bytes += l->size;
                  return;
                }
                // Past the bound: waited for, and all held before it.
                take_held(true);
                settled(i, true);
              }
              finish(i);
            } else {
              h.reading = reader.read(file.bytes, zone, today, 2, with_important, every_event);
            }
            file.bytes = {};
            h.done = true;
            take_done();
          },
          help);
      take_held(true);
      take_done();
      first = end;
    }
  }
  sort_day_entries(days.today);
  sort_day_entries(days.tomorrow);
  std::stable_sort(days.important.begin(), days.important.end(),
                   [](const CalendarEntry& a, const CalendarEntry& b) {
                     return std::tuple(a.date.year, a.date.month, a.date.day, a.span.has_value(),
                                       start_place(a)) < std::tuple(b.date.year, b.date.month,
                                                                    b.date.day, b.span.has_value(),
                                                                    start_place(b));
                   });
  return days;
}

std::string problem_summary(const std::string& path, const std::vector<CalendarProblem>& problems) {
  std::string out = path + ": ";
  if (problems.empty()) return out;
  const CalendarProblem& first = problems.front();
  if (first.line != 0) out += format("%zu 行目: ", first.line);
  out += first.message;
  if (problems.size() > 1) {
    out += format("（ほかに %zu 件。--check で全部見られるわ）", problems.size() - 1);
  }
  return out;
}

}  // namespace mekuri
