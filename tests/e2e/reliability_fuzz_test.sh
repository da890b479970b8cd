#!/usr/bin/env bash
# The fuzz harnesses, briefly: each runs a fixed number of inputs from its seed
# corpus (and what earlier runs found) so that a regression shows in every test
# run. They are built with clang beside the program under test. Longer runs:
# make fuzz FUZZ_SECONDS=...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "${PERPCAL_BIN:-$root/build-test/perpcal}")/fuzz
exec bash "$root/fuzz/run_fuzz.sh" "$build" runs "${FUZZ_RUNS:-20000}"
