# Front door: builds with CMake into build/, plays the demo, runs every test. Each tree is a
# configure preset of CMakePresets.json (default, asan, soak, windows, emscripten, fuzz). Only
# make deps installs packages (make demo and make test call it); the other targets say what is
# missing and what to run.
BUILD := build
DEPS ?= test
# Fails with the packages that a target needs and has not, and the command that installs them.
need = sh scripts/install-deps.sh --check $(1)

.PHONY: all deps demo check lint test unit-asan soak portable bench windows package web install clean

all:
	@$(call need,build)
	cmake --preset default
	cmake --build --preset default

# The Debian packages of a set (DEPS: build, web, windows, test or fuzz; test holds them all but
# fuzz), and for test the npm packages of the browser tests.
deps:
	sh scripts/install-deps.sh $(DEPS)

demo:
	$(MAKE) deps DEPS=build
	$(MAKE) all
	$(BUILD)/sorvel-demogen demo.sorvel
	$(BUILD)/sorvel-player demo.sorvel

# The developer's loop: build the default tree and run its unit tests (no window, no sound server).
check: all
	ctest --preset unit

# clang-tidy over build/'s compilation database (and the Windows and web platform files through
# build-windows/'s and build-emscripten/'s, where configured), clang-format in check mode: quiet,
# or it fails.
lint: all
	sh scripts/lint.sh $(BUILD) 2

# Every test: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (with the
# portable renderer, so both renderers are tested), the sound soak, then the unit and end-to-end
# tests, the packages' checks and the web player's among them. The linters run once the Windows
# and web trees are configured, so that their platform files are linted too.
test:
	$(MAKE) deps DEPS=test
	$(MAKE) unit-asan windows web lint soak package portable
	ctest --preset all

unit-asan:
	@$(call need,build)
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The build for systems other than Linux, tried on Linux: no Xlib, no wayland-client (SDL paints
# every window) and the portable POSIX calls where Linux has its own; its unit tests, and the
# toolkit end to end (standard input handed to ffmpeg as a named copy, not /dev/fd/N).
portable:
	@$(call need,build)
	cmake --preset portable
	cmake --build --preset portable
	ctest --preset portable
	ctest --test-dir build-portable -R '^toolkit-(e2e|options)$$' --output-on-failure

# Soak: the player built with AddressSanitizer plays 100,000 frames through the disk sound driver
# (about two and a half minutes of playing) with its resident memory watched.
soak:
	@$(call need,test)
	cmake --preset soak
	cmake --build --preset soak
	ctest --preset soak

# The Windows programs, cross-built with mingw-w64: build-windows/sorvel-player.exe,
# sorvel-encode.exe, sorvel-export.exe and sorvel-demogen.exe, plus the unit tests and helpers
# that the Wine tests run, and the demo stream for its packages (made by the host's
# sorvel-demogen). libpng and libsoxr are built from Debian's source packages on the first build
# (build-windows/third_party, kept for later builds).
windows:
	@$(call need,windows)
	cmake --preset default
	cmake --build --preset default --target sorvel-demogen
	cmake --preset windows
	cmake --build --preset windows

# The Debian package build/sorvel_VERSION_ARCH.deb and the Windows zip
# build-windows/sorvel-VERSION-windows-x86_64.zip, with CPack (dpkg-shlibdeps works out the
# package's dependencies), and the Windows installer beside the zip (.msi, made by wixl).
package: all windows
	@$(call need,test)
	cmake --build $(BUILD) --target package
	cmake --build build-windows --target package sorvel-msi

# The player as a web page, built with emscripten in build-emscripten/: build-web/ gets the static
# files only (index.html, the page's scripts, sorvel-player.js and .wasm, demo.sorvel), for any
# static web server; the portable encoder is compiled there too, so that it stays portable. emcc
# runs its optimiser under the machine's Node.js, which finds Debian's JavaScript modules only
# through NODE_PATH.
web:
	@$(call need,web)
	cmake --preset default
	cmake --build --preset default --target sorvel-demogen
	rm -rf build-web
	NODE_PATH=/usr/share/nodejs emcmake cmake --preset emscripten
	cmake --build --preset emscripten --target sorvel-player sorvel-web-page sorvel_encoder
	$(BUILD)/sorvel-demogen build-web/demo.sorvel

# The web player as a visitor's machine bears it: transfer, load to first picture, the whole
# browser's CPU while playing (headless Chromium), pace and sound lag in Chromium and Firefox, and
# Lighthouse 12 (pinned in support/package-lock.json). A benchmark: it prints, it never fails.
.PHONY: bench-web
bench-web: web
	@[ -d support/node_modules ] || { echo "The browser driver is missing; run: make deps"; exit 1; }
	node bench/web_measure.js build-web

bench: all
	$(BUILD)/bench/sorvel-bench

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-windows build-soak build-emscripten build-web build-fuzz \
	  build-portable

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
# from Debian data packages, ffmpeg's test pattern and our own gradients; apt-get update first):
# a row per clip and a summary of the tuning and the validation half, measured in the same run
# for the starting point's picture encoder and this one and compared by bench/corpus_gate.sh
# (bench/corpus_run.sh); then five timed runs of sorvel-encode on the photograph clips joined
# (30 s), ffmpeg's decoding included. Figures in docs/toolkit.md.
.PHONY: bench-corpus
bench-corpus: all
	sh bench/corpus.sh $(BUILD)/corpus
	sh bench/corpus_run.sh $(BUILD) || echo "bench-corpus: the gate above missed"
	sh bench/encode_runs.sh $(BUILD)/sorvel-encode $(BUILD)/corpus/photo30.mkv 5

# The encoder's whole-process speed under Wine against the Linux build, on the same pictures and
# WAV file (5 runs of each).
.PHONY: bench-encode-wine
bench-encode-wine: all windows
	sh bench/encode_speed_wine.sh $(BUILD)/sorvel-encode build-windows/sorvel-encode.exe 5

# Fuzzers for the WAV, PNG and stream readers: clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, run one after another for FUZZ_SECONDS each at low priority, from
# the seeds in tests/fuzz/TARGET. New inputs go to build-fuzz/corpus/TARGET and crashes to
# build-fuzz/crashes/; a crash, once mended, is kept in tests/fuzz/TARGET, where ctest replays it.
FUZZ_SECONDS := 600
.PHONY: fuzz
fuzz:
	@$(call need,fuzz)
	cmake --preset fuzz
	cmake --build --preset fuzz -j2 --target sorvel-fuzz-wav sorvel-fuzz-png sorvel-fuzz-stream
	mkdir -p build-fuzz/crashes
	for t in wav png stream; do \
	  mkdir -p build-fuzz/corpus/$$t && \
	  nice -n 10 build-fuzz/tests/fuzz/sorvel-fuzz-$$t -max_total_time=$(FUZZ_SECONDS) \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/$$t- \
	    build-fuzz/corpus/$$t tests/fuzz/$$t || exit 1; \
	done
