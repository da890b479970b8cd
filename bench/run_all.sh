#!/usr/bin/env bash
# Runs every benchmark program in BUILD_DIR/bench with JSON output into a
# scratch directory, then prints one table of the figures beside their references.
set -euo pipefail

build=${1:?usage: run_all.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

shopt -s nullglob
programs=("$build"/bench/*_bench)
if [ ${#programs[@]} -eq 0 ]; then
  echo "run_all.sh: no benchmark programs in $build/bench" >&2
  exit 1
fi
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "running $name ..." >&2
  # Five repetitions in random order, so that a figure and its reference see the
  # same load on a shared machine; the table takes their medians.
  "$program" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json >/dev/null 2>"$out/$name.log" || {
    echo "$name failed:" >&2
    cat "$out/$name.log" >&2
    exit 1
  }
done
python3 "$here/report.py" "$out"/*.json
