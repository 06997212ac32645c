# Thin wrapper around CMake: `make`, `make test`, `make demo`, `make install`,
# `make bench`.
BUILD ?= build
JOBS ?= 2
PREFIX ?= /usr/local
DESTDIR ?=

# Debian packages as package:file (tools/need-packages installs the missing
# ones): what the build needs, and what only some tests need.
BUILD_PACKAGES = cmake:cmake g++:g++ libgtest-dev:/usr/include/gtest/gtest.h
TEST_PACKAGES = binkd:/usr/sbin/binkd

.PHONY: all build program test demo install bench clean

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

# Every mode timed at two sizes, against the I/O floor (bench/RESULTS.md).
bench: program
	cmake --build $(BUILD) -j$(JOBS) --target io-floor
	bash bench/run.sh $(BUILD)/k-rov $(BUILD)/io-floor

clean:
	rm -rf $(BUILD)
