#!/bin/sh
# The picture encoder on the corpus against its starting point, in one run: builds
# sorvel-encode-quality once more in a temporary tree, this commit's files with the starting
# point's picture encoder (encoder/picture_encode.cpp at START, default ce062d9, given this
# tree's interface by bench/corpus_start_shim.inc where it keeps a static state), measures the
# corpus (bench/corpus.sh's list) with both, and compares them with bench/corpus_gate.sh. The
# tables go to OUT/start.txt and OUT/now.txt, the comparison to standard output.
# Usage: corpus_run.sh BUILD-DIR [START]   (run from the source tree; the corpus in BUILD/corpus)
set -eu
build=$1
start=${2:-ce062d9}
list=$build/corpus/corpus.list
[ -s "$list" ] || { echo "corpus_run.sh: no $list (bench/corpus.sh makes it)" >&2; exit 2; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
git archive HEAD | tar -x -C "$tree"
git show "$start:encoder/picture_encode.cpp" >"$tree/encoder/picture_encode.cpp"
# A starting point with its own static state is given this tree's interface over it.
if ! git show "$start:encoder/picture_encode.h" | grep -q picture_encode_state; then
  cat bench/corpus_start_shim.inc >>"$tree/encoder/picture_encode.cpp"
fi
(cd "$tree" && cmake --preset default >/dev/null &&
  cmake --build --preset default --target sorvel-encode-quality >/dev/null) ||
  { echo "corpus_run.sh: the starting point's build failed" >&2; exit 2; }
out=$build/corpus
"$tree/build/bench/sorvel-encode-quality" --corpus "$list" >"$out/start.txt"
"$build/bench/sorvel-encode-quality" --corpus "$list" >"$out/now.txt"
echo "starting point: the picture encoder of $start; now: $(git rev-parse --short HEAD) and the build in $build"
sh bench/corpus_gate.sh "$out/start.txt" "$out/now.txt"
