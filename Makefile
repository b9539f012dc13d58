# Kestrova: `make run` starts the program, `make test` runs every suite. Each target installs what it needs first.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: all deps ui core build run test test-core test-fuzz bench clean

all: build

deps:
	scripts/install-deps

ui: deps
	cd ui && npm run build

core: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The front end first: the program embeds ui/dist.
build: ui
	$(MAKE) core

run: build
	$(BUILD)/kestrova

test: build
	$(MAKE) test-core test-fuzz

test-core:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# libFuzzer needs clang; the fuzz targets get a build of their own. Each of the nine runs FUZZ_SECONDS, two at
# a time: about two and a half minutes at the default 30.
test-fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
	    -DKESTROVA_FUZZ_ONLY=ON -DKESTROVA_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j 2

bench: build
	$(BUILD)/bench/kestrova_bench
	bench/overlay-latency/run $(BUILD)
	bench/config-save/run $(BUILD)
	bench/settings-typing/run $(BUILD)/kestrova

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) ui/dist
