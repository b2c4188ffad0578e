#!/usr/bin/env bash
# Benchmarks: prints medians and ratios against the yardsticks.
#   start-up: a 50-line schedule, output to a pipe, against an iostream
#             program that prints the same amount of text;
#   large:    three one-million-line schedules (mekuri -m FILE, to a pipe),
#             each against reading the file three times with std::getline,
#             in alternating runs:
#               project    the project's own mix, almost nothing shown;
#               generated  bench/gen_schedule.py, a file as one writes it (about
#                          20,000 entries on each of today and tomorrow, 5%
#                          important);
#               important  the generated mix with 8% of its lines important;
#   calendars: the digest with a synced folder of 2,000 events (10%
#             recurring) and with one .ics of 20,000 (bench/gen_calendar.py),
#             against `khal list today 2d` on the same events with khal's
#             cache built, and the peak memory of each (skipped without khal);
#   memory:   peak resident memory at 50 lines and at one million (few
#             shown), medians of 21 runs, and on /dev/zero after one and
#             two seconds of one run.
# Each pair is timed by bench_alternate (bench/alternate.cpp): every run from
# its start to its exit, its output drained from a pipe, the two commands in
# turn; the ratio is the median of the run-by-run ratios. A shell loop would
# add a fork per reading of the clock and per pipeline stage to both sides,
# milliseconds that belong to neither program.
# RUNS, BIG_RUNS and CALENDAR_RUNS set the number of runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build default >/dev/null
runs=${RUNS:-201}
big_runs=${BIG_RUNS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The programs are timed as installed, copied as `cmake --install` copies
# them: a file the linker has just written starts a few per cent slower than
# the same bytes copied (how the system caches it), which says nothing about
# the program a user runs.
bin="$work/bin"
mkdir "$bin"
for program in mekuri bench_print_text bench_getline_split bench_peak_rss bench_alternate; do
  install -m 755 "build/default/$program" "$bin/"
done
export TZ=UTC LANG=C.UTF-8
at=--at=2026-12-20T09:00

ms() { awk -v a="$1" 'BEGIN{printf "%.1f ms", a/1e6}'; }

# The example schedule, repeated to fifty lines: a typical morning's digest.
for ((i = 0; i < 3; i++)); do cat examples/mekuri.dat; done | head -n 50 >"$work/small.dat"
bench/make_schedule.sh 1000000 >"$work/project.dat"
bench/gen_schedule.py 1000000 2026-12-20 1 >"$work/generated.dat"
# Every 33rd line not yet important becomes so: about 8% in all.
awk 'NR % 33 == 0 && substr($0, 1, 1) != "#" && index($0, ",") {$0 = "#" $0} {print}' \
  "$work/generated.dat" >"$work/important.dat"

bytes=$("$bin/mekuri" "$at" "$work/small.dat" | wc -c)
read -r m y r < <("$bin/bench_alternate" "$runs" "$bin/mekuri" "$at" "$work/small.dat" -- \
  "$bin/bench_print_text" "$bytes")
echo "start-up, 50 lines ($runs runs, $bytes bytes): mekuri $(ms "$m"), iostream yardstick $(ms "$y"), ratio $r (goal 0.60)"

for name in project generated important; do
  file="$work/$name.dat"
  read -r m y r < <("$bin/bench_alternate" "$big_runs" "$bin/mekuri" -m "$at" "$file" -- \
    "$bin/bench_getline_split" "$file")
  goal=$([ "$name" = project ] && echo 0.40 || echo 0.50)
  shown=$("$bin/mekuri" -m "$at" "$file" | wc -l)
  echo "1M lines, $name ($big_runs runs, $shown lines out): mekuri $(ms "$m"), getline yardstick $(ms "$y"), ratio $r (goal $goal)"
done

# Resident memory varies by a few hundred KiB from run to run (what of the
# shared libraries a run happens to touch): the median of several runs.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
peak() { for ((i = 0; i < 21; i++)); do "$bin/bench_peak_rss" "$bin/mekuri" -m "$at" "$1"; done | median; }
small_kib=$(peak "$work/small.dat"); big_kib=$(peak "$work/project.dat")
echo "peak memory: 50 lines ${small_kib} KiB, 1M lines (few shown) ${big_kib} KiB, growth $((big_kib - small_kib)) KiB (goal 256)"

# /dev/zero is one endless line that is no entry: mekuri reads it, as wc -l
# would, in constant memory, and writes nothing anywhere.
mkdir "$work/tmp"
# One process, its peak after one second and after two.
read -r one two _ < <(TMPDIR="$work/tmp" "$bin/bench_peak_rss" -t 2 "$bin/mekuri" -m "$at" /dev/zero)
left=$(find "$work/tmp" -mindepth 1 | wc -l)
echo "/dev/zero: peak memory after 1 s ${one} KiB, after 2 s ${two} KiB, growth $((two - one)) KiB; files left in TMPDIR: $left"

# Calendars, side by side with khal on the same events in the same zone, for
# the real today (khal's "today"). khal reads folders only: the 20,000 events
# of the single file are also written as a folder for it, from the same seed.
if command -v khal >/dev/null; then
  calendar_runs=${CALENDAR_RUNS:-11}
  today=$(date +%F)
  bench/gen_calendar.py folder "$work/cal2k" 2000 "$today" 1
  bench/gen_calendar.py file "$work/cal20k.ics" 20000 "$today" 2
  bench/gen_calendar.py folder "$work/cal20k" 20000 "$today" 2
  for name in cal2k cal20k; do
    mkdir -p "$work/khal-$name/khal"
    printf '[calendars]\n[[bench]]\npath = %s\n[locale]\nlocal_timezone = Asia/Tokyo\ndefault_timezone = Asia/Tokyo\n[sqlite]\npath = %s\n' \
      "$work/$name" "$work/khal-$name/khal.db" >"$work/khal-$name/khal/config"
  done
  calendar_pair() {
    local label=$1 calendar=$2 khal_home=$3
    # khal's first run builds its cache: not timed.
    XDG_CONFIG_HOME="$khal_home" TZ=Asia/Tokyo khal list today 2d >/dev/null
    read -r m y r < <(XDG_CONFIG_HOME="$khal_home" TZ=Asia/Tokyo "$bin/bench_alternate" \
      "$calendar_runs" "$bin/mekuri" -m --calendar="$calendar" "$work/small.dat" -- \
      "$(command -v khal)" list today 2d)
    local shown kib
    shown=$(TZ=Asia/Tokyo "$bin/mekuri" -m --calendar="$calendar" "$work/small.dat" | wc -l)
    kib=$(for ((i = 0; i < 5; i++)); do
      TZ=Asia/Tokyo "$bin/bench_peak_rss" "$bin/mekuri" -m --calendar="$calendar" "$work/small.dat"
    done | median)
    echo "calendar, $label ($calendar_runs runs, $shown lines out): mekuri $(ms "$m"), khal list today 2d $(ms "$y"), ratio $r (goal 0.10); peak memory ${kib} KiB"
  }
  calendar_pair "folder of 2,000 events" "$work/cal2k" "$work/khal-cal2k"
  calendar_pair "one .ics of 20,000 events" "$work/cal20k.ics" "$work/khal-cal20k"
else
  echo "calendar: khal is not installed (scripts/install-deps installs it)"
fi
