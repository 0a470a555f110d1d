# The two commands of the README are `make demo` and `make test`; each installs what is missing first.
BUILD      ?= build
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test bench tsan clean demo install artwork

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Benchmarks are run by hand; their figures go into the issue notes.
bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; \
	done

# The suites under ThreadSanitizer, including the concurrency stress tests.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARO_TSAN=ON -DVARO_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --no-tests=error -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TSAN_BUILD)

# Renders the built-in demo program through the VST3 bundle with varo-render and prints its report; the
# peak reduction is raised so that the levelling is heard.
demo: build
	@mkdir -p out
	$(BUILD)/varo-render --set "Peak Reduction=50" out/demo.wav

# Puts the VST3 bundle and the VST2 plug-in where Linux hosts look for them.
install: build
	@mkdir -p $(HOME)/.vst3 $(HOME)/.vst
	rm -rf $(HOME)/.vst3/BriselVaro.vst3
	cp -r $(BUILD)/BriselVaro.vst3 $(HOME)/.vst3/
	@echo "installed $(HOME)/.vst3/BriselVaro.vst3"
	cp $(BUILD)/BriselVaro-vst2_x64.so $(HOME)/.vst/
	@echo "installed $(HOME)/.vst/BriselVaro-vst2_x64.so"

# Writes the panel artwork (resources/svg/background.svg) from its generator; look at the editor's
# golden images afterwards and regenerate them when the change is intended.
artwork: build
	$(BUILD)/resources/varo-panel-artwork resources/fonts resources/svg/background.svg
