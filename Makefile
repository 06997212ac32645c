# Thin wrapper around CMake: `make`, `make test`, `make demo`,
# `make test-asan` (the suite under sanitizers), `make fuzz`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= 2
# Seconds each fuzz target runs; FUZZ_TARGETS picks some (e.g. "tic_reader_fuzz").
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
FUZZ_CXX ?= $(shell command -v clang++-14 || command -v clang++)

.PHONY: all build test demo clean test-asan fuzz

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	bash demo/run.sh $(BUILD)/k-rov

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DKROV_SANITIZE=ON

# Every sanitizer report, of the tests or of a k-rov they run, lands in
# $(ASAN_BUILD)/sanitizer/; any report there fails the target.
test-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	bash tests/sanitizers/run_suite.sh $(ASAN_BUILD) $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -DKROV_FUZZ=ON -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
