// The year grid beside the calendar benchmarks: the backward stepping (two
// years before 1992 in turn, so that its cache never holds the year asked for),
// and the reference for every build, an independent <chrono> layout.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "calendar/weekday.hpp"
#include "shell/year_driver.hpp"
#include "console/scripted_console.hpp"
#include "support/chrono_grid.hpp"
#include "support/weekday_caches.hpp"

namespace {

// Builds first and second in turn: each build steps its whole year again.
void build_alternating(benchmark::State& state, std::int16_t first, std::int16_t second,
                       const YearLetterCache& cache) {
  evict_cached_year(first);
  ScriptedConsole console;
  YearGrid grid;
  bool odd = false;
  std::int64_t steps = 0;
  for (auto _ : state) {
    build_year_grid(console, odd ? second : first, grid);
    benchmark::DoNotOptimize(grid);
    steps += cache.fill_steps;
    odd = !odd;
  }
  state.counters["steps_per_build"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

void BM_year_grid_cold_backward(benchmark::State& state) {
  build_alternating(state, 1985, 1986, backward_letter_cache());
}
BENCHMARK(BM_year_grid_cold_backward)->Unit(benchmark::kMicrosecond);

// Reference: the same layout from the calendar library's weekday arithmetic.
void BM_chrono_year_grid(benchmark::State& state) {
  for (auto _ : state) {
    YearGrid grid = chrono_year_grid(2985);
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_chrono_year_grid)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
