#!/bin/sh
# The Windows zip as a user gets it: one folder with the player, the demo and a README in CRLF
# text, the player needing no DLL beyond Windows' own, and, unpacked, passing the command-line
# table under Wine as the build tree's player does (on a wineserver without a display: no box).
# Env: ZIP VERSION WINBUILD CLI_TABLE. Exit 77 when the cross build or the zip is missing.
here=$(dirname "$0")
. "$here/../windows/wine_env.sh"
: "${ZIP:?}" "${VERSION:?}" "${CLI_TABLE:?}"
if [ ! -f "$ZIP" ]; then
  echo "SKIP: $ZIP is missing: run make package first"
  exit 77
fi
[ "$WINBUILD/sorvel-player.exe" -nt "$ZIP" ] && fail "$ZIP is older than the cross build: run make package"

top=sorvel-$VERSION-windows-x86_64
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$ZIP") || fail "unzip"
(cd "$work/zip" && find . -type f | sort) >"$work/list.txt"
printf './%s/README.txt\n./%s/demo.sorvel\n./%s/sorvel-player.exe\n' "$top" "$top" "$top" \
  >"$work/want.txt"
cmp -s "$work/list.txt" "$work/want.txt" || { cat "$work/list.txt"; fail "the zip's files"; }
cmp -s "$work/zip/$top/demo.sorvel" "$WINBUILD/generated/demo.sorvel" || fail "the zip's demo"
harness_ok "$top/ holds sorvel-player.exe, the demo and README.txt"

readme=$work/zip/$top/README.txt
awk '!/\r$/ { bad = 1 } END { exit bad }' "$readme" || fail "a README line without CR LF"
[ "$(head -n 1 "$readme")" = "$(printf 'sorvel %s for Windows\r' "$VERSION")" ] ||
  fail "README's first line: $(head -n 1 "$readme")"
harness_ok "README.txt in CRLF, with the version"

exe=$work/zip/$top/sorvel-player.exe
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print tolower($3)}' | sort | tr '\n' ' ')
[ "$dlls" = "gdi32.dll kernel32.dll msvcrt.dll user32.dll winmm.dll " ] || fail "DLLs: $dlls"
harness_ok "only Windows' own DLLs"

wine_env_start nosound
wineserver -k
wineserver -w
unset DISPLAY
STRIP_CR=1 sh "$CLI_TABLE" "$exe" wine
