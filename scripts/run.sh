#!/usr/bin/env bash
# Starts the test window in run/, a working directory of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/run"
cd "$root/run"
exec "$root/build/release/app/repository-test"
