#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and runs each one.
#   run_fuzz.sh BUILD_DIR time SECONDS   each harness explores for SECONDS (make fuzz);
#                                        new inputs are kept in BUILD_DIR/corpus/<harness>
#   run_fuzz.sh BUILD_DIR runs N         each harness replays the committed seeds, then
#                                        runs N inputs from the fixed seed FUZZ_SEED
#                                        (make test, make fuzz-smoke): the same inputs
#                                        every time, whatever earlier runs found
# The committed seeds in fuzz/corpus/<harness> are only read. A replay's new inputs go
# to a temporary directory, removed afterwards; crashes go to BUILD_DIR/artifacts.
set -euo pipefail
build=$1 mode=$2 amount=$3
root=$(cd "$(dirname "$0")/.." && pwd)
fixed=()
cxx=$(command -v clang++ || command -v clang++-14)
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-$(nproc)}" >/dev/null
build=$(cd "$build" && pwd)
case $mode in
  time) limit=(-max_total_time="$amount") ;;
  runs)
    limit=(-runs="$amount" -seed="${FUZZ_SEED:-1}" -reload=0)
    explored=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-fuzz-corpus-XXXXXX")
    trap 'rm -rf "$explored"' EXIT
    # The harnesses' coverage depends a little on where memory lies, and the
    # inputs libFuzzer tries follow the coverage: with addresses not randomised
    # the same seed tries the same inputs.
    if setarch "$(uname -m)" -R true 2>/dev/null; then
      fixed=(setarch "$(uname -m)" -R)
    else
      echo "run_fuzz.sh: addresses cannot be fixed here; the runs may differ from time to time" >&2
    fi
    ;;
  *) echo "usage: $0 BUILD_DIR time|runs AMOUNT" >&2; exit 2 ;;
esac
status=0
for harness in note_files_fuzz key_stream_fuzz ical_reader_fuzz terminfo_fuzz; do
  name=${harness%_fuzz}
  if [ "$mode" = runs ]; then
    work="$explored/$name"
  else
    work="$build/corpus/$name"
  fi
  mkdir -p "$work" "$build/artifacts"
  log="$build/$harness.log"
  seeds="$root/fuzz/corpus/$name"
  run=(env ASAN_OPTIONS=detect_leaks=0)
  if [ "$mode" = runs ]; then
    # Where memory lies also follows the size of the environment and of the
    # arguments, so a replay runs with a fixed environment and with paths of
    # the same length wherever the checkout is.
    ln -s "$seeds" "$explored/$name.seeds"
    seeds="$explored/$name.seeds"
    run=(env -i PATH=/usr/bin:/bin ASAN_OPTIONS=detect_leaks=0)
  fi
  if (cd "$build" && "${run[@]}" ${fixed[@]+"${fixed[@]}"} "./$harness" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -artifact_prefix="artifacts/$name-" \
      "$work" "$seeds") >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    reached=$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p' "$log")
    echo "$harness: ${runs:-?} executions, ${reached:-coverage unknown}, no findings"
  else
    echo "$harness: FINDING (see $log and $build/artifacts)" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
