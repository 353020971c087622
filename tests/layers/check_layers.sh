#!/bin/sh
# The layers check (cmake/check_layers.cmake) on a small fake tree: a test program and a benchmark,
# each on support's library, which is on format's; a benchmark script that sources support's
# harness; the rooms os/ <- format/ <- encoder/ <- media/ <- toolkit/, a toolkit program on the
# generated version header of the top folder, and a top-folder library of screen/ sources that the
# test program links. That tree passes; each case adds one fault to it, which must fail the check
# and be named.
# Usage: check_layers.sh CMAKE CHECK_LAYERS
set -u
cmake=$1 check=$2
. "$(dirname "$0")/../../support/harness.sh"
harness_start
cd "$work" || exit 1

# put CASE FILE TEXT: a file of the case's tree (the text a line, added to what is there).
put() {
  mkdir -p "$(dirname "$1/$2")"
  printf '%s\n' "$3" >>"$1/$2"
}

# start CASE: the tree that passes, in CASE/, and its facts in CASE.graph.
start() {
  put "$1" tests/test_a.cpp '#include "support/fixture.h"'
  put "$1" support/fixture.h '#include "format/stream.h"'
  put "$1" bench/landscape.h '#pragma once'
  put "$1" bench/measure.sh '# Uses the harness that the tests/ scripts use too.'
  put "$1" bench/measure.sh '. "$(dirname "$0")/../support/harness.sh"'
  put "$1" os/process.cpp '#include "process.h"'
  put "$1" os/process.h '#pragma once'
  put "$1" format/stream.cpp '#include "stream.h"'
  put "$1" format/stream.h '#include "os/process.h"'
  put "$1" media/read.cpp '#include "media/read.h"'
  put "$1" media/read.h '#include "encoder/encode.h"'
  put "$1" media/read.h '#include "format/stream.h"'
  put "$1" toolkit/encode.cpp '#include "toolkit/program.h"'
  put "$1" toolkit/encode.cpp '#include "media/read.h"'
  put "$1" toolkit/program.h '#include "sorvel_version.h"'
  put "$1" toolkit/program.h '#include "os/process.h"'
  cat >"$1.graph" <<EOF
target test-a tests
source test-a tests/test_a.cpp
link test-a support-lib
target support-lib support
source support-lib support/fixture.h
link support-lib format-lib
target format-lib format
source format-lib format/stream.cpp
link format-lib os-lib
target os-lib os
source os-lib os/process.cpp
target encoder-lib encoder
link encoder-lib format-lib
target media-lib media
source media-lib media/read.cpp
link media-lib encoder-lib
link media-lib os-lib
target program-lib toolkit
link program-lib encoder-lib
link program-lib sorvel_version
target toolkit-encode toolkit
source toolkit-encode toolkit/encode.cpp
source toolkit-encode build/generated/sorvel_version.h
link toolkit-encode program-lib
link toolkit-encode media-lib
target sorvel_version 
target sorvel_modules 
source sorvel_modules screen/draw.cpp
link test-a sorvel_modules
target bench-a bench
link bench-a support-lib
target bench-lib bench
file bench/measure.sh
EOF
}

# check CASE [WANT...]: passes without a WANT; otherwise fails, naming each WANT.
check() {
  c=$1
  shift
  "$cmake" -DROOT="$work/$c" -DGRAPH="$work/$c.graph" -P "$check" >"$c.out" 2>&1 </dev/null
  status=$?
  if [ $# -eq 0 ]; then
    if [ "$status" -eq 0 ]; then harness_ok "$c: passes"; else
      harness_fail "$c: failed"
      cat "$c.out"
    fi
    return
  fi
  [ "$status" -ne 0 ] || { harness_fail "$c: passed"; return; }
  for want in "$@"; do
    grep -qF -- "$want" "$c.out" || { harness_fail "$c: '$want' not named"; cat "$c.out"; return; }
  done
  harness_ok "$c: $*"
}

start clean
check clean

start link
echo "link test-a bench-lib" >>link.graph
check link "test-a in tests/ links bench-lib from bench/"

start through
echo "link support-lib bench-lib" >>through.graph
check through "test-a in tests/ links bench-lib from bench/" \
  "support-lib in support/ links bench-lib from bench/"

start source
echo "source bench-a tests/e2e/marker_sound.cpp" >>source.graph
check source "bench-a in bench/ compiles tests/e2e/marker_sound.cpp"

start linked-source
echo "source format-lib bench/landscape.cpp" >>linked-source.graph
check linked-source "test-a in tests/ links format-lib, which compiles bench/landscape.cpp"

start include
put include tests/test_a.cpp '#include "bench/landscape.h"'
check include "tests/test_a.cpp includes bench/landscape.h"

start header
put header tests/test_a.cpp '#include "helper.h"'
put header tests/helper.h '#include "../bench/landscape.h"'
check header "tests/helper.h includes bench/landscape.h"

start script
put script bench/measure.sh '. "$(dirname "$0")/../tests/e2e/harness.sh"'
check script "bench/measure.sh names tests/: . \"\$(dirname \"\$0\")/../tests/e2e/harness.sh\""

start build-path
put build-path tests/run.sh 'x=1; "$BUILD/bench/sorvel-bench"'
echo "file tests/run.sh" >>build-path.graph
check build-path "tests/run.sh names bench/"

start os-include
put os-include os/process.cpp '#include "format/stream.h"'
check os-include "os-lib in os/: os/process.cpp includes format/stream.h"

start unbuilt
put unbuilt os/process_win32.cpp '#include "toolkit/program.h"'
check unbuilt "os/process_win32.cpp includes toolkit/program.h"

start format-media
echo "link format-lib media-lib" >>format-media.graph
check format-media "format-lib in format/ links media-lib from media/" \
  "encoder-lib in encoder/ links media-lib from media/"

start format-toolkit
echo "link format-lib program-lib" >>format-toolkit.graph
check format-toolkit "format-lib in format/ links program-lib from toolkit/" \
  "media-lib in media/ links program-lib from toolkit/"

start encoder-media
echo "link encoder-lib media-lib" >>encoder-media.graph
check encoder-media "encoder-lib in encoder/ links media-lib from media/"

start media-header
put media-header media/read.h '#include "../toolkit/program.h"'
check media-header "media-lib in media/: media/read.h includes toolkit/program.h"

start toolkit-screen
echo "link program-lib sorvel_modules" >>toolkit-screen.graph
check toolkit-screen "program-lib in toolkit/ links sorvel_modules, which compiles screen/draw.cpp" \
  "toolkit-encode in toolkit/ links sorvel_modules, which compiles screen/draw.cpp"

harness_finish
