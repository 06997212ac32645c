# Thin wrapper around CMake: `make`, `make test`, `make demo`.
BUILD ?= build
JOBS ?= 2

.PHONY: all build test demo clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	bash demo/run.sh $(BUILD)/k-rov

clean:
	rm -rf $(BUILD)

# Crash safety: a -Scan -Toss run over CRASH_FILES received files, killed
# at CRASH_POINTS steps spread over the whole run and run again each time.
# `make test` runs the same test with a small node and 40 points.
CRASH_POINTS ?= 500
CRASH_FILES ?= 300
CRASH_TMPDIR ?= $(shell test -w /dev/shm && echo /dev/shm || echo /tmp)
.PHONY: crash-test
crash-test: build
	TMPDIR=$(CRASH_TMPDIR) CRASH_POINTS=$(CRASH_POINTS) CRASH_FILES=$(CRASH_FILES) \
	  CRASH_JOBS=$(JOBS) $(BUILD)/krov_tests --gtest_filter='CrashSafety.*'
