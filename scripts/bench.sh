#!/usr/bin/env bash
# Runs every benchmark of the release build, one program after the other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for program in "$root"/build/release/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true
done
