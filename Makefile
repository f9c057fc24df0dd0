# make        build everything
# make check  install missing packages, build, run every test
# make demo   install missing packages, build, run the demonstration
# make bench  build and run the benchmarks under bench/

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build check demo bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure:
	@cmake -S . -B $(BUILD_DIR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

check: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: deps
	@$(MAKE) --no-print-directory build
	bash scripts/demo.sh $(BUILD_DIR)

bench: build
	@status=0; for script in bench/*.sh; do bash $$script $(BUILD_DIR) || status=1; done; exit $$status

clean:
	rm -rf $(BUILD_DIR) demo-output
