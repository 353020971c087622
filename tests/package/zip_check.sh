#!/bin/sh
# The Windows zip as a user gets it: one folder with the player, the stream tools, the demo and a
# README in CRLF text, each program needing no DLL beyond Windows' own; unpacked, the player passes
# the command-line table under Wine as the build tree's player does (on a wineserver without a
# display: no box), and the tools say their version.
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
for f in README.txt demo.sorvel sorvel-encode.exe sorvel-export.exe sorvel-player.exe; do
  echo "./$top/$f"
done >"$work/want.txt"
cmp -s "$work/list.txt" "$work/want.txt" || { cat "$work/list.txt"; fail "the zip's files"; }
cmp -s "$work/zip/$top/demo.sorvel" "$WINBUILD/generated/demo.sorvel" || fail "the zip's demo"
harness_ok "$top/ holds the player, sorvel-encode.exe, sorvel-export.exe, the demo and README.txt"

readme=$work/zip/$top/README.txt
awk '!/\r$/ { bad = 1 } END { exit bad }' "$readme" || fail "a README line without CR LF"
[ "$(head -n 1 "$readme")" = "$(printf 'sorvel %s for Windows\r' "$VERSION")" ] ||
  fail "README's first line: $(head -n 1 "$readme")"
harness_ok "README.txt in CRLF, with the version"

dlls() { x86_64-w64-mingw32-objdump -p "$work/zip/$top/$1" | awk '/DLL Name/ {print tolower($3)}' | sort | tr '\n' ' '; }
[ "$(dlls sorvel-player.exe)" = "comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll winmm.dll " ] ||
  fail "the player's DLLs: $(dlls sorvel-player.exe)"
for tool in sorvel-encode.exe sorvel-export.exe; do
  [ "$(dlls $tool)" = "kernel32.dll msvcrt.dll shell32.dll user32.dll " ] || fail "$tool's DLLs: $(dlls $tool)"
done
harness_ok "only Windows' own DLLs"
exe=$work/zip/$top/sorvel-player.exe

wine_env_start nosound
wineserver -k
wineserver -w
unset DISPLAY
if STRIP_CR=1 sh "$CLI_TABLE" "$exe" wine; then
  harness_ok "the unpacked player passes the command-line table"
else
  harness_fail "the unpacked player's command-line table"
fi
for tool in sorvel-encode sorvel-export; do
  said=$(wine "$work/zip/$top/$tool.exe" --version | tr -d '\r')
  if [ "$said" = "$tool $VERSION" ]; then
    harness_ok "the unpacked $tool.exe says its version"
  else
    harness_fail "$tool.exe --version: $said"
  fi
done
harness_finish
