#!/usr/bin/env bash
# Loads the bash completion and asks it what a user at a prompt would.
set -u
source "$1"
failed=0
checked=0
# The line typed so far, and its last word as bash hands it over (quotes and
# backslashes as typed; the words before it do not matter here). Prints the
# completions, one per line.
complete_word() {
  COMP_LINE="mekuri $1"
  COMP_POINT=${#COMP_LINE}
  COMP_WORDS=(mekuri "$1")
  COMP_CWORD=1
  COMPREPLY=()
  _mekuri
  [[ ${#COMPREPLY[@]} -gt 0 ]] && printf '%s\n' "${COMPREPLY[@]}"
}
expect() {  # last word, expected completions (one per line)
  local got
  got=$(complete_word "$1")
  checked=$((checked + 1))
  if [[ $got != "$2" ]]; then
    echo "completing '$1': got '$got', expected '$2'"
    failed=1
  fi
}
# Readline's own word breaks: '=' splits "--holidays=cu" before "cu".
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
expect "--ch" "--check"
expect "--holidays=cu" "current"
expect "--color=a" $'auto\nalways'
expect "--col" "--color="
expect "--alm" "--almanac"
expect "--pl" "--place="
expect "--no" "--notify"
COMP_WORDBREAKS=$' \t\n"\'><;|&(:'  # without '=' the whole option is replaced
expect "--holidays=f" "--holidays=fixed"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/plan.dat" "$dir/with space.dat" "$dir/it's.dat" "$dir/-x" "$dir/home.ics"
mkdir "$dir/my dir" "$dir/cal"
expect "$dir/pl" "$dir/plan.dat"
# Any file name survives: a space, a quote, a leading '-', typed escaped or quoted.
expect "$dir/with\\ " "$dir/with space.dat"
expect "\"$dir/with sp" "$dir/with space.dat"
expect "'$dir/with sp" "$dir/with space.dat"
expect "$dir/it\\'" "$dir/it's.dat"
expect "$dir/my\\ d" "$dir/my dir"
expect "$dir/-" "$dir/-x"
# "-?" is an option, never a pattern that names files.
(cd "$dir" && expect "-?" "-?") || failed=1
# Calendars: folders and .ics files, after '=' as bash split it or not.
expect "--export=i" "--export=ics"
expect "--calendar=$dir/c" "--calendar=$dir/cal"
expect "--calendar=$dir/my" "--calendar=$dir/my dir"
expect "--calendar=$dir/pl" ""  # a schedule file is no calendar
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
expect "--calendar=$dir/h" "$dir/home.ics"
if [[ $failed -eq 0 ]]; then echo "$checked checked, all passed"; else echo "some failed"; fi
exit $failed
