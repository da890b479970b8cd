#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and runs each one.
#   run_fuzz.sh BUILD_DIR time SECONDS   each harness for SECONDS (make fuzz)
#   run_fuzz.sh BUILD_DIR runs N         each harness for N inputs (make fuzz-smoke)
# New inputs go to BUILD_DIR/corpus/<harness> (the committed seeds in
# fuzz/corpus/<harness> are only read); crashes to BUILD_DIR/artifacts.
set -euo pipefail
build=$1 mode=$2 amount=$3
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=$(command -v clang++ || command -v clang++-14)
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-$(nproc)}" >/dev/null
case $mode in
  time) limit=(-max_total_time="$amount") ;;
  runs) limit=(-runs="$amount") ;;
  *) echo "usage: $0 BUILD_DIR time|runs AMOUNT" >&2; exit 2 ;;
esac
status=0
for harness in note_files_fuzz key_stream_fuzz ical_reader_fuzz; do
  name=${harness%_fuzz}
  mkdir -p "$build/corpus/$name" "$build/artifacts"
  log="$build/$harness.log"
  if ASAN_OPTIONS=detect_leaks=0 "$build/$harness" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$build/corpus/$name" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$harness: ${runs:-?} executions, no findings"
  else
    echo "$harness: FINDING (see $log and $build/artifacts)" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
