# The project's commands. Build trees live under build/.
JOBS ?= $(shell nproc)
BUILD := build/main
RELEASE := build/release
ASAN := build/asan
BENCH := build/bench
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_WORKERS ?= 1
FUZZ_HARNESSES ?=
CMAKE_GEN := -G Ninja

# A test that hangs fails after two minutes (the game's play test has a limit of its own).
CTEST_GUARD := --timeout 120

# Each target installs the package groups it needs (scripts/install-deps --dry-run GROUP lists
# one): building and running need build and run; the tests, the fuzzer and the benchmarks add
# their own.
DEPS_RUN := build run
DEPS_TEST := $(DEPS_RUN) test

.PHONY: all deps build release run test test-main test-stress test-asan tsan bench fuzz install clean oom-sweep

# The test runs share a tree and the machine's cores: one after another.
.NOTPARALLEL:

all: build

deps:
	@scripts/install-deps

# The tested build: RelWithDebInfo with the undefined-behaviour sanitizer; warnings in the
# runtime, the game and the tests are errors. The tests themselves compile at -Og.
build:
	@scripts/install-deps $(DEPS_TEST)
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_UBSAN=ON -DTOLVO_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

release:
	@scripts/install-deps $(DEPS_RUN)
	@cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: release
	@scripts/run-main $(RELEASE)

test: build test-main test-stress test-asan

test-main: build
	@cd $(BUILD) && $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) $(CTEST_GUARD)

# The same tree again with a collection before every record allocation (TOLVO_GC_STRESS=1), so
# that a record or closure the runtime holds only in its own memory shows up as a failure. Live
# windows are left out: at that pace a real window only times out.
LIVE_WINDOW_TESTS := Display\.|^RavolinWindow\.|^RavolinPlay\.
test-stress: build
	@cd $(BUILD) && TOLVO_GC_STRESS=1 $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) --timeout 300 -E '$(LIVE_WINDOW_TESTS)'

# The runtime, the unit tests and the end-to-end programs under AddressSanitizer and its leak
# checker, in a small tree of its own (-O1, line tables only): a destructor that a raising
# closure's jump skipped shows as a leak. The collector scans stacks, so locals stay on the real
# stack; the runtime expects null from an allocation too large (ASan would stop instead).
ASAN_TARGETS := tolvo_core_tests tolvo_data_tests tolvo_game_tests tolvo_gamerun_tests \
  tolvo_gui_tests tolvo_klang_tests tolvo_media_tests tolvo_net_tests tolvo_num_tests \
  tolvo_oom_tests tolvo_os_tests tolvo_program_side_tests tolvo_text_tests tolvo_zeit_tests
ASAN_OPTIONS := detect_leaks=1:detect_stack_use_after_return=0:allocator_may_return_null=1
# Left out besides the live windows and the checks of the tree itself: tests that cap the address
# space, which the checker's shadow memory changes; the failed-allocation tests, which replace
# operator new and whose failure paths still leak (the sound loader's file and decoder, libzip's,
# GMP's and the TLS library's blocks when an allocation fails midway); nests of 10,000 levels,
# beyond the stack with the checker's larger frames; and a deadline of 16 ms. scripts/lsan.supp
# names the leaks left out.
ASAN_SKIP := $(LIVE_WINDOW_TESTS)|^(exports|format|startup|install|deps)$$|^fuzz\.|_NOT_BUILT$$
ASAN_SKIP := $(ASAN_SKIP)|^Heap\.(AMillionRowTableIsBuiltAndReadBack|MixedRecordsAroundTheRunBoundsKeepFewMappings|AProgramKeepingTextsAndListsInTurnGetsNoNullHandle)$$
ASAN_SKIP := $(ASAN_SKIP)|^AllocFailure\.|^OomThreads\.
ASAN_SKIP := $(ASAN_SKIP)|^(KlangMalloc|ProzessAlloc|GuiTextAlloc)\.
ASAN_SKIP := $(ASAN_SKIP)|^Netz\.AnEndlessBodyIsRefusedNearTheBound$$
ASAN_SKIP := $(ASAN_SKIP)|^JsonRead\.(Messages|DepthLimitIsTenThousand|DeepNestAroundALargeValue)$$
ASAN_SKIP := $(ASAN_SKIP)|^GuiCanvas\.OneFlushSixteenMillisecondsAfterTheFirstMark$$
test-asan:
	@scripts/install-deps $(DEPS_TEST)
	@cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_ASAN=ON \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
	@cmake --build $(ASAN) -j $(JOBS) --target $(ASAN_TARGETS)
	@cd $(ASAN) && ASAN_OPTIONS=$(ASAN_OPTIONS) LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) --timeout 300 -E '$(ASAN_SKIP)'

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
tsan:
	@scripts/install-deps $(DEPS_TEST)
	@cmake -S . -B $(TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TARGETS)
	@cd $(TSAN) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  $(CURDIR)/scripts/with-test-env ctest --output-on-failure -j $(JOBS) $(CTEST_GUARD) -R '$(TSAN_TESTS)' -E '$(TSAN_SKIP)'

# The failed-allocation table of make test, and every collector failure also as a lasting one.
oom-sweep: build
	@cd $(BUILD) && TOLVO_TEST_OOM_SWEEP=1 $(CURDIR)/scripts/with-test-env tests/tolvo_oom_tests

bench:
	@scripts/install-deps $(DEPS_RUN) bench
	@cmake -S . -B $(BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTOLVO_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BENCH) -j $(JOBS)
	@scripts/run-bench $(BENCH)

# Every harness under libFuzzer with address and undefined-behaviour sanitizers, FUZZ_SECONDS
# each, FUZZ_JOBS at a time (FUZZ_HARNESSES names a few; all by default), each harness as
# FUZZ_WORKERS processes sharing its corpus.
fuzz:
	@scripts/install-deps $(DEPS_RUN) fuzz
	@cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@FUZZ_WORKERS=$(FUZZ_WORKERS) scripts/run-fuzz $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_HARNESSES)

install: release
	@cmake --install $(RELEASE)

clean:
	rm -rf build
