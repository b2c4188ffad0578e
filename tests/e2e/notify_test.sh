#!/usr/bin/env bash
# --notify run for real, its clock set with faketime: the reminders on
# standard output and through notify_command, to the second, an edit
# picked up, and SIGTERM answered with status 0 at once.
set -euo pipefail
mekuri=$(realpath "$1")
faketime=$2
# The library itself, preloaded: the faketime program would stand between
# the signal and the run.
faked=$(dirname "$(realpath "$faketime")")/../lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faked" ] || faked=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -1)
at() { exec env LD_PRELOAD="$faked" FAKETIME="@$1" "${@:2}"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# No session bus, whatever the machine has: these are the ways without one.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
mkdir -p cfg/mekuri
fail() { echo "notify_test: $*" >&2; exit 1; }

# Stops the run, and fails unless it ended with 0 within a tenth of a second.
stop() {
  local pid=$1 start end status=0
  start=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || status=$?
  end=$(date +%s%N)
  [ "$status" -eq 0 ] || fail "status $status after SIGTERM"
  [ $(((end - start) / 1000000)) -lt 100 ] || fail "SIGTERM took $(((end - start) / 1000000)) ms"
}

# Standard output, with an entry added while it runs: the file replaced,
# as editors save.
printf 'notify_before = 0\n' >cfg/mekuri/config.toml
printf '2026/05/01@15:00,歯医者\n2026/05/01@14:00,済んだ予定\n' >s.dat
XDG_CONFIG_HOME=$PWD/cfg at '2026-05-01 14:59:57' "$mekuri" --notify s.dat >out.txt 2>err.txt &
pid=$!
sleep 1
printf '2026/05/01@15:00,歯医者\n#2026/05/01@15:00-16:00,面接\n' >s.new
mv s.new s.dat
sleep 3
stop "$pid"
expected=$'15:00 歯医者 いまから\n15:00-16:00 面接 実行中'
[ "$(cat out.txt)" = "$expected" ] || fail "standard output: $(cat out.txt)"
[ ! -s err.txt ] || fail "standard error: $(cat err.txt)"

# notify_command: given the summary and the body, never through a shell;
# it runs when the faked clock reads 15:00:00, two seconds after the start
# (the real clock's time, as the faked one starts again in the child).
cat >rec <<'REC'
#!/bin/sh
printf '%s|%s\n' "$1" "$2" >>"$(dirname "$0")/calls"
env -u LD_PRELOAD date +%s%N >"$(dirname "$0")/called_at"
REC
chmod +x rec
printf 'notify_before = [0, 1]\nnotify_command = ["%s"]\n' "$PWD/rec" >cfg/mekuri/config.toml
printf '2026/05/01@15:01,$(touch pwned);`touch pwned2`\n' >s.dat
launched=$(date +%s%N)
XDG_CONFIG_HOME=$PWD/cfg at '2026-05-01 14:59:58' "$mekuri" --notify s.dat >out.txt 2>err.txt &
pid=$!
sleep 4
# The clock runs on to 15:01 only after a minute: what rang at 15:00 is there.
stop "$pid"
late=$((($(cat called_at) - launched) / 1000000))
[ "$late" -ge 1900 ] && [ "$late" -lt 2600 ] || fail "notify_command ran ${late} ms after the start"
expected='15:01 $(touch pwned);`touch pwned2`|あと1分'
[ "$(cat calls)" = "$expected" ] || fail "notify_command: $(cat calls)"
[ ! -e pwned ] && [ ! -e pwned2 ] || fail "the text went through a shell"
[ ! -s out.txt ] || fail "standard output beside notify_command: $(cat out.txt)"

# A file that goes away is told once, however often the folder changes,
# and the run goes on.
printf '2026/05/01@23:00,夜\n' >s.dat
XDG_CONFIG_HOME=$PWD/cfg "$mekuri" --notify s.dat >out.txt 2>err.txt &
pid=$!
sleep 0.3
rm s.dat
sleep 0.2
touch other
sleep 0.2
kill -0 "$pid" || fail "the run ended when its file went away"
stop "$pid"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "told other than once: $(cat err.txt)"
echo "notify_test: ok"
