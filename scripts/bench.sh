#!/usr/bin/env bash
# Runs every benchmark of the release build, one program after the other, and ends with a summary
# table of every performance target the programs stated (lines "TARGET | ..."), met or missed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for program in "$root"/build/release/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true | tee -a "$log"
done

echo
echo "== Summary of the performance targets"
{
  echo "what|ours|reference|target|verdict"
  grep '^TARGET |' "$log" | sed -e 's/^TARGET | //' -e 's/ | /|/g'
} | column -t -s '|'
