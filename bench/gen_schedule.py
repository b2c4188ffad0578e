#!/usr/bin/env python3
"""Writes a schedule of LINES lines that looks like one written by hand.

usage: bench/gen_schedule.py LINES TODAY SEED > FILE   (TODAY as YYYY-MM-DD)

What it holds, by share of the lines:
  date fields  weekday forms 30% (a tenth of them the n-th weekday, www#n and
               www#L), month-day forms 30%, full dates 40% over 2025-2028,
               a few of both with ** as the month; no time 50%, a start time
               25%, a range 25% (starts 06:00-21:45, ends one to three hours
               later, at most 23);
  days         about 2% fall on TODAY and 2% on the day after; every other
               entry falls on neither, so the two lists stay that size;
  important    about 5% ('#' in front);
  comments     about 0.5%, lines without a comma that do not begin like a date;
  texts        20 to 60 bytes of Japanese and ASCII words, a few with a comma.
The same LINES, TODAY and SEED always give the same bytes.
"""
import bisect
import datetime
import random
import sys

WEEKDAYS = ("mon", "tue", "wed", "thu", "fri", "sat", "sun")  # date.weekday() order

JAPANESE = (
    "定例会議", "打ち合わせ", "歯医者", "ゴミ出し", "資源ゴミ", "燃えないゴミ", "英会話",
    "ランチ会", "給料日", "振込", "電話", "大掃除", "買い出し", "美容院", "健康診断",
    "締め切り", "予約", "書類を持参", "駅前で", "会議室", "へ", "と", "の", "を", "に",
    "（", "）", "、", "忘年会", "週報", "月次", "経費精算", "母に", "友達と", "図書館",
    "返却", "病院", "面談", "提出", "確認", "出張", "新幹線", "町内会", "引き落とし")
ASCII = (
    "room 3F", "review", "PR #17", "standup", "1on1", "v4.2", "release", "backup",
    "Teams", "XYZ Inc.", "TODO", "memo", "Q1", "sprint", "call Ken", "B-204")
COMMENT_STARTS = ("メモ：", "※", "-- ", "; ", "（覚え書き）", "// ")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: gen_schedule.py LINES TODAY SEED")
    lines = int(sys.argv[1])
    today = datetime.date.fromisoformat(sys.argv[2])
    rng = random.Random(int(sys.argv[3]))
    tomorrow = today + datetime.timedelta(days=1)
    random_ = rng.random

    def pick(items):
        return items[int(random_() * len(items))]

    # Every choice of a line is one draw from a list made up front, the list's
    # repeats giving the shares: a draw per word or a formatted date per line
    # would take Python tens of seconds for a million lines.

    # Texts are runs of one long stream of words (Japanese seven times in ten),
    # cut at word ends: bytes counts the UTF-8 bytes before each word, chars
    # the characters. An ASCII word brings its space along, so a text begins
    # only at a Japanese word.
    ja = JAPANESE * (7 * len(ASCII))
    en = tuple(" " + w for w in ASCII) * (3 * len(JAPANESE))
    words = rng.choices(ja + en, k=1 << 18)
    stream = "".join(words)
    bytes_ = [0]
    chars = [0]
    for word in words:
        bytes_.append(bytes_[-1] + len(word.encode()))
        chars.append(chars[-1] + len(word))
    begins = [i for i, word in enumerate(words[:-64]) if word[0] != " "]
    bisect_right = bisect.bisect_right

    def text():
        # A comma, when there is one, takes a byte of the limit.
        comma = random_() < 0.08
        limit = 20 + int(random_() * 41) - comma
        first = begins[int(random_() * len(begins))]
        last = bisect_right(bytes_, bytes_[first] + limit, first, first + 61) - 1
        if bytes_[last] - bytes_[first] < 20 - comma:
            # One word more passes the limit, and with no word over 15 bytes
            # stays well below 60.
            last += 1
        if not comma:
            return stream[chars[first]:chars[last]]
        cut = chars[first + 1 + int(random_() * (last - first - 1))]
        return stream[chars[first]:cut] + "," + stream[cut:chars[last]]

    # Times: none in half the entries, a start or a range in a quarter each;
    # minutes weighted towards the hour and the half hour.
    starts = []
    ranges = []
    for hour in range(6, 22):
        for minute in (0, 0, 0, 30, 30, 15, 45, 5, 10):
            starts.append("@%02d:%02d" % (hour, minute))
            for later in (1, 2, 3):
                end = min(hour + later, 23)
                ranges.append("@%02d:%02d-%02d:%02d" % (hour, minute, end, minute))
    times = [""] * (2 * len(ranges)) + starts * (len(ranges) // len(starts)) + ranges

    def falls_on(day, weekday, nth):
        if WEEKDAYS[day.weekday()] != weekday:
            return False
        if nth == "L":
            return (day + datetime.timedelta(days=7)).month != day.month
        return (day.day - 1) // 7 + 1 == int(nth)

    def near(weekday, nth):
        return falls_on(today, weekday, nth) or falls_on(tomorrow, weekday, nth)

    # Entries meant for neither day. Weekday forms: another weekday, or an
    # n-th weekday that misses both (a tenth of them).
    plain = [w for w in WEEKDAYS if w not in (WEEKDAYS[today.weekday()], WEEKDAYS[tomorrow.weekday()])]
    nth = [w + "#" + n for w in WEEKDAYS for n in "12345L" if not near(w, n)]
    weekday_fields = plain * (9 * len(nth)) + nth * len(plain)
    # Month-days and full dates: days of the four years off the month-days
    # of today and tomorrow; ** as the month only on a day of the month that
    # is neither's.
    avoided = {(today.month, today.day), (tomorrow.month, tomorrow.day)}
    days = []
    day = datetime.date(2025, 1, 1)
    while day.year < 2029:
        if (day.month, day.day) not in avoided:
            days.append(day)
        day += datetime.timedelta(days=1)
    every_month = [d for d in days if d.day not in (today.day, tomorrow.day)]
    month_days = ["%02d/%02d" % (d.month, d.day) for d in days]
    month_days_every = ["**/%02d" % d.day for d in every_month]
    full_dates = ["%04d/%02d/%02d" % (d.year, d.month, d.day) for d in days]
    full_dates_every = ["%04d/**/%02d" % (d.year, d.day) for d in every_month]

    def field_for(target):
        """A date field that falls on target, in the same mix of forms."""
        r = random_()
        weekday = WEEKDAYS[target.weekday()]
        if r < 0.3:
            if random_() >= 0.1:
                return weekday
            return weekday + "#" + pick([n for n in "12345L" if falls_on(target, weekday, n)])
        month = "**" if random_() < (0.04 if r < 0.6 else 0.02) else "%02d" % target.month
        if r < 0.6:
            return "%s/%02d" % (month, target.day)
        return "%04d/%s/%02d" % (target.year, month, target.day)

    out = []
    # UTF-8 whatever the locale.
    write = sys.stdout.buffer.write
    for _ in range(lines):
        r = random_()
        if r < 0.005:
            out.append(pick(COMMENT_STARTS) + text().replace(",", "、"))
            continue
        if r < 0.025:
            field = field_for(today)
        elif r < 0.045:
            field = field_for(tomorrow)
        else:
            r = random_()
            if r < 0.3:
                field = weekday_fields[int(random_() * len(weekday_fields))]
            elif r < 0.6:
                pool = month_days_every if random_() < 0.04 else month_days
                field = pool[int(random_() * len(pool))]
            else:
                pool = full_dates_every if random_() < 0.02 else full_dates
                field = pool[int(random_() * len(pool))]
        mark = "#" if random_() < 0.05 else ""
        out.append(mark + field + times[int(random_() * len(times))] + "," + text())
        if len(out) == 8192:
            write(("\n".join(out) + "\n").encode())
            out.clear()
    if out:
        write(("\n".join(out) + "\n").encode())


main()
