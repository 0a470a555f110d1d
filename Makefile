# The two commands of the README are `make demo` and `make test`; each installs what is missing first.
BUILD        ?= build
TSAN_BUILD   ?= build-tsan
ASAN_BUILD   ?= build-asan
JOBS         ?= $(shell nproc)
CMAKE_ARGS   ?=
FUZZ_SECONDS ?= 60

# ON when clang can link a libFuzzer program here (clang and libclang-rt-14-dev, which deps installs).
HAVE_FUZZER = $(shell printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' | \
  clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1 && echo ON || echo OFF)

.PHONY: all deps configure build test bench tsan asan asan-configure fuzz-short fuzz clean demo install artwork

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-short

# The benchmarks, run by hand (the suites never time anything).
bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; \
	done

# The suites under ThreadSanitizer, including the concurrency stress tests.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARO_TSAN=ON -DVARO_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --no-tests=error -j $(JOBS)

# The sanitizer build: clang with AddressSanitizer and UndefinedBehaviorSanitizer, in its own folder so that
# it never touches the ordinary gcc build. The fuzz targets live in the same folder: they need clang and the
# sanitizers too, and sharing the folder builds the libraries they read through once for both.
asan-configure: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVARO_ASAN=ON -DVARO_FUZZ=$(HAVE_FUZZER) -DVARO_BENCH=OFF $(CMAKE_ARGS)

# The suites under the sanitizers; the tests that load the bundle into a host without them skip themselves.
# The short fuzz runs belong to `make test`.
asan: asan-configure
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -LE fuzz

# The fixed run of each fuzz target, in parallel; part of `make test` when the fuzzer runtime is there. Each
# runs its seeds, then a fixed number of inputs made from them with a fixed seed, the same in every run; the
# summary ends with a digest of each target's inputs, and its log (build-asan/tests/fuzz/logs) begins with
# the command that repeats it.
fuzz-short:
	@if [ "$(HAVE_FUZZER)" = ON ]; then \
	  $(MAKE) --no-print-directory asan-configure && \
	  cmake --build $(ASAN_BUILD) -j $(JOBS) --target varo_fuzz_targets && \
	  rm -f $(ASAN_BUILD)/tests/fuzz/summary.txt && \
	  (cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L fuzz) && \
	  echo "== fixed fuzz runs" && sort $(ASAN_BUILD)/tests/fuzz/summary.txt; \
	else \
	  echo "clang's fuzzer runtime is not installed (libclang-rt-14-dev): the short fuzz runs are skipped"; \
	fi

# Each fuzz target for FUZZ_SECONDS (default 60), JOBS at a time; corpora grow in $(ASAN_BUILD)/tests/fuzz.
fuzz: asan-configure
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target varo_fuzz_targets
	@rm -f $(ASAN_BUILD)/tests/fuzz/summary.txt
	cd $(ASAN_BUILD) && VARO_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure --no-tests=error \
	  -j $(JOBS) -L fuzz --timeout $$(( $(FUZZ_SECONDS) + 300 ))
	@echo "== fuzz runs of $(FUZZ_SECONDS) s"; sort $(ASAN_BUILD)/tests/fuzz/summary.txt

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(ASAN_BUILD)

# Renders the built-in demo program through the VST3 bundle with varo-render and prints its report; the
# peak reduction is raised so that the levelling is heard. Only the bundle and varo-render are built: the
# suites and the benchmarks are left to `make test`.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target BriselVaro varo-render
	@mkdir -p out
	@rm -f out/demo.wav # varo-render renders its demo only into a file that does not exist yet
	$(BUILD)/varo-render --set "Peak Reduction=50" out/demo.wav

# Puts the VST3 bundle and the VST2 plug-in where Linux hosts look for them; only they are built.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target BriselVaro BriselVaro-vst2_x64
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
