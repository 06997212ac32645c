# Thin wrapper around CMake: `make`, `make test`, `make demo`.
BUILD ?= build
JOBS ?= 2

.PHONY: all build test demo bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	bash demo/run.sh $(BUILD)/k-rov

bench: build
	cmake --build $(BUILD) --target io-floor
	bash bench/run.sh $(BUILD)/k-rov $(BUILD)/io-floor

clean:
	rm -rf $(BUILD)
