# Front door: builds with CMake into build/, plays the demo, runs every test.
BUILD := build
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps test-deps demo test unit-asan bench windows install clean

all:
	@command -v cmake >/dev/null && command -v ninja >/dev/null || sh tools/install-deps.sh build
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

deps:
	sh tools/install-deps.sh build

test-deps:
	sh tools/install-deps.sh test

demo: deps all
	$(BUILD)/sorvel-demogen demo.sorvel
	$(BUILD)/sorvel-player demo.sorvel

# Every test: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (with the
# portable renderer, so both renderers are tested), then the unit and end-to-end tests.
test: test-deps all unit-asan
	cd $(BUILD) && ctest --output-on-failure --timeout 600

unit-asan:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON \
	  -DSORVEL_BENCH=OFF -DSORVEL_PLAYER=OFF -DSORVEL_RENDER_PORTABLE=ON
	cmake --build build-asan
	cd build-asan && ctest -L unit --output-on-failure

bench: all
	$(BUILD)/bench/sorvel-bench

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-windows
