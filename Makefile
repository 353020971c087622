# Front door: builds with CMake into build/, plays the demo, runs every test.
BUILD := build
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps test-deps demo test unit-asan soak bench windows package web install clean

all: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

deps:
	sh scripts/install-deps.sh build

test-deps:
	sh scripts/install-deps.sh test

demo: all
	$(BUILD)/sorvel-demogen demo.sorvel
	$(BUILD)/sorvel-player demo.sorvel

# Every test: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (with the
# portable renderer, so both renderers are tested), the sound soak, then the unit and end-to-end
# tests, the packages' checks and the web player's among them.
test: test-deps all unit-asan windows web soak package
	cd $(BUILD) && ctest --output-on-failure --timeout 600

unit-asan:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON \
	  -DSORVEL_BENCH=OFF -DSORVEL_PLAYER=OFF -DSORVEL_RENDER_PORTABLE=ON
	cmake --build build-asan
	cd build-asan && ctest -L unit --output-on-failure

# Soak: the player built with AddressSanitizer plays 100,000 frames through the disk sound driver
# (about two and a half minutes of playing) with its resident memory watched.
soak:
	cmake -S . -B build-soak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_SANITIZE=ON \
	  -DSORVEL_BENCH=OFF
	cmake --build build-soak
	cd build-soak && ctest -L soak --output-on-failure

# The Windows program, cross-built with mingw-w64: build-windows/sorvel-player.exe, plus the unit
# tests and helpers that the Wine tests run, and the demo stream for its packages (made by the
# host's sorvel-demogen).
windows:
	@command -v x86_64-w64-mingw32-g++-posix >/dev/null || sh scripts/install-deps.sh test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target sorvel-demogen
	cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DSORVEL_BENCH=OFF
	cmake --build build-windows

# The Debian package build/sorvel_VERSION_ARCH.deb and the Windows zip
# build-windows/sorvel-VERSION-windows-x86_64.zip, with CPack (dpkg-shlibdeps works out the
# package's dependencies), and the Windows installer beside the zip (.msi, made by wixl).
package: test-deps all windows
	cmake --build $(BUILD) --target package
	cmake --build build-windows --target package sorvel-msi

# The player as a web page, built with emscripten in build-emscripten/: build-web/ gets the static
# files only (index.html, the page's scripts, sorvel-player.js and .wasm, demo.sorvel), for any
# static web server; the portable encoder is compiled there too, so that it stays portable. emcc
# runs its optimiser under the machine's Node.js, which finds Debian's JavaScript modules only
# through NODE_PATH.
web:
	sh scripts/install-deps.sh web
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target sorvel-demogen
	rm -rf build-web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-emscripten -G Ninja \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DSORVEL_TESTS=OFF -DSORVEL_BENCH=OFF \
	  -DSORVEL_WEB_DIR=$(CURDIR)/build-web
	NODE_PATH=/usr/share/nodejs cmake --build build-emscripten --target sorvel-player sorvel-web-page \
	  sorvel_encoder
	$(BUILD)/sorvel-demogen build-web/demo.sorvel

# The web player in headless Chromium: load to first picture, CPU playing against idle, transfer.
.PHONY: bench-web
bench-web: web
	@[ -d support/node_modules ] || sh scripts/install-deps.sh test
	node bench/web_measure.js build-web

bench: all
	$(BUILD)/bench/sorvel-bench

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-windows build-soak build-emscripten build-web build-fuzz

# The picture encoder's quality table (PSNR, flicker, background switches and stripes against the
# reference encoders) and its speed: per frame, and the whole encoding process on one core.
.PHONY: bench-encode
bench-encode: all
	$(BUILD)/sorvel-demogen --test $(BUILD)/test.sorvel
	$(BUILD)/bench/sorvel-encode-quality --frames 50 $(BUILD)/test.sorvel
	$(BUILD)/bench/sorvel-bench-encode
	sh bench/encode_speed.sh $(BUILD)/sorvel-encode

# The picture encoder on a corpus of photographs, faces, cartoons, text, dark, saturated, textured,
# fast, still and fading clips and moving gradients (bench/corpus.sh builds it in build/corpus
# from Debian data packages and ffmpeg's sources; apt-get update first): a row per clip and a
# summary of the tuning and the validation half; then five timed runs of sorvel-encode on the
# photograph clips joined (30 s), ffmpeg's decoding included. Figures in docs/toolkit.md.
.PHONY: bench-corpus
bench-corpus: all
	sh bench/corpus.sh $(BUILD)/corpus
	$(BUILD)/bench/sorvel-encode-quality --corpus $(BUILD)/corpus/corpus.list
	sh bench/encode_runs.sh $(BUILD)/sorvel-encode $(BUILD)/corpus/photo30.mkv 5

# Fuzzers for the WAV, PNG and stream readers: clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, run one after another for FUZZ_SECONDS each at low priority, from
# the seeds in tests/fuzz/TARGET. New inputs go to build-fuzz/corpus/TARGET and crashes to
# build-fuzz/crashes/; a crash, once mended, is kept in tests/fuzz/TARGET, where ctest replays it.
FUZZ_SECONDS := 600
.PHONY: fuzz
fuzz:
	sh scripts/install-deps.sh fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DSORVEL_SANITIZE=ON -DSORVEL_FUZZ=ON -DSORVEL_BENCH=OFF \
	  -DSORVEL_PLAYER=OFF
	cmake --build build-fuzz -j2 --target sorvel-fuzz-wav sorvel-fuzz-png sorvel-fuzz-stream
	mkdir -p build-fuzz/crashes
	for t in wav png stream; do \
	  mkdir -p build-fuzz/corpus/$$t && \
	  nice -n 10 build-fuzz/tests/fuzz/sorvel-fuzz-$$t -max_total_time=$(FUZZ_SECONDS) \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/$$t- \
	    build-fuzz/corpus/$$t tests/fuzz/$$t || exit 1; \
	done
