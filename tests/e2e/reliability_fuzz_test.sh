#!/usr/bin/env bash
# The fuzz harnesses, briefly: each replays its committed seed corpus, then a fixed
# number of inputs from a fixed seed, so that every test run tries the same inputs
# and a regression shows in each. What the runs find stays in a temporary
# directory. They are built with clang beside the program under test. Exploring:
# make fuzz FUZZ_SECONDS=...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "${PERPCAL_BIN:-$root/build-test/perpcal}")/fuzz
exec bash "$root/fuzz/run_fuzz.sh" "$build" runs "${FUZZ_RUNS:-20000}"
