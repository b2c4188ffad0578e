#!/usr/bin/env bash
# The iCalendar library (and the Unicode libraries it pulls in) is mapped
# only by a run that reads or writes a calendar: the dynamic loader says
# which files it maps.
set -euo pipefail
mekuri=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'sun,a\n' > "$dir/s.dat"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n' > "$dir/c.ics"

mapped() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -oE 'file=lib(ical|icu)[a-z0-9]*\.so[.0-9]*' | sort -u | tr '\n' ' ' || true; }

without=$(mapped "$mekuri" -n --at=2026-12-20 "$dir/s.dat")
with=$(mapped "$mekuri" -n --at=2026-12-20 --calendar="$dir/c.ics" "$dir/s.dat")
export_run=$(mapped "$mekuri" --export=ics "$dir/s.dat")
echo "without calendars: [$without]"
echo "with a calendar:   [$with]"
echo "export:            [$export_run]"
[ -z "$without" ] || { echo "a run without calendars mapped: $without"; exit 1; }
[[ $with == *libical* && $with == *libicu* ]] || { echo "a run with a calendar did not map the library"; exit 1; }
[[ $export_run == *libical* ]] || { echo "the export did not map the library"; exit 1; }

# The session bus library likewise: only --notify maps it.
bus() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -oE 'file=libsystemd\.so[.0-9]*' | sort -u | tr '\n' ' ' || true; }
plain=$(bus "$mekuri" -n --at=2026-12-20 "$dir/s.dat")
notify=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus bus timeout 0.3 "$mekuri" --notify "$dir/s.dat")
echo "plain run, bus:    [$plain]"
echo "--notify, bus:     [$notify]"
[ -z "$plain" ] || { echo "a plain run mapped: $plain"; exit 1; }
[[ $notify == *libsystemd* ]] || { echo "--notify did not map the bus library"; exit 1; }
