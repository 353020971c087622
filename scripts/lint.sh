#!/bin/sh
# make lint: clang-tidy over every source file of a build's compilation database, with the checks
# and header filter of .clang-tidy and any warning an error, JOBS files at a time; then
# clang-format in check mode over every C++ file that git tracks. Prints only what is wrong.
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
jq -r '.[].file' "$build/compile_commands.json" | sort -u | tr '\n' '\0' |
  xargs -0 -n 2 -P "$jobs" "$tidy" -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>&1 ||
  status=1
# clang-tidy counts the warnings it filtered out of headers outside the filter: not ours to show.
if [ "$status" -ne 0 ]; then
  grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' "$log" >&2 || true
  echo "clang-tidy: warnings in $build's sources (above)" >&2
fi

if ! git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror 2>"$log"; then
  cat "$log" >&2
  echo "clang-format: files differ from .clang-format (clang-format -i FILE)" >&2
  status=1
fi
exit "$status"
