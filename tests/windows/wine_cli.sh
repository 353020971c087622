#!/bin/sh
# The command-line table on the Windows player under Wine; the C runtime writes CRLF, so the
# output is compared with carriage returns removed.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start sound
STRIP_CR=1 sh "$CLI_TABLE" "$WINBUILD/sorvel-player.exe" wine
