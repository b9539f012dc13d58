# Kestrova: `make run` starts the program, `make test` runs every suite. Each target installs what it needs first.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 30

# The front end runs on the Node that scripts/install-deps chose (a project-local one when the system's is too old).
UI_NPM := scripts/ui-npm

# Everything the pages are built from; a build with none of it changed leaves ui/dist as it is.
UI_INPUTS := $(shell find ui -path ui/node_modules -prune -o -path ui/dist -prune -o -path ui/test-results -prune \
               -o -path ui/playwright-report -prune -o -path ui/.node -prune -o -type f -print) \
             $(wildcard ui/node_modules/.kestrova-lock)

.PHONY: all deps ui core program build run test test-core test-fuzz bench clean

all: build

deps:
	scripts/install-deps

# vite writes index.html last and empties dist/ first: a build that failed leaves it missing or older than its inputs.
ui/dist/index.html: $(UI_INPUTS) | deps
	$(UI_NPM) run build

ui: ui/dist/index.html

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The program and everything ctest runs (tests, desktop test programs) and the benchmarks.
core: ui $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and its pages.
program: ui $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kestrova

build: core

run: program
	$(BUILD)/kestrova

# Every suite runs even when an earlier one fails; the failures of all of them are listed at the end.
test: build
	@failed=""; \
	$(MAKE) --no-print-directory test-core || failed="$$failed core"; \
	$(MAKE) --no-print-directory test-fuzz || failed="$$failed fuzz"; \
	if [ -n "$$failed" ]; then \
	  echo "make test: failed:" >&2; \
	  for log in $(BUILD)/Testing/Temporary/LastTestsFailed.log $(FUZZ_BUILD)/Testing/Temporary/LastTestsFailed.log; do \
	    [ -s "$$log" ] && sed 's/^[0-9]*:/  /' "$$log" >&2; \
	  done; \
	  echo "make test: suites with failures:$$failed" >&2; \
	  exit 1; \
	fi

test-core:
	rm -f $(BUILD)/Testing/Temporary/LastTestsFailed.log
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# libFuzzer needs clang; the fuzz targets get a build of their own. Each of the ten runs FUZZ_SECONDS, two at
# a time: about two and a half minutes at the default 30.
test-fuzz: deps
	rm -f $(FUZZ_BUILD)/Testing/Temporary/LastTestsFailed.log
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
