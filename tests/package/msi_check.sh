#!/bin/sh
# The Windows installer as a user runs it, in a fresh Wine prefix (desktop menus and host file
# associations off, so that nothing reaches the host). First its tables: the dialogs that wixl
# cannot write (msibuild adds them), the UI sequence that starts with the welcome, the licence
# text of data/copyright, the two Start-menu shortcuts. msiexec /i /qn shows no window and
# installs the player, the demo and the README into Program Files\sorvel, the shortcuts "Sorvel
# player" and "Sorvel demo", the uninstall entry's EstimatedSize (the files' size in KB) and the
# .sorvel file type (HKCR\.sorvel, its ProgId with the icon and an Open command that starts the
# player with the file as one argument). "start" on a .sorvel file whose name has a space opens
# the player through that type; the program's version resource is CMake's version; with the
# prefix's LogPixels at 192 the client area is 1216 x 704 physical pixels (608 x 352 logical);
# msiexec /x takes away every file, folder, shortcut and registry key it made. Then /qb (basic
# UI) installs without the wizard, and the wizard itself, driven by keys on the Xvfb display,
# installs into a folder chosen in its Browse dialog; run again, it removes everything.
# Env: MSI VERSION WINBUILD DEMOGEN. Exit 77 when the cross build or the installer is missing.
here=$(dirname "$0")
. "$here/../windows/wine_env.sh"
: "${MSI:?}" "${VERSION:?}" "${DEMOGEN:?}"
if [ ! -f "$MSI" ]; then
  echo "SKIP: $MSI is missing: run make package first"
  exit 77
fi
[ "$WINBUILD/sorvel-player.exe" -nt "$MSI" ] && fail "$MSI is older than the cross build: run make package"
for tool in msiinfo xdotool strings; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test)"
done

# The tables, as Windows Installer reads them.
table() { msiinfo export "$MSI" "$1" | tr -d '\r'; }
tab=$(printf '\t')
msiinfo tables "$MSI" >"$work/tables.txt" || fail "msiinfo tables"
for t in Dialog Control ControlEvent ControlCondition EventMapping TextStyle UIText CheckBox \
  ActionText; do
  grep -qx "$t" "$work/tables.txt" || fail "no $t table"
done
table Dialog | sed 1,3d | cut -f1 >"$work/dialogs.txt"
for d in WelcomeDlg LicenceDlg FolderDlg BrowseDlg ProgressDlg ExitDlg UserExitDlg FatalErrorDlg \
  MaintenanceDlg; do
  grep -qx "$d" "$work/dialogs.txt" || fail "no dialog $d"
  table Control | grep -q "^$d$tab" || fail "dialog $d has no controls"
done
# Every event and condition names a control of its dialog, every Control_Next too.
table Control | sed 1,3d | cut -f1,2 | sort -u >"$work/controls.txt"
for t in ControlEvent ControlCondition EventMapping; do
  table "$t" | sed 1,3d | cut -f1,2 | sort -u | comm -23 - "$work/controls.txt" >"$work/stray.txt"
  [ ! -s "$work/stray.txt" ] || { cat "$work/stray.txt"; fail "$t names controls that are not there"; }
done
table Control | sed 1,3d | awk -F"$tab" '$11 != "" { print $1 FS $11 }' | sort -u |
  comm -23 - "$work/controls.txt" >"$work/stray.txt"
[ ! -s "$work/stray.txt" ] || { cat "$work/stray.txt"; fail "Control_Next names controls that are not there"; }
# The UI sequence: the welcome when not installed, after costing and before ExecuteAction; the
# progress dialog last before it; the end dialogs at -1, -2 and -3.
seq_of() { table InstallUISequence | awk -F"$tab" -v a="$1" '$1 == a { print $3 }'; }
[ "$(table InstallUISequence | awk -F"$tab" '$1 == "WelcomeDlg" { print $2 }')" = "NOT Installed" ] ||
  fail "WelcomeDlg is not shown on a first install"
[ "$(seq_of CostFinalize)" -lt "$(seq_of WelcomeDlg)" ] &&
  [ "$(seq_of WelcomeDlg)" -lt "$(seq_of ProgressDlg)" ] &&
  [ "$(seq_of ProgressDlg)" -lt "$(seq_of ExecuteAction)" ] ||
  fail "InstallUISequence order: CostFinalize $(seq_of CostFinalize), WelcomeDlg $(seq_of WelcomeDlg), ProgressDlg $(seq_of ProgressDlg), ExecuteAction $(seq_of ExecuteAction)"
[ "$(seq_of ExitDlg) $(seq_of UserExitDlg) $(seq_of FatalErrorDlg)" = "-1 -2 -3" ] ||
  fail "the end dialogs' sequence numbers"
harness_ok "the UI tables: $(wc -l <"$work/dialogs.txt" | tr -d ' ') dialogs, the sequence from WelcomeDlg to ProgressDlg between CostFinalize and ExecuteAction"

# The licence dialog shows data/copyright: each of its lines is in the RTF text.
licence=$(table Control | awk -F"$tab" '$1 == "LicenceDlg" && $3 == "ScrollableText" { print $10 }')
case $licence in "{\rtf1"*) ;; *) fail "the licence control holds no RTF" ;; esac
grep -v '^$' "$here/../../data/copyright" | while IFS= read -r line; do
  printf '%s\n' "$licence" | grep -qF -- "$line" || { echo "missing: $line"; exit 1; }
done || fail "the licence text is not data/copyright"
harness_ok "the licence dialog holds data/copyright as RTF"

# The shortcuts: Name, Target and Arguments.
table Shortcut | sed 1,3d | cut -f3,5,6 | sort >"$work/shortcuts.txt"
printf 'Sorvel demo\t[#sorvel_player.exe]\t"[#demo.sorvel]"\nSorvel player\t[#sorvel_player.exe]\t\n' |
  cmp -s - "$work/shortcuts.txt" || { cat "$work/shortcuts.txt"; fail "the Shortcut table"; }
harness_ok "the Shortcut table: Sorvel demo plays the demo, Sorvel player starts the player alone"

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

setup_title="sorvel Setup" # the wizard's dialogs: "[ProductName] Setup"
# windows_named REGEX: the ids of the visible X windows whose name matches, sorted.
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | sort; }
# msiexec_run ARGS...: msiexec, then the wineserver's end, so that everything it did is done.
# The titles of the windows that came up meanwhile are in $work/seen.txt.
msiexec_run() {
  wine msiexec "$@" >"$work/msiexec.log" 2>&1 &
  msiexec_pid=$!
  : >"$work/seen.txt"
  while kill -0 "$msiexec_pid" 2>/dev/null; do
    for id in $(windows_named .); do xdotool getwindowname "$id" >>"$work/seen.txt" 2>/dev/null; done
    sleep 0.2
  done
  wait "$msiexec_pid"
  status=$?
  wineserver -w
  [ "$status" -eq 0 ] || { cat "$work/msiexec.log"; fail "msiexec $* ended with status $status"; }
}
product_code=$(table Property | awk -F"$tab" '$1 == "ProductCode" { print $2 }')
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
# estimated_size: EstimatedSize of our uninstall entry, in decimal.
estimated_size() {
  wine reg query "$uninstall_key" /v EstimatedSize 2>/dev/null | tr -d '\r' |
    awk '$1 == "EstimatedSize" { print $3 + 0; exit }'
}
# check_size DIR: EstimatedSize is the KB of the files in DIR, within 4 KB.
check_size() {
  want=$(($(find "$1" -type f -exec stat -c %s {} + | awk '{ s += $1 } END { print s }') / 1024))
  got=$(estimated_size)
  [ -n "$got" ] && [ "$got" -ge $((want - 4)) ] && [ "$got" -le $((want + 4)) ] ||
    fail "EstimatedSize is '$got' KB, the files are $want KB"
}
reg_default() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'; }
shortcut() { find "$c" -name "$1.lnk" | head -n 1; }
# Everything under the prefix named after us (the installer's cache aside, which Windows keeps).
ours() { (cd "$c" && find . -ipath '*sorvel*' ! -ipath './windows/installer/*' | sort); }
ours >"$work/before.txt"

msiexec_run /i "$MSI" /qn
for f in sorvel-player.exe sorvel-encode.exe sorvel-export.exe demo.sorvel README.txt; do
  [ -f "$dir/$f" ] || fail "$f is not in Program Files\\sorvel"
done
cmp -s "$dir/demo.sorvel" "$WINBUILD/generated/demo.sorvel" || fail "the installed demo is not the build's"
[ ! -s "$work/seen.txt" ] || { sort -u "$work/seen.txt"; fail "msiexec /qn showed a window"; }
for name in "Sorvel demo" "Sorvel player"; do
  [ -n "$(shortcut "$name")" ] || fail "no Start-menu shortcut $name"
done
# A shortcut keeps its arguments as UTF-16 text: the demo's names the stream, the player's none.
strings -el "$(shortcut "Sorvel demo")" | grep -q 'demo\.sorvel' || fail "Sorvel demo names no demo"
! strings -el "$(shortcut "Sorvel player")" | grep -q '\.sorvel' || fail "Sorvel player has an argument"
harness_ok "installed without a window: the player, the stream tools, the demo and the README in Program Files\\sorvel; the shortcuts Sorvel player and Sorvel demo"
check_size "$dir"
harness_ok "the uninstall entry's EstimatedSize is $got KB, the installed files' size"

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
# gone WHAT: nothing of ours is left under the prefix nor in the registry.
gone() {
  ours >"$work/after.txt"
  cmp -s "$work/before.txt" "$work/after.txt" ||
    { diff "$work/before.txt" "$work/after.txt"; fail "$1 left files behind"; }
  for key in 'HKCR\.sorvel' 'HKCR\sorvel.stream' 'HKLM\Software\sorvel'; do
    ! wine reg query "$key" >/dev/null 2>&1 || fail "$1: $key is still there"
  done
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "$1: the uninstall entry is still there"
}
gone "msiexec /x"
harness_ok "msiexec /x leaves no file, folder, shortcut or registry key of ours"

# The basic UI: on Windows a progress bar of Windows Installer's own, never the wizard.
msiexec_run /i "$MSI" /qb
! grep -qx "$setup_title" "$work/seen.txt" || fail "msiexec /qb showed the wizard"
[ -f "$dir/sorvel-player.exe" ] || fail "msiexec /qb did not install the player"
check_size "$dir"
msiexec_run /x "$MSI" /qn
gone "msiexec /qb, then /x"
harness_ok "msiexec /qb installs without the wizard (windows: $(sort -u "$work/seen.txt" | tr '\n' ' '))"

# The wizard, driven by keys as a user would. Each step opens a new dialog window: next_dialog
# waits for a visible "sorvel Setup" window other than those in $dialogs, then gives it the focus.
next_dialog() {
  fresh() { windows_named "^$setup_title\$" | grep -vxF "${dialogs:-none}" | head -n 1 | grep .; }
  wait_for 60 fresh || fail "$1: no new dialog (msiexec: $(tail -n 3 "$work/ui.log"))"
  dialog=$(fresh)
  dialogs=$(windows_named "^$setup_title\$")
  sleep 1 # the controls are made once the window is mapped
  xdotool windowfocus --sync "$dialog" || fail "$1: focus"
}
keys() { xdotool key --delay 100 "$@"; }
# after_progress WHAT: once a button has started the work, the progress dialog comes and goes
# and then the finish dialog: the second new window (X gives each a new id), focused.
after_progress() {
  seen_ids=$dialogs
  lines() { printf '%s\n' "$1" | grep -c .; }
  two_new() {
    for id in $(windows_named "^$setup_title\$"); do
      printf '%s\n' "$seen_ids" | grep -qx "$id" ||
        { seen_ids=$(printf '%s\n%s' "$seen_ids" "$id"); new_id=$id; }
    done
    [ "$(lines "$seen_ids")" -ge $(($(lines "$dialogs") + 2)) ]
  }
  wait_for 180 two_new || fail "$1: no progress and finish dialogs (msiexec: $(tail -n 3 "$work/ui.log"))"
  dialogs=$(windows_named "^$setup_title\$")
  sleep 1
  xdotool windowfocus --sync "$new_id" || fail "$1: focus"
}
# ui_start: msiexec /i with its full UI, in the background.
ui_start() {
  dialogs=""
  wine msiexec /i "$MSI" >"$work/ui.log" 2>&1 &
  ui_pid=$!
  bg_pids="$bg_pids $ui_pid"
}
# ui_end WHAT [STATUS]: that msiexec ends with STATUS (0). A Unix exit status keeps the low 8
# bits of Windows' one.
ui_end() {
  wait "$ui_pid"
  status=$?
  [ "$status" -eq $((${2:-0} % 256)) ] ||
    { cat "$work/ui.log"; fail "$1: msiexec ended with status $status"; }
  wineserver -w
}
# Cancel on the welcome: the cancel dialog, msiexec's status 1602 (the user ended it), nothing
# installed.
ui_start
next_dialog "welcome"
keys Tab Return # from Next to Cancel
next_dialog "cancelled"
keys Return
ui_end "Cancel" 1602
gone "Cancel in the wizard"
harness_ok "Cancel on the welcome leads to the cancel dialog; msiexec ends with 1602, nothing installed"

picked='C:\Sorvel here\'
picked_dir="$c/Sorvel here"
ui_start
next_dialog "welcome"
keys Return
next_dialog "licence"
# Next is disabled until the box is ticked: Return does nothing yet.
keys Return
sleep 3
[ "$(windows_named "^$setup_title\$")" = "$dialogs" ] || fail "the licence's Next went on unaccepted"
keys space Return
next_dialog "install folder"
keys alt+c
next_dialog "browse"
keys ctrl+a
xdotool type --delay 50 "$picked"
keys Tab Return # the folder name is taken when the edit loses the focus; Return is OK
sleep 2
xdotool windowfocus --sync "$(windows_named "^$setup_title\$" | head -n 1)"
keys alt+i
after_progress "install"
keys Return
ui_end "the wizard"
for f in sorvel-player.exe sorvel-encode.exe sorvel-export.exe demo.sorvel README.txt; do
  [ -f "$picked_dir/$f" ] || fail "the wizard did not install $f in $picked"
done
[ ! -e "$dir" ] || fail "the wizard installed into Program Files\\sorvel too"
[ "$(reg_default 'HKCR\sorvel.stream\shell\open\command')" = "\"${picked}sorvel-player.exe\" \"%1\"" ] ||
  fail "the Open command after the wizard: $(reg_default 'HKCR\sorvel.stream\shell\open\command')"
check_size "$picked_dir"
harness_ok "the wizard: welcome, licence (Next only once accepted), folder chosen in Browse, finish; installed in $picked"

# Run again, the installer offers Repair and Remove. Repair puts back a lost file, in the chosen
# folder; Remove takes everything away.
rm "$picked_dir/README.txt"
ui_start
next_dialog "maintenance"
keys alt+r
after_progress "repair"
keys Return
ui_end "the maintenance dialog's Repair"
[ -f "$picked_dir/README.txt" ] || fail "Repair did not put back README.txt in $picked"
[ ! -e "$dir" ] || fail "Repair installed into Program Files\\sorvel"
harness_ok "the installer run again repairs in the chosen folder"
ui_start
next_dialog "maintenance"
keys alt+m
after_progress "remove"
keys Return
ui_end "the maintenance dialog"
gone "Remove in the wizard"
harness_ok "the installer run again removes everything through its Remove button"
harness_finish
