#!/bin/sh
# The .deb as a user gets it, never installed on this machine. lintian finds no error; the control
# fields name the libraries the binaries need and recommend ffmpeg; the binaries are stripped.
# Unpacked into a temp dir with dpkg-deb -x: the player plays the demo on a private Xvfb (its
# sound, through SDL's disk driver, is the demo's, loop after loop), its window has the icon, and
# Escape ends it; each manual page renders without a warning; both desktop entries validate, the
# demo's visible and playing the package's demo stream (sorvel-demogen's); with that dir's share/
# on XDG_DATA_DIRS, the MIME database built from it calls demo.sorvel application/x-sorvel (the
# system's alone does not), names the type's own icon (installed in every hicolor size) and the
# desktop index offers the player for it. The thumbnailer entry's
# command, run as a file manager runs it, makes a PNG of the size asked that is the exporter's
# picture of the frame at one third, scaled with an area filter; on a 7-byte file it fails and
# writes nothing. make install (cmake --install) installs the same files, and without DESTDIR
# builds those indexes itself.
# Env: DEB VERSION BUILD PLAYER (the build's, to spot a stale package) DEMOGEN E2E_SAMPLES
# E2E_MATCH. Exit 77 when the package has not been made.
set -u
: "${DEB:?}" "${VERSION:?}" "${BUILD:?}" "${PLAYER:?}" "${DEMOGEN:?}" "${E2E_SAMPLES:?}" "${E2E_MATCH:?}"
. "$(dirname "$0")/../../support/harness.sh"
if [ ! -f "$DEB" ]; then
  echo "SKIP: $DEB is missing: run make package first"
  exit 77
fi
if [ "$PLAYER" -nt "$DEB" ]; then
  harness_fail "$DEB is older than $PLAYER: run make package"
  harness_finish
fi
work=$(mktemp -d)
player_pid=""
trap 'harness_cleanup $player_pid' EXIT
trap 'exit 1' INT TERM
root=$work/root
check() { # check NAME COMMAND...
  label=$1
  shift
  if "$@"; then harness_ok "$label"; else harness_fail "$label"; fi
}

no_lintian_error() {
  lintian "$DEB" >"$work/lintian.txt" 2>&1
  status=$?
  grep -v 'running with root privileges' "$work/lintian.txt" | sed 's/^/  lintian: /'
  [ "$status" -eq 0 ] && ! grep -q '^E:' "$work/lintian.txt"
}
check "lintian: no error" no_lintian_error

# field_names FIELD: the package names of a relation field, sorted, versions dropped.
field_names() {
  dpkg-deb -f "$DEB" "$1" | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | sort | tr '\n' ' '
}
depends_on() {
  got=$(field_names Depends)
  [ "$got" = "libc6 libgcc-s1 libpng16-16 libsdl2-2.0-0 libsoxr0 libstdc++6 libwayland-client0 libx11-6 " ] || {
    echo "  Depends: $got"
    return 1
  }
}
check "Depends: the C, C++, SDL2, X11, Wayland, PNG and soxr libraries" depends_on
check "Recommends: ffmpeg" test "$(field_names Recommends)" = "ffmpeg "
fields_are() {
  [ "$(dpkg-deb -f "$DEB" Package Version Section)" = "Package: sorvel
Version: $VERSION
Section: video" ] && dpkg-deb -f "$DEB" Maintainer | grep -q '^.* <.*@.*>$'
}
check "package sorvel, version $VERSION, section video, a maintainer" fields_are

dpkg-deb -x "$DEB" "$root" || exit 1
stripped() {
  for p in sorvel-player sorvel-encode sorvel-export sorvel-thumbnail; do
    [ -x "$root/usr/bin/$p" ] || { echo "  $p missing"; return 1; }
    ! readelf -S "$root/usr/bin/$p" | grep -q '\.symtab\|\.debug_' || { echo "  $p"; return 1; }
  done
}
check "four programs, stripped" stripped
files_of() { (cd "$1" && find . -type f | sort); }
doc_files() {
  [ -s "$root/usr/share/doc/sorvel/copyright" ] &&
    gzip -dc "$root/usr/share/doc/sorvel/changelog.gz" | head -n 1 | grep -q "^sorvel ($VERSION) "
}
check "copyright, and a changelog whose newest entry is this version" doc_files

# make install: the same files; the indexes only when there is no DESTDIR.
same_as_install() {
  DESTDIR=$work/staged cmake --install "$BUILD" --prefix /usr >/dev/null || return 1
  files_of "$root" >"$work/deb.list"
  files_of "$work/staged" >"$work/install.list"
  diff "$work/deb.list" "$work/install.list"
}
check "make install (with DESTDIR) installs the package's files" same_as_install

# The demo, played by the unpacked player.
"$DEMOGEN" --frames 13 "$work/demo.sorvel" >/dev/null || exit 1
"$E2E_SAMPLES" "$work/demo.sorvel" "$work/want.raw" || exit 1
harness_xvfb 1280x800x24 "$work/xvfb.log" || { harness_fail "Xvfb did not start"; harness_finish; }
title=${SORVEL_TITLE:?the window title, given to the tests by CMake}
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/cap.raw" SDL_DISKAUDIODELAY=4 \
  "$root/usr/bin/sorvel-player" "$work/demo.sorvel" >"$work/play.out" 2>"$work/play.err" &
player_pid=$!
window() { xdotool search --pid "$player_pid" --name "$(harness_title_regex)" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window)" ]; }
check "the player's window" wait_for 30 has_window
check "... with its title" test "$(xdotool getwindowname "$(window)")" = "$title"
has_icon() { xprop -id "$(window)" _NET_WM_ICON | grep -q 'Icon (64 x 64)'; }
check "... and its icon (_NET_WM_ICON, 64 x 64)" has_icon
# Two passes of the demo's sound, in order, from where it starts. The disk driver asks for sound
# far faster than it plays, so on a busy machine it may find the ring empty and write silence in
# between: runs of fill values are stepped over, every other sample must be there in order.
two_passes() {
  set -- $("$E2E_MATCH" --fill "$work/cap.raw" "$work/want.raw" 0 0 2>/dev/null | grep '^start')
  [ "${1:-}" = start ] && [ "$4" -ge $((2 * $(stat -c %s "$work/want.raw"))) ]
}
check "the demo's sound, twice over" wait_for 60 two_passes
escape_ends() {
  xdotool windowfocus "$(window)" && xdotool key Escape || return 1
  wait_for 30 sh -c "! kill -0 $player_pid" || return 1
  wait "$player_pid"
  status=$?
  player_pid=""
  [ "$status" -eq 0 ] && [ ! -s "$work/play.out" ]
}
check "Escape ends it with status 0, nothing printed" escape_ends

man_renders() {
  for p in sorvel-player sorvel-encode sorvel-export sorvel-thumbnail sorvel-demogen; do
    MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$p.1.gz" >"$work/man.txt" \
      2>"$work/man.err" || { echo "  $p: man failed"; return 1; }
    [ ! -s "$work/man.err" ] || { echo "  $p:"; cat "$work/man.err"; return 1; }
    grep -q "^ *$p - " "$work/man.txt" || { echo "  $p: no NAME line"; return 1; }
    grep -q "sorvel $VERSION" "$work/man.txt" || { echo "  $p: no version"; return 1; }
  done
}
check "man -l renders each page, with the version, without a warning" man_renders

desktop_valid() {
  for entry in sorvel-player sorvel-demo; do
    out=$(desktop-file-validate "$root/usr/share/applications/$entry.desktop" 2>&1) &&
      [ -z "$out" ] || { echo "  $entry: $out"; return 1; }
  done
}
check "desktop-file-validate accepts both entries" desktop_valid
demo_entry() {
  entry=$root/usr/share/applications/sorvel-demo.desktop
  grep -qx 'Name=Sorvel demo' "$entry" && grep -qx 'Icon=sorvel-player' "$entry" &&
    ! grep -q '^NoDisplay=true' "$entry" &&
    grep -qx 'Exec=sorvel-player "/usr/share/sorvel/demo.sorvel"' "$entry"
}
check "the visible entry Sorvel demo plays /usr/share/sorvel/demo.sorvel" demo_entry
"$DEMOGEN" "$work/full-demo.sorvel" >/dev/null || exit 1
check "... which is sorvel-demogen's demo" cmp -s "$root/usr/share/sorvel/demo.sorvel" \
  "$work/full-demo.sorvel"

# thumbnail SIZE IN OUT: the thumbnailer entry's command with its fields filled in, run from the
# unpacked programs as a file manager runs it.
thumbnailer=$root/usr/share/thumbnailers/sorvel.thumbnailer
thumbnail() {
  size=$1 in=$2 out=$3
  set -f
  # shellcheck disable=SC2046
  set -- $(sed -n 's/^Exec=//p' "$thumbnailer")
  set +f
  n=$#
  for word; do
    case $word in
      %s) word=$size ;;
      %i) word=$in ;;
      %o) word=$out ;;
      %u) word=file://$in ;;
    esac
    set -- "$@" "$word"
  done
  shift "$n"
  PATH="$root/usr/bin:$PATH" "$@"
}
thumbnailer_entry() {
  grep -qx '\[Thumbnailer Entry\]' "$thumbnailer" &&
    grep -qx 'MimeType=application/x-sorvel;' "$thumbnailer" &&
    [ -x "$root/usr/bin/$(sed -n 's/^TryExec=//p' "$thumbnailer")" ]
}
check "the thumbnailer entry, for application/x-sorvel, its program in the package" \
  thumbnailer_entry
# The exporter's picture of frame 250 / 3 = 83, made small by ImageMagick's area filter (-scale):
# the thumbnail differs by at most 1 in any channel (rounding).
thumbnail_matches() {
  thumbnail 256 "$root/usr/share/sorvel/demo.sorvel" "$work/thumb.png" || return 1
  [ "$(identify -format %wx%h "$work/thumb.png")" = 256x148 ] || {
    echo "  $(identify "$work/thumb.png")"
    return 1
  }
  dd if="$root/usr/share/sorvel/demo.sorvel" of="$work/frame83.sorvel" bs=5658 skip=83 count=1 \
    2>/dev/null
  "$root/usr/bin/sorvel-export" --png "$work/frame83" "$work/frame83.sorvel" || return 1
  convert "$work/frame83/frame-00000.png" -scale 256x256 "$work/want-thumb.png" || return 1
  pae=$(compare -metric PAE "$work/thumb.png" "$work/want-thumb.png" null: 2>&1 | cut -d' ' -f1)
  [ "${pae%.*}" -le 257 ] || { echo "  largest difference $pae of 65535"; return 1; }
}
check "... makes a 256 x 148 PNG of the frame at one third, as the exporter shows it" \
  thumbnail_matches
printf 'sorvel!' >"$work/seven.sorvel"
no_thumbnail() {
  ! thumbnail 128 "$work/seven.sorvel" "$work/seven.png" 2>"$work/seven.err" &&
    [ ! -e "$work/seven.png" ] && [ -s "$work/seven.err" ]
}
check "... and on a 7-byte file fails, says why and writes nothing" no_thumbnail

# type_of DATA_DIRS: what mimetype calls demo.sorvel with only those data dirs.
mkdir -p "$work/home"
type_of() {
  env HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$1" \
    mimetype -b "$work/demo.sorvel"
}
update-mime-database "$root/usr/share/mime" >/dev/null 2>&1
update-desktop-database "$root/usr/share/applications"
check "with the package's share/, demo.sorvel is application/x-sorvel" \
  test "$(type_of "$root/usr/share")" = application/x-sorvel
check "... and not with the system's alone" test "$(type_of /usr/share)" != application/x-sorvel
check "... and the desktop index offers the player for it" grep -qx \
  'application/x-sorvel=sorvel-player.desktop;' "$root/usr/share/applications/mimeinfo.cache"
check "... and the MIME database names its own icon, application-x-sorvel" grep -qx \
  'application/x-sorvel:application-x-sorvel' "$root/usr/share/mime/icons"
type_icons() { # the file type's icon in every size of the app's, each a PNG of its size
  hicolor=$root/usr/share/icons/hicolor
  [ -s "$hicolor/scalable/mimetypes/application-x-sorvel.svg" ] || return 1
  for size in 16 24 32 48 64 128 256; do
    got=$(identify -format '%m %wx%h' "$hicolor/${size}x$size/mimetypes/application-x-sorvel.png") &&
      [ "$got" = "PNG ${size}x$size" ] || { echo "  ${size}x$size: ${got:-missing}"; return 1; }
  done
}
check "... in hicolor/*/mimetypes at 16 to 256 pixels and scalable" type_icons

plain_install() {
  cmake --install "$BUILD" --prefix "$work/local" >/dev/null 2>&1 || return 1
  [ "$(type_of "$work/local/share")" = application/x-sorvel ] &&
    grep -qx 'application/x-sorvel=sorvel-player.desktop;' \
      "$work/local/share/applications/mimeinfo.cache"
}
check "make install without DESTDIR builds the MIME and desktop indexes" plain_install

harness_finish
