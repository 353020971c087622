#!/bin/sh
# The cross-built unit tests of the portable core, the in-process tests of the Win32 window, and
# the toolkit's process seam with a real child, under Wine.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start sound
fails=0
for t in tests/sorvel-unit-tests.exe tests/windows/sorvel-win32-tests.exe \
  tests/windows/sorvel-toolkit-win32-tests.exe; do
  echo "== $t"
  wine "$WINBUILD/$t" >"$work/out.txt" 2>&1
  status=$?
  tr -d '\r' <"$work/out.txt"
  [ "$status" -eq 0 ] || { echo "FAIL: $t exited with $status"; fails=$((fails + 1)); }
done
[ "$fails" -eq 0 ]
