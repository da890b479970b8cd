// The cost of laying out a year: the stepping through the calendar when the
// year is not cached, the layout alone when it is, and one single-day step.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "calendar/leap_counter.hpp"
#include "calendar/weekday.hpp"
#include "shell/year_driver.hpp"
#include "calendar/year_grid.hpp"
#include "console/scripted_console.hpp"

namespace {

// Reports the single-day ring steps per iteration, and the time per step.
void count_steps(benchmark::State& state, std::int64_t steps) {
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  state.counters["per_step"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The stepping alone: 2985's first question, from 1 January 1992 to the end of
// 2985 (the longest walk there is). Before each timed call 2984 is asked untimed,
// so the forward cache never holds 2985.
void BM_StepTo2985(benchmark::State& state) {
  std::int64_t steps = 0;
  for (auto _ : state) {
    std::int16_t counter = LEAP_MARK;
    std::int16_t year_length = 366;
    char letter = ' ';
    state.PauseTiming();
    weekday_letter_forward(2984, 366, counter, year_length, letter);
    state.ResumeTiming();
    weekday_letter_forward(2985, 366, counter, year_length, letter);
    benchmark::DoNotOptimize(letter);
    steps += forward_letter_cache().fill_steps;
  }
  count_steps(state, steps);
}

// The whole build of year from a cold forward cache: before each timed build
// another year on the same side is built untimed, so the cache must step afresh.
void build_cold(benchmark::State& state, std::int16_t year, std::int16_t evicting_year) {
  ScriptedConsole console;
  YearGrid grid;
  std::int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    build_year_grid(console, evicting_year, grid);
    state.ResumeTiming();
    build_year_grid(console, year, grid);
    benchmark::DoNotOptimize(grid);
    steps += forward_letter_cache().fill_steps;
  }
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

void BM_BuildGrid2985Cold(benchmark::State& state) { build_cold(state, 2985, 2984); }
void BM_BuildGrid1992Cold(benchmark::State& state) { build_cold(state, 1992, 1993); }

// A rebuild, as after the menu's U: every letter is a lookup.
void BM_BuildGrid2985Cached(benchmark::State& state) {
  ScriptedConsole console;
  YearGrid grid;
  build_year_grid(console, 2985, grid);
  for (auto _ : state) {
    build_year_grid(console, 2985, grid);
    benchmark::DoNotOptimize(grid);
  }
}

}  // namespace

BENCHMARK(BM_StepTo2985)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGrid2985Cold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGrid2985Cached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGrid1992Cold)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
