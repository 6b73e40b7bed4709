# The project's commands. Build trees live under build/.
JOBS ?= $(shell nproc)
BUILD := build/main
RELEASE := build/release
STRESS := build/stress
BENCH := build/bench
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_WORKERS ?= 1
FUZZ_HARNESSES ?=
CMAKE_GEN := -G Ninja

# A test that hangs fails after two minutes (the game's play test has a limit of its own).


CTEST_GUARD := --timeout 120

.PHONY: all deps build release run test test-main test-stress tsan bench fuzz install clean oom-sweep

all: build

deps:
	@scripts/install-deps

# The tested build: RelWithDebInfo with the undefined-behaviour sanitizer; warnings in the
# runtime, the game and the tests are errors.
build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_UBSAN=ON -DTOLVO_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

release: deps
	@cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: release
	@scripts/run-main $(RELEASE)

test: build test-main test-stress

test-main: build
	@cd $(BUILD) && $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) $(CTEST_GUARD)

# Everything again with a collection before every record allocation, so that a record or
# closure the runtime holds only in its own memory shows up as a failure. Live windows are left
# out: at that pace a real window only times out.
LIVE_WINDOW_TESTS := Display\.|^RavolinWindow\.|^RavolinPlay\.
test-stress: deps test-main
	@cmake -S . -B $(STRESS) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_GC_STRESS=ON >/dev/null
	@cmake --build $(STRESS) -j $(JOBS)
	@cd $(STRESS) && $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) --timeout 300 -E '$(LIVE_WINDOW_TESTS)'

# The threaded code under ThreadSanitizer: timers, the canvas coalescer, the GUI loop's posted
# tasks, background dialogs, the sound mixer and device, HTTP, child processes and the helpers
# that ready a large build's pages. Not part of
# make test (a build of its own); run it after changing any of them. It uses g++ 12's
# ThreadSanitizer; only the main thread is registered with the collector.
TSAN := build/tsan
TSAN_TARGETS := tolvo_gui_tests tolvo_klang_tests tolvo_net_tests tolvo_os_tests tolvo_core_tests
TSAN_TESTS := ^(GuiTimer|GuiLoop|GuiCanvas|GuiDialog|GuiFileDialog|GuiPicker|Klang[A-Za-z]*|Netz|Prozess[A-Za-z]*)\.|^Records\.PagesReadied
# Left out: tests that count threads, time ticks or cap the address space, all of which the
# checker itself changes (its own thread, its slowdown, its shadow memory).
TSAN_SKIP := ^(GuiTimer\.FiveThousandTimersShareOneThread|GuiTimer\.TicksFireInDeadlineOrderNeverEarly|Netz\.AnEndlessBodyIsRefusedNearTheBound)$$
tsan: deps
	@cmake -S . -B $(TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TARGETS)
	@cd $(TSAN) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) $(CTEST_GUARD) -R '$(TSAN_TESTS)' -E '$(TSAN_SKIP)'

# The failed-allocation table of make test, and every collector failure also as a lasting one.
oom-sweep: build
	@cd $(BUILD) && TOLVO_TEST_OOM_SWEEP=1 $(CURDIR)/scripts/with-test-env tests/tolvo_oom_tests

bench: deps
	@cmake -S . -B $(BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTOLVO_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BENCH) -j $(JOBS)
	@scripts/run-bench $(BENCH)

# Every harness under libFuzzer with address and undefined-behaviour sanitizers, FUZZ_SECONDS
# each, FUZZ_JOBS at a time (FUZZ_HARNESSES names a few; all by default), each harness as
# FUZZ_WORKERS processes sharing its corpus.
fuzz: deps
	@cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@FUZZ_WORKERS=$(FUZZ_WORKERS) scripts/run-fuzz $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_HARNESSES)

install: release
	@cmake --install $(RELEASE)

clean:
	rm -rf build
