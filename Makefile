# The project's commands. Build trees live under build/.
JOBS ?= $(shell nproc)
BUILD := build/main
RELEASE := build/release
STRESS := build/stress
BENCH := build/bench
CMAKE_GEN := -G Ninja

# A test that hangs fails after two minutes; a failed test is run once more, since the window
# tests share one X server and a rare lost event must not sink a whole run.
CTEST_GUARD := --timeout 120 --repeat until-pass:2

.PHONY: all deps build release run test test-main test-stress bench install clean

all: build

deps:
	@scripts/install-deps

# The tested build: RelWithDebInfo with the undefined-behaviour sanitizer.
build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_UBSAN=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

release: deps
	@cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: release
	@scripts/run-main $(RELEASE)

test: build test-main test-stress

test-main: build
	@cd $(BUILD) && $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) $(CTEST_GUARD)

# The core, its collections, numbers and texts again, with a collection before every record
# allocation, so that a record the runtime holds only in its own memory shows up as a failure.
test-stress: deps test-main
	@cmake -S . -B $(STRESS) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_CORE_ONLY=ON -DTOLVO_GC_STRESS=ON >/dev/null
	@cmake --build $(STRESS) -j $(JOBS)
	@cd $(STRESS) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTOLVO_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BENCH) -j $(JOBS)
	@scripts/run-bench $(BENCH)

install: release
	@cmake --install $(RELEASE)

clean:
	rm -rf build
