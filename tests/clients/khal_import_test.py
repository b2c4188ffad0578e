#!/usr/bin/env python3
"""The export imported by khal shows, day by day over 400 days, what mekuri
shows for each day (--at): every form of the schedule file, in a zone with
no summer time and in one with it. Skipped (77) without khal."""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SCHEDULE = """\
sun,日曜
mon@09:00,月曜の朝
tue@10:00-11:30,火曜の会議
03/15,三月十五日
07/07@19:00,七夕
11/03@10:00-12:00,文化の日の集い
02/29,閏日
2027/05/05,こどもの日
2027/06/01@08:30,六月一日
2027/08/10@23:00-01:00,夜の作業
**/15,毎月十五日
**/31@18:00-19:00,月末
2027/**/20,二〇二七年の二十日
wed#2,第二水曜
fri#L@17:00,最終金曜
sat#5@09:00-10:00,第五土曜
#2027/01/10,重要な日
not a line
"""


def khal_days(khal, env, start, days):
    out = subprocess.run(
        [khal, "list", "--day-format", "DAY {date}",
         "--format", "{start-date}|{start-time}|{end-time}|{title}",
         start.isoformat(), f"{days}d"],
        env=env, check=True, capture_output=True, text=True).stdout
    shown = {}
    day = None
    for line in out.splitlines():
        if line.startswith("DAY "):
            day = line[4:]
            shown.setdefault(day, [])
            continue
        _, start_time, end_time, title = line.split("|", 3)
        # An event across midnight shows on the next day too, as mekuri
        # shows a range of the evening before while it runs: each day is
        # compared at its 00:00, when it still does.
        if end_time == start_time:
            end_time = ""
        shown[day].append((start_time, end_time, title))
    return shown


def mekuri_day(mekuri, env, path, day):
    out = subprocess.run([mekuri, "--json", f"--at={day.isoformat()}", path], env=env,
                         check=True, capture_output=True, text=True).stdout
    return [(e["start"] or "", e["end"] or "", e["text"]) for e in json.loads(out)["today"]]


def main():
    mekuri = sys.argv[1]
    khal = shutil.which("khal")
    if khal is None:
        print("khal is not installed")
        return SKIP
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        schedule = os.path.join(work, "s.dat")
        with open(schedule, "w", encoding="utf-8") as f:
            f.write(SCHEDULE)
        for zone in ("Asia/Tokyo", "Europe/Berlin"):
            base = os.path.join(work, zone.replace("/", "-"))
            os.makedirs(os.path.join(base, "cal"))
            os.makedirs(os.path.join(base, "xdg", "khal"))
            with open(os.path.join(base, "xdg", "khal", "config"), "w") as f:
                f.write(f"""[calendars]
[[mekuri]]
path = {base}/cal
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = {zone}
default_timezone = {zone}
[sqlite]
path = {base}/khal.db
""")
            env = dict(os.environ, TZ=zone, XDG_CONFIG_HOME=os.path.join(base, "xdg"),
                       LANG="C.UTF-8")
            exported = subprocess.run([mekuri, "--export=ics", schedule], env=env,
                                      capture_output=True, text=True)
            if exported.returncode != 0:
                print(exported.stderr)
                return 1
            ics = os.path.join(base, "export.ics")
            with open(ics, "w", encoding="utf-8") as f:
                f.write(exported.stdout)
            subprocess.run([khal, "import", "--batch", "-a", "mekuri", ics], env=env, check=True,
                           capture_output=True)
            start = datetime.date(2026, 12, 20)
            days = 400
            by_khal = khal_days(khal, env, start, days)
            compared = 0
            for n in range(days):
                day = start + datetime.timedelta(days=n)
                want = sorted(mekuri_day(mekuri, env, schedule, day))
                got = sorted(by_khal.get(day.isoformat(), []))
                compared += len(want)
                if want != got:
                    failures += 1
                    if failures <= 10:
                        print(f"{zone} {day}: mekuri {want} khal {got}")
            print(f"{zone}: {days} days, {compared} entries compared")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
