#!/usr/bin/env bash
# Loads the bash completion and asks it what a user at a prompt would.
set -u
source "$1"
failed=0
complete_line() {  # the line typed so far; prints the completions
  COMP_LINE=$1
  COMP_POINT=${#1}
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _mekuri
  echo "${COMPREPLY[*]}"
}
expect() {  # line expected
  local got
  got=$(complete_line "$1")
  if [[ $got != "$2" ]]; then
    echo "completing '$1': got '$got', expected '$2'"
    failed=1
  fi
}
# Readline's own word breaks: '=' splits "--holidays=cu" before "cu".
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
expect "mekuri --ch" "--check"
expect "mekuri --holidays=cu" "current"
expect "mekuri --color=a" "auto always"
expect "mekuri --col" "--color="
COMP_WORDBREAKS=$' \t\n"\'><;|&(:'  # without '=' the whole option is replaced
expect "mekuri --holidays=f" "--holidays=fixed"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/plan.dat" "$dir/home.ics"
mkdir "$dir/cal"
expect "mekuri $dir/pl" "$dir/plan.dat"
expect "mekuri --export=i" "--export=ics"
expect "mekuri --calendar=$dir/" "--calendar=$dir/cal --calendar=$dir/home.ics"
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
expect "mekuri --calendar=$dir/h" "$dir/home.ics"
[[ $failed -eq 0 ]] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
