# make        build everything
# make check  install missing packages, build, run every test; then run every
#             test again in a sanitizer build (build-asan); then build the fuzz
#             targets (build-fuzz), replay their findings and fuzz each for a
#             fixed number of inputs from a fixed seed
# make demo   install missing packages, build what the demonstration runs, run it
# make bench  build and run the benchmarks under bench/
# make fuzz   build the fuzz targets and fuzz each from random seeds for
#             FUZZ_MINUTES; keep what it finds under tests/fuzz/findings

BUILD_DIR ?= build
SANITIZE_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_RUNS ?= 1000
FUZZ_MINUTES ?= 10
JOBS ?= $(shell nproc)

# Every sanitizer report ends its process with SIGABRT: a test fails even when
# the report comes from a program it runs and it only checks the exit status.
# VTK's parallel loops run in the calling thread here: the TBB workers it
# otherwise starts are torn down at exit while LeakSanitizer stops the
# process's threads, and its tracer then crashes ("Tracer caught signal 11").
# Mesa's llvmpipe renders in the calling thread too (LP_NUM_THREADS=0), for
# the same reason: its rendering threads are still alive when a view exits.
SANITIZER_ENV = \
  VTK_SMP_BACKEND_IN_USE=Sequential LP_NUM_THREADS=0 \
  ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

.PHONY: all deps configure build check demo bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure:
	@cmake -S . -B $(BUILD_DIR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The second half runs the same tests again in a sanitizer build, which holds
# only what the tests run (no benchmarks).
check: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(SANITIZE_BUILD_DIR) -DQUARNO_SANITIZE=ON -DQUARNO_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && env $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)
	BUILD_DIR=$(abspath $(FUZZ_BUILD_DIR)) JOBS=$(JOBS) bash tests/fuzz/smoke.sh $(FUZZ_RUNS)

# The demonstration builds only the programs and generators it runs (its
# build output goes to $(BUILD_DIR)/demo-build.log).
demo: deps
	@bash scripts/demo.sh $(BUILD_DIR) $(JOBS)

bench: build
	@status=0; for script in bench/*.sh; do bash $$script $(BUILD_DIR) || status=1; done; exit $$status

fuzz: deps
	JOBS=$(JOBS) bash tests/fuzz/build.sh $(abspath $(FUZZ_BUILD_DIR))
	BUILD_DIR=$(abspath $(FUZZ_BUILD_DIR)) bash tests/fuzz/run-long.sh $(FUZZ_MINUTES)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR) demo-output
