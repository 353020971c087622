#!/bin/sh
# make lint: clang-tidy over every source file of a build's compilation database, with the checks
# and header filter of .clang-tidy and any warning an error, JOBS files at a time; then the
# Windows and web platform files (names with _win32 or _web, and tests/windows/) through the
# compilation databases of build-windows/ and build-emscripten/ where those trees are configured,
# with the include paths and target of their compilers; then clang-format in check mode over
# every C++ file that git tracks. Prints only what is wrong.
# Usage: lint.sh [BUILD_DIR [JOBS]]   (BUILD_DIR: build, configured and built: its generated
#        headers are included)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-2}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tidy" ] || [ -z "$format" ] || ! command -v jq >/dev/null; then
  echo "clang-tidy, clang-format or jq is missing; run: make deps" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$build/compile_commands.json is missing: configure and build $build first" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0

# tidy DB FILTER [EXTRA_ARG...]: clang-tidy over the files of DB's compilation database whose path
# matches the extended regular expression FILTER, each EXTRA_ARG put before the compiler's own.
# One file a run: clang-tidy 14 carries the analyzer's state from one file to the next (a va_list
# in toolkit/program.cpp is "uninitialized" after os/process.cpp in the same run).
tidy() {
  db=$1 filter=$2
  shift 2
  extra=""
  for a in "$@"; do extra="$extra --extra-arg-before=$a"; done
  # shellcheck disable=SC2086 # one word per argument
  jq -r '.[].file' "$db/compile_commands.json" | grep -E "$filter" | sort -u | tr '\n' '\0' |
    xargs -0 -r -n 1 -P "$jobs" "$tidy" -p "$db" --quiet --warnings-as-errors='*' $extra \
      >"$log" 2>&1 && return 0
  # clang-tidy counts the warnings it filtered out of headers outside the filter: not ours to show.
  grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' "$log" >&2 || true
  echo "clang-tidy: warnings in $db's sources (above)" >&2
  status=1
}

tidy "$build" .

platform='(_win32|_web)[^/]*$|/tests/windows/'
if [ -f build-windows/compile_commands.json ]; then
  # clang finds the target and the Windows headers from the mingw compiler's name, but not its
  # C++ library.
  gcc=$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)
  cxx=$(dirname "$gcc")/include/c++
  tidy build-windows "$platform" "-isystem$cxx" "-isystem$cxx/x86_64-w64-mingw32"
fi
if [ -f build-emscripten/compile_commands.json ]; then
  # em++ adds its target, sysroot and defines itself (em++ --cflags): clang-tidy needs them said.
  flags=$(em++ --cflags | tr ' ' '\n' | grep -E '^(-D|--sysroot=)')
  # shellcheck disable=SC2086 # one word per flag
  tidy build-emscripten "$platform" --target=wasm32-unknown-emscripten $flags \
    -isystem/usr/share/emscripten/cache/sysroot/include/compat
fi

if ! git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror 2>"$log"; then
  cat "$log" >&2
  echo "clang-format: files differ from .clang-format (clang-format -i FILE)" >&2
  status=1
fi
exit "$status"
