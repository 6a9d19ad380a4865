#!/usr/bin/env bash
# The module, the program and the tools as their users get them, from the build folder of the
# package preset after `cpack --preset package` (build/package):
#   - `cmake --install` into a prefix with a space in its path installs the public headers (every
#     header they include, and no other), the library and nothing of Qt;
#   - the example front end (examples/), copied out of the source tree, is configured against that
#     installation with find_package, built and run on a prepared working directory, whose
#     catalogue it must print as the list shows it;
#   - a consumer that asks for the next major version gets a CMake error that names both versions;
#   - the installation, moved elsewhere, still serves CMake and pkg-config;
#   - the Debian packages depend on the packages of every library their programs link and of every
#     module repository.pc requires, and, unpacked into a scratch root (dpkg -x), run
#     `repository-check --version` and build and run the example.
# Everything happens in a temporary folder, removed at the end; only 127.0.0.1 is named.
# Usage: scripts/test-package.sh BUILD_FOLDER
set -euo pipefail

build=$(realpath "${1:?usage: scripts/test-package.sh BUILD_FOLDER}")
source_dir=$(realpath "$(dirname "$0")/..")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}
step() { echo "test-package: $*"; }

# Runs a command with its output in a log, shown only when the command fails.
quietly() {
  local log=$scratch/last.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}

# The headers reachable from the ones a front end includes, following the module's own includes
# through the installed files.
header_closure() {
  local include=$1
  local -A seen=()
  local queue=(repository/repository.h repository/view/gui.h repository/working_directory.h)
  while [ ${#queue[@]} -gt 0 ]; do
    local header=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${seen[$header]:-}" ] && continue
    seen[$header]=1
    [ -f "$include/$header" ] || continue  # reported as missing by the comparison
    while read -r included; do
      queue+=("$included")
    done < <(sed -n 's|^#include "\(repository/[^"]*\)".*|\1|p' "$include/$header")
  done
  printf '%s\n' "${!seen[@]}" | sort
}

check_installed_files() {
  local prefix=$1
  local reachable installed
  reachable=$(header_closure "$prefix/include")
  installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
  [ "$reachable" = "$installed" ] || fail "the installed headers are not those a front end includes:
$(diff <(echo "$reachable") <(echo "$installed") || true)"
  local qt
  qt=$(find "$prefix" -iname '*qt*')
  [ -z "$qt" ] || fail "Qt files installed: $qt"
  local library
  library=$(find "$prefix" -name 'librepository.a')
  [ -n "$library" ] || fail "librepository.a is not installed"
  # Qt's classes and functions, mangled or not: the module knows no GUI toolkit.
  local uses
  uses=$(nm -u "$library" | grep -E '[0-9]Q[A-Z][a-z]|\bqt_' || true)
  [ -z "$uses" ] || fail "librepository.a uses Qt: $uses"
}

# Configures and builds the example from its copy in "$scratch/example source" against the
# installation at $1, in the build folder $2, with warnings as errors.
build_example() {
  local prefix=$1 binary=$2
  quietly cmake -S "$scratch/example source" -B "$binary" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  local found
  found=$(sed -n 's/^repository_DIR:PATH=//p' "$binary/CMakeCache.txt")
  case "$found" in
    "$prefix"/*) ;;
    *) fail "the example found the package at $found, not under $prefix" ;;
  esac
  quietly cmake --build "$binary"
}

# The MD5 digest of a URL's UTF-16LE code units: the name of its cache file.
digest() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | md5sum | cut -d' ' -f1; }

# Runs the example program $1 in a fresh working directory whose one repository cannot be reached
# (127.0.0.1:1 refuses) and whose main and mods documents are cached from an earlier run, and
# checks what it prints and leaves.
run_example() {
  local program=$1 work=$scratch/work
  rm -rf "$work"
  mkdir -p "$work/repositories"
  local url=http://127.0.0.1:1/ mods=http://127.0.0.1:1/mods.json
  echo "$url" >"$work/repositories/repositories.list"
  echo '{"repository": {"name": "Example", "guid": "e1"}, "mods": {"url": "'"$mods"'", "age": 86400}}' \
    >"$work/repositories/$(digest "$url").json"
  local long
  long=$(printf 'x%.0s' {1..1100})
  cat >"$work/repositories/$(digest "$mods").json" <<EOF
{"repo_info": {"name": "Example", "guid": "e1"}, "mods": [
 {"mod_id": 7, "name": "Road Pack", "author_name": "ann", "version": "1.2", "state": "beta",
  "tags": ["road", "Qualit\u00e4t"], "downloads": 1500, "likes": 12},
 {"mod_id": 8, "name": "$long", "author_name": "bob", "version": "0.9", "state": "alpha",
  "downloads": 20, "likes": 3}]}
EOF
  local expected
  expected=$'Mod Name\tVersion\tAuthor\tState\tTags\tDownloads\tLikes\n'
  expected+=$'Road Pack\t1.2\tann\tbeta\troad, Qualit\xc3\xa4t\t1500\t12\n'
  expected+="${long:0:1024}"$'\t0.9\tbob\talpha\t\t20\t3'
  local printed
  printed=$("$program" "$work") || fail "$program ended with status $?"
  [ "$printed" = "$expected" ] || fail "$program printed
$printed
instead of
$expected"
  grep -q 'ERROR: failed to download repository' "$work/output.log" ||
    fail "$program did not try the repository: $(cat "$work/output.log")"
  grep -q '"name" : "tags_string"' "$work/columns.json" || fail "$program wrote no columns.json"
}

step "installing into a prefix with a space in its path"
prefix="$scratch/install prefix"
quietly cmake --install "$build" --prefix "$prefix"
check_installed_files "$prefix"
cp -r "$source_dir/examples" "$scratch/example source"

step "building and running the example against the installation"
build_example "$prefix" "$scratch/example build"
run_example "$scratch/example build/list-catalogue"

step "asking for version 1.0"
mkdir "$scratch/newer"
cat >"$scratch/newer/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(newer LANGUAGES CXX)
find_package(repository 1.0 CONFIG REQUIRED)
EOF
if cmake -S "$scratch/newer" -B "$scratch/newer/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$scratch/newer.log" 2>&1; then
  fail "a consumer asking for version 1.0 was given version $version"
fi
for said in 'compatible with requested version "1.0"' "version: $version"; do
  grep -qF "$said" "$scratch/newer.log" || fail "the error does not say '$said':
$(cat "$scratch/newer.log")"
done

step "moving the installation"
moved=$scratch/moved
mv "$prefix" "$moved"
build_example "$moved" "$scratch/moved build"
run_example "$scratch/moved build/list-catalogue"
pc=$(find "$moved" -name repository.pc)
export PKG_CONFIG_PATH=${pc%/*}
[ "$(pkg-config --modversion repository)" = "$version" ] || fail "repository.pc's version"
# shellcheck disable=SC2046  # the flags are words
quietly g++ -std=c++20 -Wall -Wextra -Werror -o "$scratch/list-catalogue-pc" \
  "$scratch/example source/list_catalogue.cpp" $(pkg-config --cflags --libs repository)
unset PKG_CONFIG_PATH
run_example "$scratch/list-catalogue-pc"

step "checking the Debian packages"
program_deb=$(find "$build" -maxdepth 1 -name "repository-test_${version}_*.deb")
dev_deb=$(find "$build" -maxdepth 1 -name "librepository-dev_${version}_*.deb")
if [ ! -f "$program_deb" ] || [ ! -f "$dev_deb" ]; then
  fail "no packages of version $version in $build"
fi
root=$scratch/root
dpkg -x "$program_deb" "$root"
dpkg -x "$dev_deb" "$root"

# Depends, one package name a line, without versions; alternatives count each.
depends() { dpkg-deb -f "$1" Depends | sed 's/([^)]*)//g; s/[[:space:]]//g; s/[,|]/\n/g'; }
# The installed package that holds a file, as the file or its target, in /usr or out of it: the
# package database keeps each path as its package ships it, which a merged /usr may not.
package_of() {
  local real candidate
  real=$(readlink -f "$1")
  for candidate in "$1" "/usr$1" "${1#/usr}" "$real" "/usr$real" "${real#/usr}"; do
    dpkg -S "$candidate" 2>/dev/null | sed -n "s|^\([^:,]*\).*: $candidate\$|\1|p" | grep . &&
      return 0
  done
  return 1
}
program_depends=$(depends "$program_deb")
for program in "$root"/usr/bin/*; do
  for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$program" | awk -v library="$library" '$1 == library { print $3 }')
    package=$(package_of "$path") || fail "no installed package holds $path"
    grep -qx "$package" <<<"$program_depends" ||
      fail "${program##*/} links $library of $package, which repository-test does not depend on"
  done
done
for package in qt6-qpa-plugins ca-certificates; do
  grep -qx "$package" <<<"$program_depends" || fail "repository-test does not depend on $package"
done
dev_depends=$(depends "$dev_deb")
for module in $(sed -n 's/^Requires: //p' "$root"/usr/lib/*/pkgconfig/repository.pc); do
  package=$(package_of "$(pkg-config --variable=pcfiledir "$module")/$module.pc") ||
    fail "no installed package holds $module.pc"
  grep -qx "$package" <<<"$dev_depends" ||
    fail "repository.pc requires $module of $package, which librepository-dev does not depend on"
done
grep -qx pkg-config <<<"$dev_depends" || fail "librepository-dev does not depend on pkg-config"

step "running the unpacked programs"
for program in repository-check mods-crypt generate-mods; do
  said=$("$root/usr/bin/$program" --version) || fail "$program --version ended with status $?"
  [ "$said" = "$program $version" ] || fail "$program --version said: $said"
done
for page in repository-test repository-check mods-crypt generate-mods; do
  file=$root/usr/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "no man page $page.1.gz"
  zcat "$file" | head -1 | grep -qF "repository-test $version" || fail "$page.1 names no version"
done
build_example "$root/usr" "$scratch/root build"
run_example "$scratch/root build/list-catalogue"

step "all passed"
