#!/bin/sh
# The cross-built unit tests of the portable core, the in-process tests of the Win32 window, and
# the toolkit's process seam with a real child, under Wine.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start sound
for t in tests/sorvel-unit-tests.exe tests/windows/sorvel-win32-tests.exe \
  tests/windows/sorvel-toolkit-win32-tests.exe; do
  echo "== $t"
  wine "$WINBUILD/$t" >"$work/out.txt" 2>&1
  status=$?
  tr -d '\r' <"$work/out.txt"
  if [ "$status" -eq 0 ]; then harness_ok "$t"; else harness_fail "$t exited with $status"; fi
done
harness_finish
