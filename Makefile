# Thin wrapper around CMake: `make`, `make test`, `make demo`, `make install`,
# `make deb` (the Debian package), `make test-deb` (the package checked),
# `make test-asan` (the suite under sanitizers), `make fuzz`, `make bench`.
BUILD ?= build
# The stripped release build that `make install` installs from.
RELEASE_BUILD ?= build-release
# Where `make deb` leaves k-rov_<version>_<arch>.deb.
DEB_DIR ?= build-deb
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= 2
# Seconds each fuzz target runs; FUZZ_TARGETS picks some (e.g. "tic_reader_fuzz").
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
PREFIX ?= /usr/local
DESTDIR ?=

# Debian packages as package:file (tools/need-packages installs the missing
# ones): what the build needs (python3 for the layer check), and what only
# some tests need.
BUILD_PACKAGES = cmake:cmake g++:g++ libgtest-dev:/usr/include/gtest/gtest.h python3:python3
TEST_PACKAGES = binkd:/usr/sbin/binkd crashmail:/usr/bin/crashmail
# clang with its libFuzzer and sanitizer runtimes, for the fuzz targets.
FUZZ_PACKAGES = clang-14:clang++-14 \
  libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
FUZZ_CXX ?= clang++-14

.PHONY: all build program test demo install deb test-deb clean test-asan fuzz bench

all: build

$(BUILD)/CMakeCache.txt:
	bash tools/need-packages $(BUILD_PACKAGES)
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# The program alone, without the tests: what the demo and install need.
program: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target k-rov

# The tests labelled perf (bounds on time at full size) run in `make bench`.
test: build
	bash tools/need-packages --optional $(TEST_PACKAGES)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -LE perf

demo: program
	bash demo/run.sh $(BUILD)/k-rov

# The program alone in a release build, installed by CMake's install rules
# under PREFIX (and DESTDIR), stripped: bin/k-rov, the manual page and
# share/doc/k-rov/examples. It needs cmake and g++ and installs no packages.
$(RELEASE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF

install: $(RELEASE_BUILD)/CMakeCache.txt
	cmake --build $(RELEASE_BUILD) -j$(JOBS) --target k-rov
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)" --strip

# The Debian package, built by dpkg-buildpackage in a copy of the tree;
# needs dpkg-dev and debhelper, installs no packages.
deb:
	bash tools/build-deb $(DEB_DIR) $(JOBS)

# The package built, passed by lintian, unpacked, and its k-rov run on a
# copy of the demo node (.ci/run installs what it needs).
test-deb: deb
	bash tests/package/check_deb.sh $(DEB_DIR)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DKROV_SANITIZE=ON

# Every sanitizer report, of the tests or of a k-rov they run, lands in
# $(ASAN_BUILD)/sanitizer/; any report there fails the target.
test-asan: $(ASAN_BUILD)/CMakeCache.txt
	bash tools/need-packages --optional $(TEST_PACKAGES)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	bash tests/sanitizers/run_suite.sh $(ASAN_BUILD) $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt:
	bash tools/need-packages $(FUZZ_PACKAGES)
	cmake -S . -B $(FUZZ_BUILD) -DKROV_FUZZ=ON -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The tests' bounds on time at full size (label perf), then every mode timed
# at two sizes, against the I/O floor (bench/RESULTS.md).
bench: build
	cd $(BUILD) && ctest --output-on-failure -L perf
	cmake --build $(BUILD) -j$(JOBS) --target io-floor
	bash bench/run.sh $(BUILD)/k-rov $(BUILD)/io-floor

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD) $(DEB_DIR)

# Crash safety: a -Scan -Toss run over CRASH_FILES received files, killed
# at CRASH_POINTS steps spread over the whole run and run again each time.
# `make test` runs the same test with a small node and 24 points.
CRASH_POINTS ?= 500
CRASH_FILES ?= 300
CRASH_TMPDIR ?= $(shell test -w /dev/shm && echo /dev/shm || echo /tmp)
.PHONY: crash-test
crash-test: build
	TMPDIR=$(CRASH_TMPDIR) CRASH_POINTS=$(CRASH_POINTS) CRASH_FILES=$(CRASH_FILES) \
	  CRASH_JOBS=$(JOBS) $(BUILD)/krov_tests --gtest_filter='CrashSafety.*'
	TMPDIR=$(CRASH_TMPDIR) FAULT_POINTS=all $(BUILD)/krov_tests --gtest_filter='Modes/FaultSweep.*'
