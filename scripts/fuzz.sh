#!/usr/bin/env bash
# Runs each libFuzzer target for a while on a copy of its seed corpus.
# FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
for program in "$root"/build/fuzz/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program"); name=${name#fuzz_}
  work="$root/build/fuzz/corpus/$name"
  mkdir -p "$work"
  echo "== $name ($seconds s)"
  "$program" -max_total_time="$seconds" "$work" "$root/fuzz/corpus/$name"
done
