#!/bin/sh
# What survives a round trip: a stream exported in sync as blend pictures and a WAV file, that
# encoded again, and both exported in sync once more, as the player shows them. For the test
# stream (sorvel-demogen --test), the demo (a rendered scene through the encoder) and each of them
# after one round trip (the encoder's own stream, its first picture doubled and two silent frames
# at its end): whether the streams are the same bytes, the share of blend pixels that differ and
# whether the sound is the same. The figures of sorvel-export(1).
# Usage: bench/round_trip.sh ENCODE EXPORT DEMOGEN   (run by hand; prints one line per stream)
set -u
encode=$(realpath "$1") export_=$(realpath "$2") demogen=$(realpath "$3")
. "$(dirname "$0")/../support/harness.sh"
harness_start
cd "$work" || exit 1

# round FROM TO: FROM exported in sync and encoded again as TO.
round() {
  rm -rf pics && "$export_" --in-sync --blend --png pics --wav sound.wav "$1"
  "$encode" --quiet --wav sound.wav pics "$2"
}
"$demogen" --test test.sorvel
"$demogen" demo.sorvel
round test.sorvel test-encoded.sorvel
round demo.sorvel demo-encoded.sorvel
for kind in test demo test-encoded demo-encoded; do
  cp "$kind.sorvel" first.sorvel
  round first.sorvel again.sorvel
  "$export_" --in-sync --blend --raw-video first.rgb --raw-audio first.u8 first.sorvel
  "$export_" --in-sync --blend --raw-video again.rgb --raw-audio again.u8 again.sorvel
  same=no
  cmp -s first.sorvel again.sorvel && same=yes
  sound=differs
  cmp -s first.u8 again.u8 && sound=same
  # Pixels (3 bytes each) that differ, of all the pictures' pixels.
  share=$(cmp -l first.rgb again.rgb | awk -v total="$(wc -c <first.rgb)" '
    { pixel = int(($1 - 1) / 3); if (pixel != last) { n++; last = pixel } }
    END { printf "%d of %d (%.3f %%)", n, total / 3, 100 * n / (total / 3) }')
  echo "$kind stream, $(($(wc -c <first.sorvel) / 5658)) frames: same bytes: $same;" \
    "blend pixels that differ: $share; sound: $sound"
done
