# Thin wrapper around CMake: `make`, `make test`, `make demo`, `make install`.
BUILD ?= build
JOBS ?= 2
PREFIX ?= /usr/local
DESTDIR ?=

# Debian packages as package:file (tools/need-packages installs the missing
# ones): what the build needs, and what only some tests need.
BUILD_PACKAGES = cmake:cmake g++:g++ libgtest-dev:/usr/include/gtest/gtest.h
TEST_PACKAGES = binkd:/usr/sbin/binkd

.PHONY: all build program test demo install clean

all: build

$(BUILD)/CMakeCache.txt:
	bash tools/need-packages $(BUILD_PACKAGES)
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# The program alone, without the tests: what the demo and install need.
program: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target k-rov

test: build
	bash tools/need-packages --optional $(TEST_PACKAGES)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: program
	bash demo/run.sh $(BUILD)/k-rov

install: program
	install -D -m 755 $(BUILD)/k-rov $(DESTDIR)$(PREFIX)/bin/k-rov
	install -D -m 644 doc/k-rov.1 $(DESTDIR)$(PREFIX)/share/man/man1/k-rov.1

clean:
	rm -rf $(BUILD)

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
