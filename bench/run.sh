#!/usr/bin/env bash
# Benchmarks: prints medians and ratios against the yardsticks.
#   start-up: a 50-line schedule, output to a pipe, against an iostream
#             program that prints the same amount of text, and against the
#             build before the almanac and the calendars (a461394; goal at
#             most 1.02), with the sizes of the two programs;
#   large:    three one-million-line schedules (mekuri -m FILE, to a pipe),
#             each against reading the file three times with std::getline,
#             in alternating runs:
#               project    the project's own mix, almost nothing shown;
#               generated  bench/gen_schedule.py, a file as one writes it (about
#                          20,000 entries on each of today and tomorrow, 5%
#                          important);
#               important  the generated mix with 8% of its lines important;
#   json:     --json against the digest on a file of 10^6 important
#             entries: time (goal at most 2x) and peak memory (goal at most
#             the digest's plus the largest entry);
#   one .ics: what one small calendar (one event) adds to the 50-line
#             digest: the iCalendar library loaded and the file read;
#   calendars: the digest with a synced folder of 2,000 events (10%
#             recurring) and with one .ics of 20,000 (bench/gen_calendar.py),
#             against `khal list today 2d` on the same events with khal's
#             cache built, and the peak memory of each (skipped without khal);
#   memory:   peak resident memory at 50 lines and at one million (few
#             shown), medians of 21 runs, and on /dev/zero after one and
#             two seconds of one run; every form's peak on the one-million-
#             line files and its growth on /dev/zero;
#   never:    100,000 important entries on dates no calendar has, --json
#             (which gives each its next date) against the digest;
#   export:   --export=ics of 2,000,000 lines against the digest of them,
#             into /dev/null (goal at most 2x) and through a pipe, and the
#             peak memory of both (goal: the export at the digest's), and
#             the export's with the file handed over through a pipe;
#   notify:   a --notify process at rest (IDLE_SECONDS, 20 by default): its
#             voluntary context switches, every thread's, over the quiet
#             window (goal 0), and its peak memory against the digest's on
#             the same file (goal at most 2x).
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
# The modules go where an installed program looks for them, lib/mekuri
# beside its bin/.
bin="$work/bin"
mkdir -p "$bin" "$work/lib/mekuri"
for program in mekuri bench_print_text bench_getline_split bench_peak_rss bench_alternate bench_hello; do
  install -m 755 "build/default/$program" "$bin/"
done
install -m 755 build/default/mekuri-sky.so build/default/mekuri-config.so build/default/mekuri-desktop.so \
  "$work/lib/mekuri/"
export TZ=UTC LANG=C.UTF-8
at=--at=2026-12-20T09:00

ms() { awk -v a="$1" 'BEGIN{printf "%.1f ms", a/1e6}'; }

# The example schedule, repeated to fifty lines: a typical morning's digest.
# (Through a file: head closing a pipe early would end the script under pipefail.)
for ((i = 0; i < 3; i++)); do cat examples/mekuri.dat; done >"$work/three.dat"
head -n 50 "$work/three.dat" >"$work/small.dat"
bench/make_schedule.sh 1000000 >"$work/project.dat"
bench/gen_schedule.py 1000000 2026-12-20 1 >"$work/generated.dat"
# Every 33rd line not yet important becomes so: about 8% in all.
awk 'NR % 33 == 0 && substr($0, 1, 1) != "#" && index($0, ",") {$0 = "#" $0} {print}' \
  "$work/generated.dat" >"$work/important.dat"
# Every entry important: a million of them in --json.
awk 'index($0, ",") && substr($0, 1, 1) != "#" {$0 = "#" $0} {print}' \
  "$work/generated.dat" >"$work/all-important.dat"

bytes=$("$bin/mekuri" "$at" "$work/small.dat" | wc -c)
read -r m y r < <("$bin/bench_alternate" "$runs" "$bin/mekuri" "$at" "$work/small.dat" -- \
  "$bin/bench_print_text" "$bytes")
echo "start-up, 50 lines ($runs runs, $bytes bytes): mekuri $(ms "$m"), iostream yardstick $(ms "$y"), ratio $r (goal 0.60)"

# The same run against the build before the almanac and the calendars
# (a461394), which is built once, without its tests, into a folder under
# build/; a repository without that commit (a shallow clone) skips it.
baseline=a461394
baseline_dir=build/baseline-$baseline
if [ ! -x "$baseline_dir/mekuri" ] && git cat-file -e "$baseline^{commit}" 2>/dev/null; then
  rm -rf "$baseline_dir"
  mkdir -p "$baseline_dir/src"
  git archive "$baseline" | tar -x -C "$baseline_dir/src"
  cmake -S "$baseline_dir/src" -B "$baseline_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -g -DNDEBUG" -DMEKURI_TESTS=OFF >/dev/null
  cmake --build "$baseline_dir/build" --target mekuri >/dev/null
  cp "$baseline_dir/build/mekuri" "$baseline_dir/mekuri"
fi
if [ -x "$baseline_dir/mekuri" ]; then
  install -m 755 "$baseline_dir/mekuri" "$bin/mekuri-$baseline"
  read -r m y r < <("$bin/bench_alternate" "$runs" "$bin/mekuri" "$at" "$work/small.dat" -- \
    "$bin/mekuri-$baseline" "$at" "$work/small.dat")
  # Sizes without the debugging information, which no run maps.
  kib() { strip -o "$work/stripped" "$1" && echo $(($(stat -c %s "$work/stripped") / 1024)); }
  echo "start-up against $baseline, 50 lines ($runs runs): mekuri $(ms "$m"), $baseline $(ms "$y"), ratio $r (goal 1.02); size $(kib "$bin/mekuri") KiB, $baseline $(kib "$bin/mekuri-$baseline") KiB (stripped)"
else
  echo "start-up against $baseline: the repository does not have that commit"
fi

# The page of the day, in the default place's own zone (sunrise and sunset
# are the run's day on its clock): the whole run against a dynamically
# linked C++ hello world (goal at most 0.80), and what the page adds to the
# run without it (the module, libm and the computation; goal 0.3 ms).
read -r m y r < <(TZ=Asia/Tokyo "$bin/bench_alternate" "$runs" "$bin/mekuri" --almanac "$at" \
  "$work/small.dat" -- "$bin/bench_hello")
echo "almanac, 50 lines ($runs runs): with --almanac $(ms "$m"), hello world $(ms "$y"), ratio $r (goal 0.80)"
read -r m y r < <(TZ=Asia/Tokyo "$bin/bench_alternate" "$runs" "$bin/mekuri" --almanac "$at" \
  "$work/small.dat" -- "$bin/mekuri" "$at" "$work/small.dat")
added=$(awk -v a="$m" -v b="$y" 'BEGIN{printf "%.2f ms", (a-b)/1e6}')
echo "almanac, 50 lines ($runs runs): with --almanac $(ms "$m"), without $(ms "$y"), the page adds $added (goal 0.3 ms)"
# The same three by instructions executed (callgrind), which a machine busy
# with other work does not blur as it does the times; on a few days, as the
# page's work varies with the day (a term or a new moon near a midnight, the
# months up to a leap one).
if command -v valgrind >/dev/null; then
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      awk '/Collected/ {print $4}'
  }
  hello=$(instructions "$bin/bench_hello")
  for day in 2026-12-20 2026-03-10 2025-08-01; do
    with=$(TZ=Asia/Tokyo instructions "$bin/mekuri" --almanac --at="${day}T09:00" "$work/small.dat")
    without=$(TZ=Asia/Tokyo instructions "$bin/mekuri" --at="${day}T09:00" "$work/small.dat")
    echo "almanac, $day, instructions: with --almanac $with, without $without, hello world $hello; the page adds $((with - without))"
  done
fi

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

# --json writes entry by entry after the pass: its time against the digest's
# on the same file, and its peak against the digest's plus the largest entry.
file="$work/all-important.dat"
entries=$("$bin/mekuri" --json "$at" "$file" | grep -c '^    {' || true)
read -r j d r < <("$bin/bench_alternate" "$big_runs" "$bin/mekuri" --json "$at" "$file" -- \
  "$bin/mekuri" -m "$at" "$file")
echo "--json, $entries entries ($big_runs runs): $(ms "$j"), digest $(ms "$d"), ratio $r (goal 2.00)"
# Each form's growth over its own peak on the 50-line file: the code a form
# runs is resident in both, the data only in the large one.
peak_of() { for ((i = 0; i < 5; i++)); do "$bin/bench_peak_rss" "$bin/mekuri" "$@"; done | median; }
json_kib=$(peak_of --json "$at" "$file"); json_small=$(peak_of --json "$at" "$work/small.dat")
digest_kib=$(peak_of -m "$at" "$file"); digest_small=$(peak_of -m "$at" "$work/small.dat")
largest=$(awk '{ if (length($0) > n) n = length($0) } END { print n }' "$file")
json_growth=$((json_kib - json_small)); digest_growth=$((digest_kib - digest_small))
echo "--json peak memory ${json_kib} KiB (growth over 50 lines ${json_growth} KiB), digest ${digest_kib} KiB (growth ${digest_growth} KiB): json over digest $((json_growth - digest_growth)) KiB (goal at most the largest entry, $((largest / 1024 + 1)) KiB)"

# Every form on the one-million-line files (peak KiB, medians of 5 runs), and
# on /dev/zero (growth from the first second to the second).
printf '%-10s' "peak KiB"
for name in project generated important all-important; do printf ' %14s' "$name"; done
printf ' %18s\n' "/dev/zero growth"
for form in -m --check --next --json; do
  printf '%-10s' "$form"
  for name in project generated important all-important; do
    kib=$(for ((i = 0; i < 5; i++)); do
      "$bin/bench_peak_rss" "$bin/mekuri" "$form" "$at" "$work/$name.dat" || true
    done | median)
    printf ' %14s' "$kib"
  done
  read -r one two _ < <("$bin/bench_peak_rss" -t 2 "$bin/mekuri" "$form" "$at" /dev/zero)
  printf ' %15s KiB\n' "$((two - one))"
done

# Important entries on dates no calendar has (30 February, 31 April): --json
# gives each its next date, which must be known at once, not by a walk.
python3 -c '
import sys
forms = ["#02/30", "#04/31", "#13/01"]
for i in range(100000):
    print(forms[i % 3] + ",来ない日 %d" % i)' >"$work/never.dat"
read -r m y r < <("$bin/bench_alternate" "$big_runs" "$bin/mekuri" --json "$at" "$work/never.dat" -- \
  "$bin/mekuri" -m "$at" "$work/never.dat")
echo "100,000 important entries that never come ($big_runs runs): --json $(ms "$m"), digest $(ms "$y"), ratio $r"

# --export=ics of a 2,000,000-line file (made once here; about 100 MB, and 430
# MB of iCalendar out) against the digest of it, both into /dev/null (through
# a shell each, the same few hundred microseconds on both sides), and beside
# it into the pipe bench_alternate drains, where the export's time is mostly
# the copying of its output; and the peak memory of both.
bench/gen_schedule.py 2000000 2026-12-20 1 >"$work/two-million.dat"
file="$work/two-million.dat"
to_null=(/bin/sh -c 'exec "$0" "$@" >/dev/null')
read -r e d r < <(TZ=Asia/Tokyo "$bin/bench_alternate" "$big_runs" "${to_null[@]}" "$bin/mekuri" \
  --export=ics "$at" "$file" -- "${to_null[@]}" "$bin/mekuri" -m "$at" "$file")
read -r pe pd pr < <(TZ=Asia/Tokyo "$bin/bench_alternate" "$big_runs" "$bin/mekuri" --export=ics \
  "$at" "$file" -- "$bin/mekuri" -m "$at" "$file")
export_kib=$(TZ=Asia/Tokyo peak_of --export=ics "$at" "$file")
digest_kib=$(TZ=Asia/Tokyo peak_of -m "$at" "$file")
# The file handed over through a pipe, which is read once: every line is
# counted then.
piped_kib=$(for ((i = 0; i < 5; i++)); do
  cat "$file" | TZ=Asia/Tokyo "$bin/bench_peak_rss" "$bin/mekuri" --export=ics "$at" /dev/stdin
done | median)
echo "--export=ics, 2,000,000 lines ($big_runs runs): to /dev/null $(ms "$e"), digest $(ms "$d"), ratio $r (goal 2.00); through a pipe $(ms "$pe"), digest $(ms "$pd"), ratio $pr; peak memory ${export_kib} KiB (goal: the digest's, ${digest_kib} KiB), the file through a pipe ${piped_kib} KiB"
rm -f "$file"
# One small calendar over a plain run: the fixed cost of --calendar, mostly
# loading the iCalendar library and the libraries it pulls in.
bench/gen_calendar.py file "$work/one.ics" 1 "$(date +%F)" 3
read -r m y r < <(TZ=Asia/Tokyo "$bin/bench_alternate" "$runs" "$bin/mekuri" -m \
  --calendar="$work/one.ics" "$work/small.dat" -- "$bin/mekuri" -m "$work/small.dat")
added=$(awk -v a="$m" -v b="$y" 'BEGIN{printf "%.2f ms", (a-b)/1e6}')
echo "one small .ics, 50 lines ($runs runs): with it $(ms "$m"), without $(ms "$y"), ratio $r; the .ics adds $added"

# --notify at rest, on the real today, with no configuration and no
# session bus: after its first reading nothing should wake it but an alarm
# (the reminders it printed in the window are counted beside).
idle=${IDLE_SECONDS:-20}
mkdir -p "$work/no-config"
switches() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
for name in small project; do
  XDG_CONFIG_HOME="$work/no-config" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
    "$bin/mekuri" --notify "$work/$name.dat" >"$work/notify.out" 2>&1 &
  pid=$!
  sleep 2
  before=$(switches "$pid")
  sleep "$idle"
  after=$(switches "$pid")
  notify_kib=$(awk '/^VmHWM/ { print $2 }' /proc/"$pid"/status)
  kill -TERM "$pid"
  wait "$pid" || true
  [ "$name" = small ] && digest_kib=$small_kib || digest_kib=$big_kib
  echo "--notify at rest, $name.dat: $((after - before)) wake-ups in ${idle} s (goal 0; $(wc -l <"$work/notify.out") lines told), peak memory ${notify_kib} KiB, digest ${digest_kib} KiB, ratio $(awk -v a="$notify_kib" -v b="$digest_kib" 'BEGIN { printf "%.2f", a / b }') (goal 2.00)"
done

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
    local label=$1 calendar=$2 khal_home=$3 goal=$4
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
    echo "calendar, $label ($calendar_runs runs, $shown lines out): mekuri $(ms "$m"), khal list today 2d $(ms "$y"), ratio $r (goal $goal); peak memory ${kib} KiB"
  }
  calendar_pair "folder of 2,000 events" "$work/cal2k" "$work/khal-cal2k" 0.05
  calendar_pair "one .ics of 20,000 events" "$work/cal20k.ics" "$work/khal-cal20k" 0.10
else
  echo "calendar: khal is not installed (scripts/install-deps installs it)"
fi
