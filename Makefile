# Top-level driver. `make test` is what CI runs.
JOBS    ?= $(shell nproc)
GEN     := -G Ninja
FUZZ_SECONDS ?= 60

.PHONY: all setup build play test test-release test-sanitize bench bench-peers fuzz install-lv2 clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS)

# The main demo through the internal synthesizer (or into a WAV file).
play: build
	@scripts/play

test-release: build
	@ctest --test-dir build/release --output-on-failure -j $(JOBS)

test-sanitize: setup
	@cmake -S . -B build/sanitize $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUMBRA_SANITIZE=ON >/dev/null
	@cmake --build build/sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

test: test-release test-sanitize

bench: build
	@for b in build/release/bench/bench_*; do echo "== $${b##*/}"; $$b --benchmark_counters_tabular=true || exit 1; done

# qumplay --render beside FluidSynth and TiMidity++ on one core, and the corpus on 1 to all cores.
bench-peers: build
	@bench/peers

# The LV2 instrument bundle, for hosts that look in ~/.lv2 (or LV2_INSTALL_DIR).
LV2_INSTALL_DIR ?= $(HOME)/.lv2
install-lv2: build
	@mkdir -p "$(LV2_INSTALL_DIR)"
	@rm -rf "$(LV2_INSTALL_DIR)/qumbra.lv2.new"
	@cp -r build/release/lib/lv2/qumbra.lv2 "$(LV2_INSTALL_DIR)/qumbra.lv2.new"
	@rm -rf "$(LV2_INSTALL_DIR)/qumbra.lv2"
	@mv "$(LV2_INSTALL_DIR)/qumbra.lv2.new" "$(LV2_INSTALL_DIR)/qumbra.lv2"
	@echo "installed $(LV2_INSTALL_DIR)/qumbra.lv2"

# Coverage-guided fuzzing of the tone-file and MIDI-file loaders, FUZZ_SECONDS each.
fuzz: setup
	@tests/fuzz/run $(FUZZ_SECONDS)

clean:
	rm -rf build
