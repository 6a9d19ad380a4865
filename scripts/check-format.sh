#!/usr/bin/env bash
# Fails when the project's .clang-format would change any C++ file that git tracks, and names
# the files.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp')
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "These files are not formatted as .clang-format asks (run make format):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
