# Set-up and build commands; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build deps data run test bench clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

data: build
	@./scripts/prepare-data $(BUILD)

run: deps build data
	$(BUILD)/quoril

test: deps build data
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: deps build data
	@./scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD)
