# make build: build/perpcal    make run: build and start it    make test: every test
# make bench: benchmarks        make fuzz: the fuzz harnesses (FUZZ_SECONDS each)

BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 20000
PREFIX ?= /usr/local

.PHONY: all deps build run test bench fuzz fuzz-smoke install clean

all: build

deps:
	@bash scripts/ensure_deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPERPCAL_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@./$(BUILD)/perpcal

test: deps
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DPERPCAL_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j$(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPERPCAL_TESTS=OFF -DPERPCAL_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target benchmarks
	@bash bench/run_all.sh $(BENCH_BUILD)

fuzz: deps
	@bash fuzz/run_fuzz.sh $(FUZZ_BUILD) time $(FUZZ_SECONDS)

fuzz-smoke: deps
	@bash fuzz/run_fuzz.sh $(FUZZ_BUILD) runs $(FUZZ_RUNS)

install: build
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
