#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, and only those that are missing.
# Usage: scripts/install-deps.sh build|test|bench|run|fuzz|package
set -euo pipefail

build=(g++ cmake ninja-build pkg-config make
       qt6-base-dev qt6-qpa-plugins libgl-dev
       libpng-dev libjpeg62-turbo-dev zlib1g-dev libssl-dev libicu-dev
       libgtest-dev libbenchmark-dev)
# CPack names the shared libraries of the Debian packages with dpkg-shlibdeps (dpkg-dev), after
# telling the programs among the files with `file`.
package=(dpkg-dev file)
case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" clang-format git "${package[@]}") ;;
  package) wanted=("${build[@]}" "${package[@]}") ;;
  bench) wanted=("${build[@]}" rapidjson-dev libstb-dev curl bsdextrautils openssl) ;;
  run) wanted=("${build[@]}" nginx-light openssl) ;;
  fuzz) wanted=("${build[@]}" clang libclang-rt-14-dev) ;;
  *) echo "usage: $0 build|test|bench|run|fuzz|package" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
