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
# Another program on the port would be taken for the sample server: say so instead.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "make run: another program already listens on 127.0.0.1:$port; stop it and try again."
  exit 1
fi
rm -f "$prefix/nginx.pid"
"$nginx" -p "$prefix" -c "$prefix/nginx.conf" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
# nginx writes its pid file once it has bound the port, and exits when it cannot bind it; the
# port is trusted only while nginx is alive and has written that file.
ready=""
for _ in $(seq 100); do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "make run: nginx could not serve 127.0.0.1:$port (see $prefix/error.log)"
    exit 1
  fi
  if [ "$(cat "$prefix/nginx.pid" 2>/dev/null)" = "$server" ] &&
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "make run: nginx did not start serving 127.0.0.1:$port in time (see $prefix/error.log)"
  exit 1
fi

mkdir -p "$root/run/repositories"
list="$root/run/repositories/repositories.list"
[ -e "$list" ] || printf 'http://127.0.0.1:%s/\r\nhttp://127.0.0.1:%s/second/\r\n' "$port" "$port" > "$list"
cd "$root/run"
"$build/app/repository-test"
