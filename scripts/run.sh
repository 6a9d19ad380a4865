#!/usr/bin/env bash
# Serves the sample repository with nginx on 127.0.0.1:8765 (the default repository server URL)
# and starts the test window in run/, a working directory of its own; stops the server when the
# window closes. The first run writes run/repositories/repositories.list naming both sample
# repositories; later runs keep whatever the list holds, and reuse the cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
port=8765

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
  exit 0
fi

prefix="$build/nginx"
mkdir -p "$prefix"
sed -e "s|@PREFIX@|$prefix|g" -e "s|@SITE@|$build/sample-site|g" -e "s|@PORT@|$port|g" \
  "$root/scripts/nginx.conf.in" > "$prefix/nginx.conf"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
"$nginx" -p "$prefix" -c "$prefix/nginx.conf" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { echo "make run: nginx could not serve 127.0.0.1:$port (see $prefix/error.log)"; exit 1; }
  sleep 0.1
done

mkdir -p "$root/run/repositories"
list="$root/run/repositories/repositories.list"
[ -e "$list" ] || printf 'http://127.0.0.1:%s/\r\nhttp://127.0.0.1:%s/second/\r\n' "$port" "$port" > "$list"
cd "$root/run"
"$build/app/repository-test"
