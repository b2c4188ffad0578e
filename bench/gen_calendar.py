#!/usr/bin/env python3
"""Writes a realistic calendar for the benchmarks: a few years of events
around DATE, one in ten recurring, in Asia/Tokyo with its VTIMEZONE.

  gen_calendar.py folder PATH COUNT DATE SEED   one .ics per event, as a sync tool lays them out
  gen_calendar.py file PATH COUNT DATE SEED     one .ics holding every event
"""
import datetime
import os
import random
import sys

VTIMEZONE = """BEGIN:VTIMEZONE\r
TZID:Asia/Tokyo\r
BEGIN:STANDARD\r
DTSTART:19700101T000000\r
TZOFFSETFROM:+0900\r
TZOFFSETTO:+0900\r
TZNAME:JST\r
END:STANDARD\r
END:VTIMEZONE\r
"""

SUMMARIES = ["会議", "歯医者", "打ち合わせ", "母に電話する", "ゴミの日", "出張", "ジム",
             "Team sync", "1on1", "Lunch with Aki", "読書会", "締め切り", "病院", "散髪"]
PLACES = ["大阪", "本社 3F", "Zoom", "渋谷", "", "", "", ""]


def stamp(t):
    return t.strftime("%Y%m%dT%H%M%S")


def event(rng, n, base):
    day = base + datetime.timedelta(days=rng.randint(-3 * 365, 365))
    lines = ["BEGIN:VEVENT", f"UID:bench-{n}@example.com", "DTSTAMP:20250101T000000Z"]
    summary = rng.choice(SUMMARIES)
    lines.append(f"SUMMARY:{summary} #{n}")
    place = rng.choice(PLACES)
    if place:
        lines.append(f"LOCATION:{place}")
    if rng.random() < 0.15:
        lines.append("DTSTART;VALUE=DATE:" + day.strftime("%Y%m%d"))
        end = day + datetime.timedelta(days=rng.choice([1, 1, 1, 2, 3]))
        lines.append("DTEND;VALUE=DATE:" + end.strftime("%Y%m%d"))
    else:
        start = datetime.datetime.combine(day, datetime.time(rng.randint(7, 21), rng.choice([0, 15, 30, 45])))
        end = start + datetime.timedelta(minutes=rng.choice([30, 60, 60, 90, 120]))
        lines.append(f"DTSTART;TZID=Asia/Tokyo:{stamp(start)}")
        lines.append(f"DTEND;TZID=Asia/Tokyo:{stamp(end)}")
    if n % 10 == 0:
        rule = rng.choice(["FREQ=WEEKLY", "FREQ=WEEKLY;BYDAY=MO,WE", "FREQ=MONTHLY",
                           "FREQ=DAILY;INTERVAL=2", "FREQ=YEARLY", "FREQ=MONTHLY;BYDAY=2TU"])
        if rng.random() < 0.3:
            rule += ";COUNT=" + str(rng.randint(5, 60))
        elif rng.random() < 0.3:
            rule += ";UNTIL=" + (day + datetime.timedelta(days=rng.randint(30, 900))).strftime("%Y%m%d") + "T235959Z"
        lines.append("RRULE:" + rule)
    if rng.random() < 0.05:
        lines.append("PRIORITY:1")
    lines.append("END:VEVENT")
    return "\r\n".join(lines) + "\r\n"


def calendar(body):
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" + VTIMEZONE + body + "END:VCALENDAR\r\n"


def main():
    mode, path, count, date, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
    rng = random.Random(seed)
    base = datetime.date.fromisoformat(date)
    if mode == "folder":
        os.makedirs(path, exist_ok=True)
        for n in range(count):
            with open(os.path.join(path, f"bench-{n}.ics"), "w", encoding="utf-8", newline="") as f:
                f.write(calendar(event(rng, n, base)))
    else:
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(calendar("".join(event(rng, n, base) for n in range(count))))


if __name__ == "__main__":
    main()
