#!/bin/sh
# The Windows installer as a user runs it, in a fresh Wine prefix (desktop menus and host file
# associations off, so that nothing reaches the host): msiexec /i /qn installs the player, the
# demo and the README into Program Files\sorvel, a Start-menu shortcut "Sorvel demo" and the
# .sorvel file type (HKCR\.sorvel, its ProgId with the icon and an Open command that starts the
# player with the file as one argument). "start" on a .sorvel file whose name has a space opens
# the player through that type; the program's version resource is CMake's version; with the
# prefix's LogPixels at 192 the client area is 1216 x 704 physical pixels (608 x 352 logical);
# msiexec /x takes away every file, folder, shortcut and registry key it made.
# Env: MSI VERSION WINBUILD DEMOGEN. Exit 77 when the cross build or the installer is missing.
here=$(dirname "$0")
. "$here/../windows/wine_env.sh"
: "${MSI:?}" "${VERSION:?}" "${DEMOGEN:?}"
if [ ! -f "$MSI" ]; then
  echo "SKIP: $MSI is missing: run make package first"
  exit 77
fi
[ "$WINBUILD/sorvel-player.exe" -nt "$MSI" ] && fail "$MSI is older than the cross build: run make package"
wine_env_start sound
# wintool ARGS...: the Windows helper, its output without carriage returns, its own status.
wintool() {
  wine "$WINBUILD/tests/windows/sorvel-wintool.exe" "$@" >"$work/wintool.out"
  wintool_status=$?
  tr -d '\r' <"$work/wintool.out"
  return "$wintool_status"
}
no_window() { ! wintool info "$title" >/dev/null; }
c=$WINEPREFIX/drive_c
dir=$c/Program\ Files/sorvel
exe='C:\Program Files\sorvel\sorvel-player.exe'

# msiexec_run ARGS...: msiexec, then the wineserver's end, so that everything it did is done.
msiexec_run() {
  wine msiexec "$@" >"$work/msiexec.log" 2>&1
  status=$?
  wineserver -w
  [ "$status" -eq 0 ] || { cat "$work/msiexec.log"; fail "msiexec $* ended with status $status"; }
}
reg_default() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'; }
shortcut() { find "$c" -name 'Sorvel demo.lnk' | head -n 1; }
# Everything under the prefix named after us (the installer's cache aside, which Windows keeps).
ours() { (cd "$c" && find . -ipath '*sorvel*' ! -ipath './windows/installer/*' | sort); }
ours >"$work/before.txt"

msiexec_run /i "$MSI" /qn
for f in sorvel-player.exe sorvel-encode.exe sorvel-export.exe demo.sorvel README.txt; do
  [ -f "$dir/$f" ] || fail "$f is not in Program Files\\sorvel"
done
cmp -s "$dir/demo.sorvel" "$WINBUILD/generated/demo.sorvel" || fail "the installed demo is not the build's"
[ -n "$(shortcut)" ] || fail "no Start-menu shortcut Sorvel demo"
harness_ok "installed: the player, the stream tools, the demo and the README in Program Files\\sorvel; the shortcut"

[ "$(reg_default 'HKCR\.sorvel')" = sorvel.stream ] || fail "HKCR\\.sorvel: '$(reg_default 'HKCR\.sorvel')'"
want_command="\"$exe\" \"%1\""
got_command=$(reg_default 'HKCR\sorvel.stream\shell\open\command')
[ "$got_command" = "$want_command" ] || fail "Open command: $got_command"
[ "$(reg_default 'HKCR\sorvel.stream\DefaultIcon')" = "$exe,0" ] || fail "DefaultIcon"
harness_ok "HKCR\\.sorvel is sorvel.stream, with the icon and the Open command $got_command"

for program in sorvel-player sorvel-encode sorvel-export; do
  wintool version "C:\\Program Files\\sorvel\\$program.exe" >"$work/version.txt" ||
    fail "$program: no version resource"
  printf 'fixed %s.0.0\nFileVersion %s\nProductVersion %s\n' "$VERSION" "$VERSION" "$VERSION" |
    cmp -s - "$work/version.txt" || { cat "$work/version.txt"; fail "$program: version resource"; }
done
harness_ok "version resource $VERSION in each program"
for tool in sorvel-encode sorvel-export; do
  [ "$(wine "$dir/$tool.exe" --version | tr -d '\r')" = "$tool $VERSION" ] ||
    fail "the installed $tool.exe --version"
done
harness_ok "the installed stream tools run"

# Through the association, as a double click does: the player plays the file, whose name has a
# space, in its window.
"$DEMOGEN" --frames 13 "$c/a stream.sorvel" >/dev/null || fail "demogen"
timeout 120 wine start 'C:\a stream.sorvel' >"$work/start.log" 2>&1 || fail "start"
wait_for 60 wintool info "$title" || fail "start on a .sorvel file: no window titled '$title'"
wintool close "$title" || fail "closing the player"
wait_for 60 no_window || fail "the player did not end"
harness_ok "start on a .sorvel file plays it in the player's window"

# At 192 DPI (200 %) the client area is 608 x 352 logical pixels, 1216 x 704 physical ones: in
# the window's own measure and on the X server. Wine reads the DPI when the wineserver starts.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null ||
  fail "setting LogPixels"
wineserver -k
wineserver -w
wine "$dir/sorvel-player.exe" "$c/a stream.sorvel" >"$work/dpi.out" 2>&1 &
bg_pids="$bg_pids $!"
client() { wintool info "$title" | sed -n 's/^client //p'; }
shown_at() { wintool info "$title" | grep -qx 'visible 1' && [ "$(client)" = "$1" ]; }
wait_for 60 shown_at "1216 704" || fail "at 192 DPI the client area is '$(client)'"
xid=$(xdotool search --name "$(harness_title_regex)" | head -n 1)
[ "$(xwininfo -id "$xid" | sed -n 's/^ *-geometry \([0-9]*x[0-9]*\).*/\1/p')" = 1216x704 ] ||
  fail "at 192 DPI the X window is $(xwininfo -id "$xid" | sed -n 's/^ *-geometry //p')"
wintool close "$title" || fail "closing the player"
wait_for 60 no_window || fail "the player did not end"
harness_ok "at 192 DPI the client area is 1216 x 704"

rm -f "$c/a stream.sorvel"
msiexec_run /x "$MSI" /qn
ours >"$work/after.txt"
cmp -s "$work/before.txt" "$work/after.txt" || { diff "$work/before.txt" "$work/after.txt"; fail "left behind"; }
for key in 'HKCR\.sorvel' 'HKCR\sorvel.stream' 'HKLM\Software\sorvel'; do
  ! wine reg query "$key" >/dev/null 2>&1 || fail "$key is still there"
done
harness_ok "msiexec /x leaves no file, folder, shortcut or registry key of ours"
harness_finish
