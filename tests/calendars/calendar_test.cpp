#include "calendars/calendar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "calendars/ical_text.h"
#include "console/numbers.h"
#include "support.h"

namespace mekuri {
namespace {

using testing::berlin_zone;
using testing::london_zone;
using testing::tokyo_zone;
using testing::utc_zone;

std::string calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:e1@test\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// Returns d itself when n is 0.
DayRecord next_day_n(DayRecord d, int n) {
  while (n-- > 0) d = next_day(d);
  return d;
}

CalendarReader& reader() {
  std::string error;
  CalendarReader* r = ical_reader(&testing::test_code(), error);
  if (r == nullptr) ADD_FAILURE() << error;
  return *r;
}

// One day's entries as "hh:mm-hh:mm text", "hh:mm text" or "- text".
// Today's list when `is_today` (the day's time is now), another day's else.
std::string shown_on(const std::string& ics, const DayRecord& day, const Zone& zone,
                     bool is_today = false) {
  const CalendarReading reading = reader().read(ics, zone, day, 1, false);
  std::string out;
  for (const CalendarEntry& e : entries_on(reading.events, day, "cal", is_today)) {
    if (!out.empty()) out += " | ";
    if (!e.span) {
      out += "- ";
    } else {
      out += format("%02d:%02d", e.span->start().hour, e.span->start().minute);
      if (e.span->end()) out += format("-%02d:%02d", e.span->end()->hour, e.span->end()->minute);
      if (e.began_days_before > 0) out += format(" (%d)", e.began_days_before);
      out += ' ';
    }
    out += e.text;
  }
  return out;
}

std::string problems_of(const std::string& ics, const DayRecord& day) {
  const CalendarReading reading = reader().read(ics, utc_zone(), day, 2, true);
  std::string out;
  for (const CalendarProblem& p : reading.problems)
    out += format("%zu:", p.line) + p.message + "\n";
  return out;
}

// A zone defined in the file itself, fixed at +05:30, under a name meant to be found nowhere else:
// 10:30 there is 05:00 UTC.
const std::string custom_zone =
    "BEGIN:VTIMEZONE\r\nTZID:Custom/Half\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
    "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

TEST(CalendarEvents, ShowOnTheLocalDaysTheyCover) {
  struct Case {
    const char* name;
    const Zone* zone;
    std::string ics;
    DayRecord day;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"utc time in the local zone", &tokyo_zone(),
       calendar(event("SUMMARY:会議\r\nDTSTART:20261220T010000Z\r\nDTEND:20261220T020000Z\r\n")),
       make_day(2026, 12, 20), "10:00-11:00 会議"},
      {"location in full-width parentheses", &tokyo_zone(),
       calendar(event("SUMMARY:出張\r\nLOCATION:大阪\r\nDTSTART;VALUE=DATE:20261220\r\n")),
       make_day(2026, 12, 20), "- 出張（大阪）"},
      {"floating time stays as written", &testing::new_york_zone(),
       calendar(event("SUMMARY:朝\r\nDTSTART:20261220T090000\r\n")), make_day(2026, 12, 20),
       "09:00 朝"},
      {"own VTIMEZONE", &utc_zone(),
       calendar(custom_zone + event("SUMMARY:x\r\nDTSTART;TZID=Custom/Half:20261220T103000\r\n"
                                    "DURATION:PT1H\r\n")),
       make_day(2026, 12, 20), "05:00-06:00 x"},
      {"system zone before its change", &london_zone(),
       calendar(event("SUMMARY:w\r\nDTSTART;TZID=America/New_York:20260301T090000\r\n"
                      "DTEND;TZID=America/New_York:20260301T100000\r\nRRULE:FREQ=WEEKLY\r\n")),
       make_day(2026, 3, 1), "14:00-15:00 w"},
      {"system zone after its change", &london_zone(),
       calendar(event("SUMMARY:w\r\nDTSTART;TZID=America/New_York:20260301T090000\r\n"
                      "DTEND;TZID=America/New_York:20260301T100000\r\nRRULE:FREQ=WEEKLY\r\n")),
       make_day(2026, 3, 8), "13:00-14:00 w"},
      {"both zones changed", &london_zone(),
       calendar(event("SUMMARY:w\r\nDTSTART;TZID=America/New_York:20260301T090000\r\n"
                      "DTEND;TZID=America/New_York:20260301T100000\r\nRRULE:FREQ=WEEKLY\r\n")),
       make_day(2026, 3, 29), "14:00-15:00 w"},
      {"multi-day all-day event, first day", &tokyo_zone(),
       calendar(
           event("SUMMARY:旅\r\nDTSTART;VALUE=DATE:20261219\r\nDTEND;VALUE=DATE:20261222\r\n")),
       make_day(2026, 12, 19), "- 旅"},
      {"multi-day all-day event, last day", &tokyo_zone(),
       calendar(
           event("SUMMARY:旅\r\nDTSTART;VALUE=DATE:20261219\r\nDTEND;VALUE=DATE:20261222\r\n")),
       make_day(2026, 12, 21), "- 旅"},
      {"all-day end is exclusive", &tokyo_zone(),
       calendar(
           event("SUMMARY:旅\r\nDTSTART;VALUE=DATE:20261219\r\nDTEND;VALUE=DATE:20261222\r\n")),
       make_day(2026, 12, 22), ""},
      {"across midnight on its start day", &tokyo_zone(),
       calendar(event("SUMMARY:夜\r\nDTSTART:20261220T230000\r\nDTEND:20261221T010000\r\n")),
       make_day(2026, 12, 20), "23:00-01:00 夜"},
      // Without a length at midnight: on its day (the export writes a line
      // of the file without an end as this), not on the day before.
      {"midnight without a length", &utc_zone(),
       calendar(event("SUMMARY:零時\r\nDTSTART:20261221T000000Z\r\nDURATION:PT0S\r\n")),
       make_day(2026, 12, 21), "00:00 零時"},
      {"midnight without a length, the day before", &utc_zone(),
       calendar(event("SUMMARY:零時\r\nDTSTART:20261221T000000Z\r\nDURATION:PT0S\r\n")),
       make_day(2026, 12, 20), ""},
      {"across midnight on the next day", &tokyo_zone(),
       calendar(event("SUMMARY:夜\r\nDTSTART:20261220T230000\r\nDTEND:20261221T010000\r\n")),
       make_day(2026, 12, 21), ""},
      {"exdate leaves out one instance", &utc_zone(),
       calendar(event("SUMMARY:d\r\nDTSTART:20261201T080000Z\r\nRRULE:FREQ=DAILY\r\n"
                      "EXDATE:20261221T080000Z\r\n")),
       make_day(2026, 12, 21), ""},
      {"rdate adds one", &utc_zone(),
       calendar(event("SUMMARY:r\r\nDTSTART:20261201T080000Z\r\nRDATE:20261221T120000Z\r\n")),
       make_day(2026, 12, 21), "12:00 r"},
      {"override moves an instance", &utc_zone(),
       calendar(event("SUMMARY:週\r\nDTSTART:20261207T090000Z\r\nRRULE:FREQ=WEEKLY\r\n") +
                event("SUMMARY:週（変更）\r\nRECURRENCE-ID:20261221T090000Z\r\n"
                      "DTSTART:20261221T150000Z\r\n")),
       make_day(2026, 12, 21), "15:00 週（変更）"},
      {"cancelled override drops an instance", &utc_zone(),
       calendar(event("SUMMARY:週\r\nDTSTART:20261207T090000Z\r\nRRULE:FREQ=WEEKLY\r\n") +
                event("SUMMARY:週\r\nRECURRENCE-ID:20261221T090000Z\r\nSTATUS:CANCELLED\r\n"
                      "DTSTART:20261221T090000Z\r\n")),
       make_day(2026, 12, 21), ""},
      {"cancelled event", &utc_zone(),
       calendar(event("SUMMARY:c\r\nSTATUS:CANCELLED\r\nDTSTART:20261221T090000Z\r\n")),
       make_day(2026, 12, 21), ""},
      {"order: all-day first, then by start", &utc_zone(),
       calendar(event("SUMMARY:b\r\nDTSTART:20261221T150000Z\r\n") +
                event("SUMMARY:a\r\nDTSTART:20261221T090000Z\r\n") +
                event("SUMMARY:all\r\nDTSTART;VALUE=DATE:20261221\r\n")),
       make_day(2026, 12, 21), "- all | 09:00 a | 15:00 b"},
      {"folded line and escapes", &utc_zone(),
       calendar(event("SUMMARY:長い\r\n  名前\\, その2\r\nDTSTART:20261221T090000Z\r\n")),
       make_day(2026, 12, 21), "09:00 長い 名前, その2"},
      // Walked from its start this would take millions of steps.
      {"every 1440 minutes since 1970", &tokyo_zone(),
       calendar(
           event("SUMMARY:m\r\nDTSTART:19700101T090000Z\r\nRRULE:FREQ=MINUTELY;INTERVAL=1440\r\n")),
       make_day(2026, 12, 21), "18:00 m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_on(c.ics, c.day, *c.zone), c.shown) << c.name;
  }
}

// A timed event that began on an earlier day is as the file's range past
// midnight: today's while it runs, with its times, by its real end; another
// day's list shows only a day it runs through.
TEST(CalendarEvents, BegunOnAnEarlierDay) {
  const std::string night =
      calendar(event("SUMMARY:夜\r\nDTSTART:20261219T230000\r\nDTEND:20261220T020000\r\n"));
  // Fifty hours, Saturday 10:00 to Monday 12:00.
  const std::string long_one =
      calendar(event("SUMMARY:長\r\nDTSTART:20261219T100000\r\nDTEND:20261221T120000\r\n"));
  struct Case {
    const std::string* ics;
    DayRecord day;
    bool is_today;
    const char* shown;
  } cases[] = {
      {&night, make_day(2026, 12, 19, 23, 30), true, "23:00-02:00 夜"},
      {&night, make_day(2026, 12, 20, 1, 0), true, "23:00-02:00 (1) 夜"},
      {&night, make_day(2026, 12, 20, 1, 59), true, "23:00-02:00 (1) 夜"},
      {&night, make_day(2026, 12, 20, 2, 0), true, ""},
      {&night, make_day(2026, 12, 20, 8, 0), true, ""},
      {&night, make_day(2026, 12, 20, 0, 0), false, ""},
      {&long_one, make_day(2026, 12, 19, 13, 0), true, "10:00-12:00 長"},
      {&long_one, make_day(2026, 12, 20, 9, 0), false, "- 長"},
      {&long_one, make_day(2026, 12, 20, 23, 0), true, "10:00-12:00 (1) 長"},
      {&long_one, make_day(2026, 12, 21, 11, 59), true, "10:00-12:00 (2) 長"},
      {&long_one, make_day(2026, 12, 21, 12, 0), true, ""},
      {&long_one, make_day(2026, 12, 21, 0, 0), false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_on(*c.ics, c.day, tokyo_zone(), c.is_today), c.shown)
        << c.day.day << " " << c.day.hour << ":" << c.day.minute;
  }
}

TEST(CalendarEvents, ImportantByPriorityOrCategoryAtTheirNextStart) {
  const std::string ics =
      calendar(event("SUMMARY:p1\r\nPRIORITY:1\r\nDTSTART:20270105T090000Z\r\n") +
               event("SUMMARY:p5\r\nPRIORITY:5\r\nDTSTART:20270105T090000Z\r\n") +
               event("SUMMARY:cat\r\nCATEGORIES:WORK,important\r\nDTSTART;VALUE=DATE:20261201\r\n"
                     "RRULE:FREQ=MONTHLY\r\n") +
               event("SUMMARY:jp\r\nCATEGORIES:重要\r\nDTSTART:20261221T070000Z\r\n") +
               event("SUMMARY:past\r\nPRIORITY:1\r\nDTSTART:20261219T090000Z\r\n"));
  const CalendarReading reading =
      reader().read(ics, utc_zone(), make_day(2026, 12, 21, 10, 0), 2, true);
  std::string out;
  for (const CalendarEntry& e : important_entries(reading.events, "cal")) {
    out += format("%04d-%02d-%02d %d ", e.date.year, e.date.month, e.date.day,
                  e.span ? e.span->start().hour : -1) +
           e.text + "\n";
  }
  EXPECT_EQ(out,
            "2027-01-05 9 p1\n"
            "2027-01-01 -1 cat\n"
            "2026-12-21 7 jp\n");
}

// The reminders an event asks for itself: those that show or sound, each
// kind of trigger; every other action, and a trigger that cannot be read,
// is left out.
TEST(CalendarEvents, AlarmsThatShowOrSoundAreTheEventsOwn) {
  const std::string start = "DTSTART:20261221T090000Z\r\nDTEND:20261221T100000Z\r\n";
  auto alarm = [](const std::string& lines) {
    return "BEGIN:VALARM\r\n" + lines + "DESCRIPTION:x\r\nEND:VALARM\r\n";
  };
  using From = EventAlarm::From;
  struct Row {
    std::string alarms;
    std::vector<EventAlarm> expected;
  };
  const Row rows[] = {
      {"", {}},
      {alarm("ACTION:DISPLAY\r\nTRIGGER:-PT15M\r\n"), {{From::start, -900}}},
      {alarm("ACTION:AUDIO\r\nTRIGGER;RELATED=START:PT0S\r\n"), {{From::start, 0}}},
      {alarm("ACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT5M\r\n"), {{From::end, -300}}},
      {alarm("ACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20261221T083000Z\r\n"),
       {{From::instant, 1797841800}}},
      {alarm("ACTION:EMAIL\r\nTRIGGER:-PT1H\r\nSUMMARY:s\r\nATTENDEE:mailto:a@b\r\n") +
           alarm("ACTION:PROCEDURE\r\nTRIGGER:-PT1H\r\n"),
       {}},
      {alarm("ACTION:DISPLAY\r\n"), {}},
      {alarm("ACTION:DISPLAY\r\nTRIGGER:-P1D\r\n") +
           alarm("ACTION:AUDIO\r\nTRIGGER;RELATED=END:PT10M\r\n"),
       {{From::start, -86400}, {From::end, 600}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.alarms);
    const std::string ics = calendar(event("SUMMARY:会議\r\n" + start + row.alarms));
    const DayRecord day = make_day(2026, 12, 21, 7, 0);
    const CalendarReading reading = reader().read(ics, utc_zone(), day, 1, false);
    ASSERT_EQ(reading.events.size(), 1u);
    EXPECT_EQ(reading.events[0].alarms, row.expected);
    const std::vector<CalendarEntry> entries = entries_on(reading.events, day, "cal", true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].alarms, row.expected);
  }
}

TEST(CalendarEvents, BadInputIsToldAndTheRestShown) {
  const DayRecord day = make_day(2026, 12, 21);
  struct Case {
    const char* name;
    std::string ics;
    std::string problems;
  };
  const std::string good = event("SUMMARY:ok\r\nDTSTART:20261221T090000Z\r\n");
  const std::vector<Case> cases = {
      {"unknown TZID",
       calendar(event("SUMMARY:z\r\nDTSTART;TZID=Nowhere/City:20261221T090000\r\n") + good),
       "8:TZID Nowhere/City はどこにもない時間帯だから、この時刻は手元の時間で読むわ。\n"},
      {"unreadable DTSTART", calendar(event("SUMMARY:z\r\nDTSTART:tomorrow\r\n") + good), "4:"},
      {"rule refused",
       calendar(event("SUMMARY:z\r\nDTSTART:20261221T090000Z\r\nRRULE:FREQ=SOMETIMES\r\n") + good),
       "4:"},
      {"no end", calendar(good + "BEGIN:VEVENT\r\nSUMMARY:cut\r\n"),
       "10:END:VEVENT のないままファイルが終わっているわ。\n"},
      {"no calendar", "hello\r\n", "0:BEGIN:VCALENDAR がないから、iCalendar ではないみたい。\n"},
      {"a minute by minute rule since 1970",
       calendar(event("SUMMARY:m\r\nDTSTART:19700101T000000Z\r\nRRULE:FREQ=MINUTELY\r\n") + good),
       "4:"},
  };
  for (const Case& c : cases) {
    const std::string problems = problems_of(c.ics, day);
    EXPECT_EQ(problems.substr(0, c.problems.size()), c.problems) << c.name << "\n" << problems;
    if (c.ics.find("SUMMARY:ok") != std::string::npos) {
      EXPECT_NE(shown_on(c.ics, day, utc_zone()).find("09:00 ok"), std::string::npos) << c.name;
    }
  }
}

// The reader that loads the library on a thread, or when first needed,
// reads as the library's own does: a file that keeps no event (its
// problems still told, in order of line), one that does, the check's.
TEST(CalendarEvents, TheLoadingReaderReadsAsTheLibrarysOwn) {
  const DayRecord day = make_day(2026, 12, 21);
  const std::string past = event("SUMMARY:old\r\nDTSTART:20201221T090000Z\r\n");
  const std::string today = event("SUMMARY:ok\r\nDTSTART:20261221T090000Z\r\n");
  struct Case {
    const char* name;
    std::string ics;
    bool every_event;
  };
  const std::vector<Case> cases = {
      {"nothing kept", calendar(past), false},
      {"nothing kept, problems", calendar(past) + "BEGIN:VEVENT\r\nSUMMARY:cut\r\n", false},
      {"no calendar", "hello\r\n", false},
      {"empty", "", false},
      {"an event of the day", calendar(past + today), false},
      {"the check keeps every event", calendar(past), true},
  };
  auto seen = [](const CalendarReading& r) {
    std::string out;
    for (const CalendarProblem& p : r.problems) out += format("%zu:", p.line) + p.message + "\n";
    for (const CalendarEvent& e : r.events) out += e.text + format(" %zu\n", e.covering.size());
    return out;
  };
  for (const bool ahead : {false, true}) {
    LoadingReader loading(&testing::test_code());
    if (ahead) loading.folder_ahead();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ahead ? ", on a thread" : ", when needed"));
      EXPECT_EQ(seen(loading.read(c.ics, utc_zone(), day, 2, true, c.every_event)),
                seen(reader().read(c.ics, utc_zone(), day, 2, true, c.every_event)));
    }
    std::string error;
    EXPECT_NE(loading.loaded(error), nullptr) << error;
  }
}

// A folder's names are read in the order strings compare, byte by byte,
// whatever they share at their start and however long.
TEST(CalendarFolders, NamesInTheOrderStringsCompare) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"only.ics"},
      {"b.ics", "a.ics"},
      // One the start of another; the same for more than eight bytes after
      // what all share; bytes past 0x7f (UTF-8) after ASCII.
      {"bench-1.ics", "bench-10.ics", "bench-1", "bench-"},
      {"uid-0123456789abcdef-2.ics", "uid-0123456789abcdef-10.ics", "uid-0123456789abcdeg.ics"},
      {"予定.ics", "z.ics", "Z.ics", "~.ics", "é.ics"},
      {"same.ics", "same.ics", "sam.ics"},
      {"x-aaaaaaaaaa2.ics", "x-aaaaaaaaaa1.ics", "y.ics"},
  };
  std::vector<std::string> many;
  for (int i = 0; i < 500; ++i) {
    many.push_back("4f1c2a9e-" + std::to_string((i * 7919) % 1000) + (i % 3 ? ".ics" : "x"));
  }
  std::vector<std::vector<std::string>> all = cases;
  all.push_back(many);
  for (const std::vector<std::string>& names : all) {
    std::vector<FolderEntry> entries;
    for (const std::string& n : names) entries.push_back({n, n.size() % 2 == 0});
    sort_by_name(entries);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got;
    for (const FolderEntry& e : entries) {
      got.push_back(e.name);
      EXPECT_EQ(e.is_folder, e.name.size() % 2 == 0) << e.name;
    }
    EXPECT_EQ(got, expected);
  }
}

// Files of a folder that need the library while it still loads are held,
// and those after them that do not are finished meanwhile, up to a bound of
// bytes held; what each file gives (here its problems) is still taken in the
// folder's order, whenever the load ends: at once, in the middle, or after
// the last file.
TEST(CalendarFolders, FilesHeldForTheLibraryAreTakenInOrder) {
  // A file's text is its name: "e..." needs the library, "E..." too and
  // holds more than may wait, "p..." does not, "-" gives nothing. The load ends once `loaded_after`
  // of the files that do not need it are finished.
  struct Held : CalendarReader {
    struct Text : Looked {
      std::string name;
    };
    CalendarReading read(std::string_view, const Zone&, const DayRecord&, int, bool,
                         bool) override {
      ADD_FAILURE() << "a text looked at is read again";
      return {};
    }
    bool look(std::string_view ics, const DayRecord&, int, bool, bool,
              std::unique_ptr<Looked>& looked) const override {
      if (ics == "-") return true;
      auto text = std::make_unique<Text>();
      text->name = ics;
      text->needs_library = ics.starts_with("e") || ics.starts_with("E");
      text->size = ics.starts_with("E") ? most_held_bytes + 1 : 1;
      looked = std::move(text);
      return true;
    }
    CalendarReading read_looked(Looked& looked, const Zone&) override {
      const std::string& name = static_cast<Text&>(looked).name;
      // '*': it waits for the load, as the last files may.
      const bool waits = looked.needs_library && loading();
      if (!looked.needs_library) ++without_library;
      finished += name + (waits ? "* " : " ");
      CalendarReading reading;
      reading.problems.push_back({1, name});
      return reading;
    }
    bool loading() const override { return without_library < loaded_after; }
    int loaded_after = 0;
    int without_library = 0;
    std::string finished;
  };
  struct Case {
    int loaded_after;
    const char* finished;
  };
  const std::vector<Case> cases = {
      {0, "e1 p1 e2 p2 p3 e3 E4 p5 "},
      {1, "p1 e1 e2 p2 p3 e3 E4 p5 "},
      {2, "p1 p2 e1 e2 p3 e3 E4 p5 "},
      {99, "p1 p2 p3 e1* e2* e3* E4* p5 "},
  };
  MemoryFiles files;
  files.add_folder("cal");
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"a", "e1"}, {"b", "p1"}, {"c", "-"},  {"d", "e2"}, {"e", "p2"},
      {"f", "p3"}, {"g", "e3"}, {"h", "p4"}, {"i", "E4"}, {"j", "p5"}};
  for (const auto& [name, text] : texts) files.add(std::string("cal/") + name + ".ics", text);
  files.unreadable["cal/h.ics"] = EACCES;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaded_after);
    Held held;
    held.loaded_after = c.loaded_after;
    const CalendarDays days =
        read_calendars({"cal"}, files, held, utc_zone(), make_day(2026, 12, 21), false);
    EXPECT_EQ(held.finished, c.finished);
    std::string taken;
    for (const CalendarDays::FileProblems& f : days.problems) {
      taken += f.path + ":" + f.problems.at(0).message + " ";
    }
    EXPECT_EQ(taken,
              "cal/a.ics:e1 cal/b.ics:p1 cal/d.ics:e2 cal/e.ics:p2 cal/f.ics:p3 "
              "cal/g.ics:e3 cal/h.ics:" +
                  open_error_text(EACCES) + " cal/i.ics:E4 cal/j.ics:p5 ");
  }
}

// A line longer than a bound, with its folds or between two line ends, is
// left out of what the library reads and told at its first line; the event
// is shown without it.
TEST(CalendarEvents, ALongLineIsLeftOutAndTheEventShown) {
  const DayRecord day = make_day(2026, 12, 21);
  const std::string long_line = "9:1 MiB より長い行だから、この行は読まないわ。\n";
  const std::string unfolded =
      "9:折り返しのないところが 256 KiB より長い行だから、この行は読まないわ。\n";
  // DESCRIPTION's line, its line end included, `size` bytes long.
  auto physical = [](std::size_t size) {
    return "DESCRIPTION:" + std::string(size - 14, 'x') + "\r\n";
  };
  // The same folded into lines of `fold` bytes, line ends included.
  auto folded = [](std::size_t size, std::size_t fold) {
    std::string line = "DESCRIPTION:";
    while (line.size() + fold < size) line += std::string(fold - 3, 'y') + "\r\n ";
    return line + std::string(size - line.size() - 2, 'z') + "\r\n";
  };
  const struct {
    const char* name;
    std::string line;
    std::string problems;
  } cases[] = {
      {"unfolded at its bound", physical(longest_unfolded_line), ""},
      {"unfolded a byte past it", physical(longest_unfolded_line + 1), unfolded},
      {"thirty megabytes unfolded", physical(30 * longest_calendar_line), unfolded},
      {"folded at the bound", folded(longest_calendar_line, 75), ""},
      {"folded a byte past it", folded(longest_calendar_line + 1, 75), long_line},
      {"one fold past the unfolded bound", folded(longest_calendar_line, 300 * 1024), unfolded},
  };
  for (const auto& c : cases) {
    const std::string ics = calendar(
        event("SUMMARY:long\r\nDTSTART:20261221T100000Z\r\n" + c.line + "LOCATION:here\r\n"));
    EXPECT_EQ(problems_of(ics, day), c.problems) << c.name;
    EXPECT_EQ(shown_on(ics, day, utc_zone()), "10:00 long（here）") << c.name;
  }
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(MEKURI_FIXTURES) + "/calendars/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Files as the clients write them (tests/fixtures/calendars/README.md says
// where each shape comes from): what a day shows, and every problem told.
TEST(CalendarEvents, ClientsFilesReadAsTheyMeanThem) {
  struct Case {
    const char* file;
    const Zone* zone;
    DayRecord day;
    bool is_today;
    std::string shown;
    std::string problems;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string observance =
      "VTIMEZONE Tokyo Standard Time の切り替わりが年に一度より細かいから、"
      "使わずに名前の時間帯で読むわ。\n";
  const std::vector<Case> cases = {
      // An empty text is a text; the byte order mark is passed over.
      {"google-export.ics", &tokyo_zone(), make_day(2026, 12, 21), false,
       "- 冬至 | 10:00-11:00 定例", ""},
      // The start again as an RDATE, the rule twice: each instance once.
      {"khal-rdate-start.ics", &tokyo_zone(), make_day(2026, 12, 7), false, "19:00-20:00 ジム", ""},
      {"khal-rdate-start.ics", &tokyo_zone(), make_day(2026, 12, 21), false, "19:00-20:00 ジム",
       ""},
      // A period is as long as it says, by its end or its duration.
      {"apple-rdate-period.ics", &tokyo_zone(), make_day(2026, 12, 7), false,
       "10:00-11:00 研修（午前の部と午後の部をまとめて一日で行う長い名前の予定）", ""},
      {"apple-rdate-period.ics", &tokyo_zone(), make_day(2026, 12, 14), false, "", ""},
      {"apple-rdate-period.ics", &tokyo_zone(), make_day(2026, 12, 21), false,
       "10:00-14:00 研修（午前の部と午後の部をまとめて一日で行う長い名前の予定）", ""},
      {"apple-rdate-period.ics", &tokyo_zone(), make_day(2026, 12, 22), false,
       "10:00-12:00 研修（午前の部と午後の部をまとめて一日で行う長い名前の予定）", ""},
      // An all-day override named by a midnight in summer time.
      {"exchange2010-allday-override.ics", &london_zone(), make_day(2026, 6, 8), false,
       "- Team day", ""},
      {"exchange2010-allday-override.ics", &london_zone(), make_day(2026, 6, 15), false, "", ""},
      {"exchange2010-allday-override.ics", &london_zone(), make_day(2026, 6, 16), false,
       "- Team day (moved)", ""},
      {"exchange2010-allday-override.ics", &london_zone(), make_day(2026, 6, 22), false,
       "- Team day", ""},
      // Windows names, an empty VTIMEZONE, a stray colon; an unknown name
      // stays local time.
      {"outlook-windows-zones.ics", &berlin_zone(), make_day(2026, 12, 21), false,
       "11:00-12:00 東京と通話 | 12:00 Atlantis | 14:00-15:00 Abstimmung | 17:00-18:00 Standup",
       "44:TZID Atlantis Standard Time "
       "はどこにもない時間帯だから、この時刻は手元の時間で読むわ。\n"},
      // An observance every hour since 1601 is not expanded.
      {"exchange2010-hourly-observance.ics", &tokyo_zone(), make_day(2026, 12, 21), false,
       "10:00-11:00 定例", "23:" + observance},
      // Yearly observances from 1601 up to the bound of changes, and past it.
      {"exchange2010-40-observances.ics", &tokyo_zone(), make_day(2026, 12, 21), false,
       "10:00-11:00 定例", ""},
      {"exchange2010-41-observances.ics", &tokyo_zone(), make_day(2026, 12, 21), false,
       "10:00-11:00 定例", "257:" + observance},
      {"thunderbird-mozilla-zones.ics", &london_zone(), make_day(2026, 12, 21), false,
       "12:00 Nowhere | 18:00-20:00 Stammtisch",
       "19:TZID /mozilla.org/20050126_1/Nowhere/City はどこにもない時間帯だから、"
       "この時刻は手元の時間で読むわ。\n"},
      // This and every later instance changed, its time too.
      {"evolution-zones-thisandfuture.ics", &london_zone(), make_day(2026, 12, 20), false,
       "08:00-08:30 Daily", ""},
      {"evolution-zones-thisandfuture.ics", &london_zone(), make_day(2026, 12, 21), false,
       "09:00-10:00 Daily (later)", ""},
      {"evolution-zones-thisandfuture.ics", &london_zone(), make_day(2026, 12, 22), false,
       "09:00-10:00 Daily (later)", ""},
      // A date among the times: that day, all day, and nothing more.
      {"rdate-date-on-timed.ics", &tokyo_zone(), make_day(2026, 11, 30), false, "- 検診", ""},
      {"rdate-date-on-timed.ics", &tokyo_zone(), make_day(2026, 12, 1), false, "10:00-11:00 検診",
       ""},
      {"rdate-date-on-timed.ics", &tokyo_zone(), make_day(2026, 12, 2), false, "", ""},
      {"rdate-date-far-end.ics", &tokyo_zone(), make_day(2026, 11, 30), false, "- 遠い終わり", ""},
      // An EXDATE date on a timed rule, an RDATE without TZID (read in the
      // event's zone), an end at midnight, bytes that are no UTF-8, an
      // all-day DURATION.
      {"edges.ics", &berlin_zone(), make_day(2026, 12, 21), false,
       "- 合宿 | 09:00-09:15 朝会 | 22:00-00:00 夜の部", ""},
      {"edges.ics", &berlin_zone(), make_day(2026, 12, 22), false,
       "- 合宿 | 12:00 caf" + fffd + " " + fffd + fffd + " | 17:00-18:00 追加の回", ""},
      {"edges.ics", &berlin_zone(), make_day(2026, 12, 22, 0, 0), true,
       "- 合宿 | 12:00 caf" + fffd + " " + fffd + fffd + " | 17:00-18:00 追加の回", ""},
      {"edges.ics", &berlin_zone(), make_day(2026, 12, 23), false, "09:00-09:15 朝会", ""},
  };
  for (const Case& c : cases) {
    const std::string ics = fixture(c.file);
    const std::string name =
        format("%s on %d-%02d-%02d", c.file, c.day.year, c.day.month, c.day.day);
    EXPECT_EQ(shown_on(ics, c.day, *c.zone, c.is_today), c.shown) << name;
    const CalendarReading reading = reader().read(ics, *c.zone, c.day, 2, true, true);
    std::string problems;
    for (const CalendarProblem& p : reading.problems) {
      problems += format("%zu:", p.line) + p.message + "\n";
    }
    EXPECT_EQ(problems, c.problems) << name;
  }
}

TEST(CalendarText, PastEventsAreNotHandedOn) {
  std::vector<CalendarProblem> problems;
  // Seven events, in order: over; on the day asked; old but repeating; running from 2020 to 2027;
  // a 2020 date folded in its middle, with a TZID; future and important; future and plain. Only
  // the first and last are dropped, hence "0111110". The folded one is handed on although its date
  // is past, so being kept does not mean being shown.
  const std::string ics = calendar(
      event("DTSTART:20200101T090000Z\r\n") + event("DTSTART:20261221T090000Z\r\n") +
      event("DTSTART:20200101T090000Z\r\nRRULE:FREQ=DAILY\r\n") +
      event("DTSTART:20200101T090000Z\r\nDTEND:20270101T090000Z\r\n") +
      event("DTSTART;TZID=X:2020\r\n 0101T090000\r\n") +
      event("DTSTART:20300101T090000Z\r\nPRIORITY:1\r\n") + event("DTSTART:20300101T090000Z\r\n"));
  // The two dates bound the days asked for. Next starts are wanted as well, which is what keeps
  // the important event of 2030.
  const CalendarText text =
      split_calendar(ics, make_day(2026, 12, 21), make_day(2026, 12, 23), true, problems);
  // Each event's BEGIN line, and whether it was kept.
  auto kept = [&](const CalendarText& t) {
    std::string bits;
    std::size_t line = 1;
    // Steps from line start to line start, counting from 1. The text ends in a line feed, so the
    // last step lands exactly on ics.size() and ends the loop.
    for (std::size_t at = 0; at < ics.size(); at = ics.find('\n', at) + 1, ++line) {
      if (ics.compare(at, 12, "BEGIN:VEVENT") != 0) continue;
      bool found = false;
      for (const EventBlock& b : t.events) found |= b.line == line;
      bits += found ? '1' : '0';
    }
    return bits;
  };
  EXPECT_EQ(kept(text), "0111110");
  EXPECT_TRUE(problems.empty());
  // The same fed a byte at a time, as a file comes: the same blocks, whole.
  CalendarScanner scanner(make_day(2026, 12, 21), make_day(2026, 12, 23), true, false, problems);
  // Every CR LF, fold and keyword is cut between two calls here. The view is valid only during its
  // call, so the scanner must copy what it wants to keep.
  for (const char c : ics) scanner.feed(std::string_view(&c, 1));
  const CalendarText fed = scanner.finish();
  EXPECT_EQ(kept(fed), "0111110");
  // The loop below uses one index for both lists, so unequal lengths have to stop the test first.
  ASSERT_EQ(fed.events.size(), text.events.size());
  for (std::size_t i = 0; i < fed.events.size(); ++i) {
    EXPECT_EQ(fed.events[i].text, text.events[i].text);
  }
}

// The quick look passes over an event only where the library would find no
// instance: an important event, which it always hands on when the next start
// is asked for, is the library's own answer.
TEST(CalendarText, PassesOverOnlyWhatTheLibraryWouldNotShow) {
  const std::vector<std::string> rules = {
      "FREQ=DAILY;INTERVAL=3",
      "FREQ=WEEKLY",
      "FREQ=WEEKLY;INTERVAL=2",
      "FREQ=WEEKLY;BYDAY=MO,TH",
      "FREQ=MONTHLY",
      "FREQ=MONTHLY;INTERVAL=2",
      "FREQ=MONTHLY;BYDAY=2TU",
      "FREQ=MONTHLY;BYDAY=-1FR",
      "FREQ=YEARLY",
      "FREQ=WEEKLY;COUNT=5",
      "FREQ=DAILY;UNTIL=20270110T000000Z",
      "FREQ=MONTHLY;BYMONTHDAY=31",
  };
  const std::vector<std::string> starts = {
      "DTSTART;TZID=America/Los_Angeles:20261203T220000\r\n",
      "DTSTART;VALUE=DATE:20261130\r\nDTEND;VALUE=DATE:20261203\r\n",
      "DTSTART:20270101T233000Z\r\n",
  };
  for (const std::string& rule : rules) {
    for (const std::string& start : starts) {
      const std::string body = "SUMMARY:r\r\n" + start + "RRULE:" + rule + "\r\n";
      const std::string plain = calendar(event(body));
      const std::string marked = calendar(event(body + "PRIORITY:1\r\n"));
      for (int n = 0; n < 75; ++n) {
        const DayRecord day = next_day_n(make_day(2026, 12, 1), n);
        const std::string want = [&] {
          const CalendarReading r = reader().read(marked, tokyo_zone(), day, 2, true);
          std::string out;
          for (const DayRecord& d : {day, next_day(day)}) {
            for (const CalendarEntry& e : entries_on(r.events, d, "")) {
              out += format("%d/%d %d:%d|", d.month, d.day, e.span ? e.span->start().hour : -1,
                            e.span ? e.span->start().minute : -1);
            }
          }
          return out;
        }();
        const CalendarReading r = reader().read(plain, tokyo_zone(), day, 2, false);
        std::string got;
        for (const DayRecord& d : {day, next_day(day)}) {
          for (const CalendarEntry& e : entries_on(r.events, d, "")) {
            got += format("%d/%d %d:%d|", d.month, d.day, e.span ? e.span->start().hour : -1,
                          e.span ? e.span->start().minute : -1);
          }
        }
        ASSERT_EQ(got, want) << rule << " " << start << " on " << day.month << "/" << day.day;
      }
    }
  }
}

// Case and spaces around a comma do not matter, but a name has to match as a whole: "NOT
// IMPORTANT" merely contains the word.
TEST(CalendarText, ImportantCategories) {
  EXPECT_TRUE(names_important("IMPORTANT"));
  EXPECT_TRUE(names_important("work, Important"));
  EXPECT_TRUE(names_important("重要"));
  EXPECT_FALSE(names_important("NOT IMPORTANT"));
  EXPECT_FALSE(names_important(""));
}

}  // namespace
}  // namespace mekuri
