# make build: build/perpcal    make run: build and start it    make test: every test
# make bench: benchmarks        make fuzz: the fuzz harnesses (FUZZ_SECONDS each)
# make install: under PREFIX     make deb: the Debian package, in build-deb
# Each target installs (as root) or names the Debian packages its purpose needs.

BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
DEB_BUILD ?= build-deb
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 20000
PREFIX ?= /usr/local

.PHONY: all deps build run test bench fuzz fuzz-smoke install deb clean

all: build

deps:
	@bash scripts/ensure_deps.sh

# A user's build: another compiler's new warning must not stop it (make test keeps
# warnings errors).
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPERPCAL_TESTS=OFF -DPERPCAL_WERROR=OFF >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@./$(BUILD)/perpcal

test:
	@bash scripts/ensure_deps.sh test
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DPERPCAL_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j$(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)

bench:
	@bash scripts/ensure_deps.sh bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPERPCAL_TESTS=OFF -DPERPCAL_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target benchmarks
	@bash bench/run_all.sh $(BENCH_BUILD)

fuzz:
	@bash scripts/ensure_deps.sh fuzz
	@bash fuzz/run_fuzz.sh $(FUZZ_BUILD) time $(FUZZ_SECONDS)

fuzz-smoke:
	@bash scripts/ensure_deps.sh fuzz
	@bash fuzz/run_fuzz.sh $(FUZZ_BUILD) runs $(FUZZ_RUNS)

install: build
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --install $(BUILD)

deb:
	@bash scripts/build_deb.sh $(DEB_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
