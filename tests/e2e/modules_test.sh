#!/usr/bin/env bash
# The program's modules as an installed program meets them: planted in a
# folder others may write (never run), missing (the run goes on without
# them), and the iCalendar library refused.
#   modules_test.sh BUILD_DIR SOURCE_DIR NO_LIBICAL_SHIM
set -euo pipefail
build=$1 source=$2 shim=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=Asia/Tokyo LANG=C.UTF-8
fail() { echo "FAIL: $*" >&2; exit 1; }
printf '12/20,今日の予定\n12/22,今日の予定\n03/20,今日の予定\n' >"$work/s.dat"

# (a) A copy of the program in a world-writable folder, with modules that
# leave a mark when their code runs planted beside it and in lib/mekuri.
w="$work/w"
mkdir -p "$w/bin" "$w/lib/mekuri" "$w/home/mekuri"
install -m 755 "$build/mekuri" "$w/bin/mekuri"
cat >"$work/plant.cpp" <<CPP
#include <fcntl.h>
#include <unistd.h>
__attribute__((constructor)) static void mark() { close(open("$work/mark", O_CREAT | O_WRONLY, 0644)); }
extern "C" const void* mekuri_sky_table() { mark(); return nullptr; }
extern "C" const void* mekuri_config_table() { mark(); return nullptr; }
CPP
c++ -shared -fPIC -o "$work/plant.so" "$work/plant.cpp"
for place in "$w/bin" "$w/lib/mekuri"; do
  cp "$work/plant.so" "$place/mekuri-sky.so"
  cp "$work/plant.so" "$place/mekuri-config.so"
done
chmod 0777 "$w"
printf 'almanac = true\n' >"$w/home/mekuri/config.toml"
for args in "--almanac --at=2026-12-22T12:00" "--json --at=2026-12-22T12:00" "--at=2026-12-22T12:00"; do
  # shellcheck disable=SC2086
  XDG_CONFIG_HOME="$w/home" "$w/bin/mekuri" $args "$work/s.dat" >"$work/out" 2>"$work/err" || true
  [ ! -e "$work/mark" ] || fail "a planted module ran ($args)"
  grep -q "$w/lib/mekuri/mekuri-" "$work/err" || fail "no refusal naming the place ($args): $(cat "$work/err")"
  grep -q "$w にグループか他のユーザーが書き込めるから" "$work/err" || fail "no reason ($args): $(cat "$work/err")"
  case $args in
    --json*) grep -q '"almanac": null' "$work/out" || fail "--json without the page: $(cat "$work/out")" ;;
    *) grep -q '今日の予定' "$work/out" || fail "no digest ($args)" ;;
  esac
done
chmod 0755 "$w"

# (b) Installed, its modules removed.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/mekuri" --almanac --at=2026-12-22T12:00 "$work/s.dat" >"$work/out" 2>"$work/err" ||
  fail "the installed program with its modules"
grep -qx '冬至' "$work/out" || fail "the installed program finds its modules"
rm -r "$prefix/lib/mekuri"
status=0
"$prefix/bin/mekuri" --almanac --at=2026-12-22T12:00 "$work/s.dat" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || fail "the digest without the page: status $status"
grep -q '今日の予定' "$work/out" || fail "no digest without the page"
! grep -q '冬至' "$work/out" || fail "a page without its module"
[ "$(grep -c . "$work/err")" = 1 ] || fail "one message: $(cat "$work/err")"
grep -q "$prefix/lib/mekuri/mekuri-sky.so" "$work/err" || fail "the place tried: $(cat "$work/err")"
status=0
"$prefix/bin/mekuri" --json --at=2026-12-22T12:00 "$work/s.dat" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "--json without the page: status $status"
grep -q '"almanac": null' "$work/out" || fail "--json without the page"
# A March day after 2099: the equinox from the formula, no module needed.
status=0
"$prefix/bin/mekuri" --holidays=current --at=2120-03-20T12:00 "$work/s.dat" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] && [ ! -s "$work/err" ] || fail "2120 without the module: $status $(cat "$work/err")"
grep -q '春分の日' "$work/out" || fail "the equinox day of 2120: $(head -3 "$work/out")"

# (c) The iCalendar library refused. A sanitizer build wants its runtime
# preloaded first.
preload=$shim
asan=$(ldd "$build/mekuri" | awk '/libasan/ {print $3}')
[ -z "$asan" ] || preload="$asan:$shim"
printf 'BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n' >"$work/c.ics"
status=0
LD_PRELOAD="$preload" "$build/mekuri" --export=ics "$work/s.dat" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "--export=ics without the library: status $status"
grep -q 'libical.so.3' "$work/err" || fail "the library named: $(cat "$work/err")"
status=0
LD_PRELOAD="$preload" "$build/mekuri" --calendar="$work/c.ics" --at=2026-12-20T12:00 "$work/s.dat" \
  >"$work/out" 2>"$work/err" || status=$?
grep -q 'libical.so.3' "$work/err" || fail "--calendar without the library: $(cat "$work/err")"
grep -q '今日の予定' "$work/out" || fail "the digest without the library"
# A folder whose files are read ahead, each with an event of the day, while
# the library fails to load: that failure alone is told, and the digest shown.
mkdir "$work/cal"
for i in $(seq 1 80); do
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:%s@t\r\nSUMMARY:ev %s\r\nDTSTART:20261220T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    "$i" "$i" >"$work/cal/$i.ics"
done
status=0
LD_PRELOAD="$preload" "$build/mekuri" --calendar="$work/cal" --at=2026-12-20T08:00 "$work/s.dat" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || fail "a folder without the library: status $status"
[ "$(grep -c . "$work/err")" = 1 ] && grep -q 'libical.so.3' "$work/err" ||
  fail "a folder without the library, one message: $(cat "$work/err")"
grep -q '今日の予定' "$work/out" && ! grep -q 'ev 1' "$work/out" ||
  fail "a folder without the library, the digest: $(cat "$work/out")"
echo ok
