#!/usr/bin/env bash
# Serves the sample repository with nginx on 127.0.0.1:8765 (the default repository server URL)
# and over HTTPS on 127.0.0.1:8766, and starts the test window in run/, a working directory of its
# own; stops the server when the window closes. The first run writes
# run/repositories/repositories.list naming both sample repositories, the second one by its
# https:// address; later runs keep whatever the list holds, and reuse the cache.
#
# The HTTPS server's certificate comes from a throwaway certificate authority made at the first
# run and kept in run/tls. The program trusts it through SSL_CERT_FILE, which names the system's
# trust store plus that authority's certificate; nothing else is told to trust it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
port=8765
tls_port=8766

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
  exit 0
fi

if ! command -v openssl >/dev/null; then
  echo "make run: the openssl command is missing (scripts/install-deps.sh run installs it)."
  exit 1
fi
tls="$root/run/tls"
mkdir -p "$tls"
chmod 700 "$tls"
new_key() {  # file: an ECDSA P-256 private key, readable by its owner only
  (umask 077 && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1")
  chmod 600 "$1"
}
quietly() {  # command...: runs it, and shows what it printed only when it fails
  local said
  if ! said=$("$@" 2>&1); then
    printf '%s\n' "$said" >&2
    return 1
  fi
}
sign_server_key() {  # key, certificate: the server's certificate for that key, signed by the CA
  openssl req -new -key "$1" -config /dev/null -subj "/CN=localhost" |
    openssl x509 -req -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -sha256 -days 825 \
      -extfile <(printf '%s\n' "basicConstraints=critical,CA:FALSE" \
        "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" \
        "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid") \
      -out "$2"
}
# Each file is made under a .new name and renamed into place, so an interrupted run leaves no
# half-made file behind. The authority lasts ten years; it is made again only when it is missing
# or about to expire, which makes the server certificate again too.
if ! [ -s "$tls/ca.pem" ] || ! [ -s "$tls/ca-key.pem" ] ||
  ! openssl x509 -in "$tls/ca.pem" -noout -checkend 86400 >/dev/null 2>&1; then
  echo "make run: making a throwaway certificate authority in $tls"
  new_key "$tls/ca-key.pem.new"
  openssl req -x509 -new -key "$tls/ca-key.pem.new" -sha256 -days 3650 -config /dev/null \
    -subj "/CN=Repository Test throwaway CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out "$tls/ca.pem.new"
  mv "$tls/ca-key.pem.new" "$tls/ca-key.pem"
  mv "$tls/ca.pem.new" "$tls/ca.pem"
  rm -f "$tls/server.pem"
fi
# The server certificate, for 127.0.0.1 and localhost, lasts 825 days; it is made again when it
# is missing, expires within a day, or was not signed by the authority above.
if ! [ -s "$tls/server.pem" ] || ! [ -s "$tls/server-key.pem" ] ||
  ! openssl x509 -in "$tls/server.pem" -noout -checkend 86400 >/dev/null 2>&1 ||
  ! openssl verify -CAfile "$tls/ca.pem" "$tls/server.pem" >/dev/null 2>&1; then
  echo "make run: making the HTTPS server's certificate in $tls"
  new_key "$tls/server-key.pem.new"
  quietly sign_server_key "$tls/server-key.pem.new" "$tls/server.pem.new"
  mv "$tls/server-key.pem.new" "$tls/server-key.pem"
  mv "$tls/server.pem.new" "$tls/server.pem"
fi
# What the program trusts: the system's trust store and the throwaway authority, made afresh at
# every run so that it follows the system's.
system_bundle=/etc/ssl/certs/ca-certificates.crt
{
  [ ! -r "$system_bundle" ] || cat "$system_bundle"
  cat "$tls/ca.pem"
} > "$tls/trust.pem.new"
mv "$tls/trust.pem.new" "$tls/trust.pem"

prefix="$build/nginx"
mkdir -p "$prefix"
sed -e "s|@PREFIX@|$prefix|g" -e "s|@SITE@|$build/sample-site|g" -e "s|@PORT@|$port|g" \
  -e "s|@TLS_PORT@|$tls_port|g" -e "s|@TLS@|$tls|g" \
  "$root/scripts/nginx.conf.in" > "$prefix/nginx.conf"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
# Another program on either port would be taken for the sample server: say so instead.
for p in "$port" "$tls_port"; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
    echo "make run: another program already listens on 127.0.0.1:$p; stop it and try again."
    exit 1
  fi
done
rm -f "$prefix/nginx.pid"
"$nginx" -p "$prefix" -c "$prefix/nginx.conf" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
# nginx writes its pid file once it has bound both ports, and exits when it cannot bind one; the
# ports are trusted only while nginx is alive and has written that file.
serving() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null &&
    (exec 3<>"/dev/tcp/127.0.0.1/$tls_port") 2>/dev/null
}
ports="127.0.0.1:$port and 127.0.0.1:$tls_port"
ready=""
for _ in $(seq 100); do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "make run: nginx could not serve $ports (see $prefix/error.log)"
    exit 1
  fi
  if [ "$(cat "$prefix/nginx.pid" 2>/dev/null)" = "$server" ] && serving; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "make run: nginx did not start serving $ports in time (see $prefix/error.log)"
  exit 1
fi

mkdir -p "$root/run/repositories"
list="$root/run/repositories/repositories.list"
[ -e "$list" ] ||
  printf 'http://127.0.0.1:%s/\r\nhttps://127.0.0.1:%s/second/\r\n' "$port" "$tls_port" > "$list"
cd "$root/run"
SSL_CERT_FILE="$tls/trust.pem" "$build/app/repository-test"
