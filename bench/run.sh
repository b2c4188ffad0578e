#!/usr/bin/env bash
# Benchmarks: prints medians and ratios against the yardsticks.
#   start-up: a 50-line schedule, output to a pipe, against an iostream
#             program that prints the same amount of text;
#   large:    a one-million-line schedule (mekuri -m FILE, to a pipe), against
#             reading the file three times with std::getline; peak memory
#             against the 50-line run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build default >/dev/null
bin=build/default
runs=${RUNS:-201}
big_runs=${BIG_RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LANG=C.UTF-8

# The example schedule, repeated to fifty lines: a typical morning's digest.
for ((i = 0; i < 3; i++)); do cat examples/mekuri.dat; done | head -n 50 >"$work/small.dat"
bench/make_schedule.sh 1000000 >"$work/big.dat"

ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

bytes=$("$bin/mekuri" "$work/small.dat" | wc -c)
: >"$work/m" && : >"$work/y"
for ((i = 0; i < runs; i++)); do
  t=$(ns); "$bin/mekuri" "$work/small.dat" | cat >/dev/null; echo $(($(ns) - t)) >>"$work/m"
  t=$(ns); "$bin/bench_print_text" "$bytes" | cat >/dev/null; echo $(($(ns) - t)) >>"$work/y"
done
m=$(median <"$work/m"); y=$(median <"$work/y")
echo "start-up ($runs runs, $bytes bytes): mekuri ${m} ns, iostream yardstick ${y} ns, ratio $(awk -v a="$m" -v b="$y" 'BEGIN{printf "%.2f", a/b}')"

: >"$work/m" && : >"$work/y"
for ((i = 0; i < big_runs; i++)); do
  t=$(ns); "$bin/mekuri" -m "$work/big.dat" | cat >/dev/null; echo $(($(ns) - t)) >>"$work/m"
  t=$(ns); "$bin/bench_getline_split" "$work/big.dat" | cat >/dev/null; echo $(($(ns) - t)) >>"$work/y"
done
m=$(median <"$work/m"); y=$(median <"$work/y")
echo "1M lines ($big_runs runs): mekuri ${m} ns, getline yardstick ${y} ns, ratio $(awk -v a="$m" -v b="$y" 'BEGIN{printf "%.2f", a/b}')"

peak() { "$bin/bench_peak_rss" "$bin/mekuri" -m "$1"; }
small_kib=$(peak "$work/small.dat"); big_kib=$(peak "$work/big.dat")
echo "peak memory: 50 lines ${small_kib} KiB, 1M lines ${big_kib} KiB, growth $((big_kib - small_kib)) KiB (limit 256)"
