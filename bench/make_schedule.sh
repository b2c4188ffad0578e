#!/usr/bin/env bash
# Writes a schedule of N lines with every date shape, some important and a
# few falling on 2026-12-20, a Sunday, or on the Monday after it.
set -euo pipefail
n=${1:?lines}
awk -v n="$n" 'BEGIN {
  split("wed@10:00,thu@09:30-10:00,12/25,12/22@18:00,12/24@19:00-22:00,2027/01/05,2026/03/10@09:00,2027/02/14@12:00-13:00,tue,**/05", f, ",")
  for (i = 1; i <= n; i++) {
    d = f[(i % 10) + 1]
    if (i % 997 == 0) d = "#" d
    if (i % 50000 == 0) d = "2026/12/20@11:00"
    if (i % 70001 == 0) d = "sun"
    printf "%s,予定その%d 会議室で打ち合わせ\n", d, i
  }
}'
