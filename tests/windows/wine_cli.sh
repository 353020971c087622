#!/bin/sh
# The command-line table on the Windows player under Wine; the C runtime writes CRLF, so the
# output is compared with carriage returns removed. Standard output is a file, so the player would
# also show its lines in a message box and wait: the table runs on a wineserver without a display,
# where no box can be shown (Wine keeps a display for a wineserver's life).
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start sound
wineserver -k
wineserver -w
unset DISPLAY
STRIP_CR=1 sh "$CLI_TABLE" "$WINBUILD/sorvel-player.exe" wine
