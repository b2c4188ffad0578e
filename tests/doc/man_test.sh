#!/usr/bin/env bash
# Renders the manual page as man shows it and looks for texts that a macro's
# quoting could mangle.
set -u
page=$1
text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$page" 2>&1 | tr -s ' \n' '  ')
failed=0
for want in "sh -c '\$EDITOR \"\$@\"' editor FILE" "mekuri --json | jq -r '.today[].text'"; do
  if [[ $text != *"$want"* ]]; then
    echo "the rendered page lacks: $want"
    failed=1
  fi
done
[[ $failed -eq 0 ]] && echo "the rendered page holds every text"
exit $failed
