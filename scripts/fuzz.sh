#!/usr/bin/env bash
# Runs each libFuzzer target for a while on a copy of its seed corpus.
# FUZZ_SECONDS sets the time per target (default 60). With FUZZ_MERGE=1, the inputs a run found
# that reach something the kept corpus does not are merged into fuzz/corpus/<name>, which the test
# build replays.
#
# Every input must finish within 10 s (-timeout; libFuzzer's own default is 1200 s): the slowest
# input any target meets in a sound build takes well under a second, so one that runs longer is a
# finding. Inputs are at most 4096 bytes (libFuzzer's default) or as long as the longest seed,
# except where set below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
merge=${FUZZ_MERGE:-0}
for program in "$root"/build/fuzz/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program"); name=${name#fuzz_}
  work="$root/build/fuzz/corpus/$name"
  mkdir -p "$work"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1)
  case $name in
    # A mods document's reading depends on the structure around each value, not on the size of
    # the whole: 8 KiB holds the repository's own members and a dozen mods with every field,
    # where the 85 KB sample seed made every input up to 85 KB long and a run ten times slower.
    mods_document) options+=(-max_len=8192) ;;
  esac
  echo "== $name ($seconds s)"
  "$program" "${options[@]}" "$work" "$root/fuzz/corpus/$name"
  if [ "$merge" = 1 ]; then
    "$program" -merge=1 "${options[@]:1}" "$root/fuzz/corpus/$name" "$work"
  fi
done
