#!/usr/bin/env bash
# --notify on a session bus of its own (dbus-run-session), its clock set
# with faketime, and a notification service that records each call with
# the real time it came: the calls, their order and their times to the
# second, an edit picked up, a service gone and back again, and SIGTERM
# answered with status 0 at once.
set -euo pipefail
mekuri=$(realpath "$1")
server=$(realpath "$2")
faketime=$3
if [ -z "${MEKURI_ON_TEST_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || {
    echo "notify_bus_test: skipped: dbus-run-session is missing (Debian: dbus-daemon)"
    exit 77
  }
  MEKURI_ON_TEST_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
faked=$(dirname "$(realpath "$faketime")")/../lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faked" ] || faked=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -1)
work=$(mktemp -d)
cd "$work"
fail() { echo "notify_bus_test: $*" >&2; exit 1; }
service=
start_service() {
  rm -f ready
  "$server" "$work/calls" "$work/ready" &
  service=$!
  for _ in $(seq 100); do [ -e ready ] && return; sleep 0.02; done
  fail "the notification service did not start"
}
trap '[ -n "$service" ] && kill "$service" 2>/dev/null; rm -rf "$work"' EXIT
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

mkdir -p cfg/mekuri
printf 'notify_before = 0\n' >cfg/mekuri/config.toml
printf '2026/05/01@15:00,歯医者\n' >s.dat
# Its own alarms: 54 s before its start, and 29 min 50 s before its end.
printf '%s\r\n' BEGIN:VCALENDAR VERSION:2.0 PRODID:-//t//EN BEGIN:VEVENT UID:t@1 \
  DTSTAMP:20260101T000000Z DTSTART:20260501T150100 DTEND:20260501T153000 SUMMARY:電話 \
  BEGIN:VALARM ACTION:DISPLAY TRIGGER:-PT54S DESCRIPTION:x END:VALARM \
  BEGIN:VALARM ACTION:AUDIO 'TRIGGER;RELATED=END:-PT29M50S' END:VALARM \
  END:VEVENT END:VCALENDAR >c.ics

start_service
# The faked clock reads 14:59:57 at the launch: 15:00:00 is 3 s later.
launched=$(date +%s%N)
XDG_CONFIG_HOME=$PWD/cfg LD_PRELOAD="$faked" FAKETIME="@2026-05-01 14:59:57" \
  "$mekuri" --notify --calendar=c.ics s.dat >out.txt 2>err.txt &
pid=$!
sleep 1
# An entry added, the file replaced as editors save.
printf '2026/05/01@15:00,歯医者\n#2026/05/01@15:00-16:00,面接\n' >s.new
mv s.new s.dat
sleep 3.5
# The service goes away: the reminder at 15:00:06 goes to standard output.
kill "$service"
wait "$service" || true
service=
sleep 5
# Back before 15:00:10: that one is on the desktop again.
start_service
sleep 4.5
start=$(date +%s%N)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
took=$(ms_since "$start")
[ "$status" -eq 0 ] || fail "status $status after SIGTERM"
[ "$took" -lt 100 ] || fail "SIGTERM took $took ms"

# Each call as "seconds after the launch|what it said", to the second.
got=$(while read -r ns what; do
  ms=$(((ns * 1000000 - launched) / 1000000))
  echo "$(((ms + 500) / 1000))|$what"
done <calls)
expected="3|Notify mekuri|0||15:00 歯医者|いまから|actions=0|urgency=1|expire=-1
3|Notify mekuri|0||15:00 面接|実行中|actions=0|urgency=2|expire=-1
13|Notify mekuri|0||15:01 電話|あと1分|actions=0|urgency=1|expire=-1"
[ "$got" = "$expected" ] || fail "the calls:
$got
expected:
$expected"
[ "$(cat out.txt)" = "15:01-15:30 電話 あと1分" ] || fail "standard output: $(cat out.txt)"
[ ! -s err.txt ] || fail "standard error: $(cat err.txt)"
echo "notify_bus_test: ok"
