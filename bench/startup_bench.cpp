// Start-up and memory: the time from starting the program on an 80x25
// pseudo-terminal to the last byte of its first complete screen (the program
// then sleeps in its key wait and the pty stays quiet), and its peak resident
// set at that point; for perpcal and, taking turns in the same run, for the
// floor (a C program that only takes the terminal, writes as many bytes as
// perpcal's first screen and waits for a key) and for calcurse with an empty
// data directory, the calendar a user would pick instead.
// PERPCAL_STARTUP_BINARY names another build of perpcal to measure instead.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "median.hpp"
#include "pty_session.hpp"

namespace {

constexpr int SAMPLES = 21;
constexpr int QUIET_MS = 60;

struct StartSample {
  double ms = 0;
  long rss_kib = -1;
  std::size_t bytes = 0;  // of the first screen
  bool ok = false;
};

// Starts argv in an empty directory, waits for its first screen, then ends it
// with quit (and, if it is still there, SIGKILL).
StartSample start_once(const std::vector<std::string>& argv, const std::string& directory,
                       const std::string& quit) {
  StartSample sample;
  PtyChild child;
  const std::int64_t started = now_ns();
  const bool forked = child.start(directory, [&] {
    setenv("HOME", directory.c_str(), 1);  // nobody's own configuration is read
    setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
    setenv("XDG_DATA_HOME", directory.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
  });
  if (!forked) return sample;
  const PtyOutput out =
      child.read_until_quiet(QUIET_MS, 5000, [&] { return process_sleeping(child.pid()); });
  if (out.bytes > 0 && !out.child_gone) {
    sample.ms = static_cast<double>(out.last_byte_ns - started) / 1e6;
    sample.rss_kib = peak_rss_kib(child.pid());
    sample.bytes = out.bytes;
    sample.ok = sample.rss_kib > 0;
  }
  child.write_bytes(quit);
  child.finish(1500);
  return sample;
}

std::string scratch_directory(const char* what) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/perpcal-start-" + what + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// Empties and removes a scratch directory (calcurse leaves its files and a lock).
void remove_tree(const std::string& directory) {
  std::error_code ignored;
  if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
}

bool calcurse_installed() {
  return std::system("command -v calcurse >/dev/null 2>&1") == 0;
}

void BM_startup(benchmark::State& state) {
  const bool reference = calcurse_installed();
  const char* other = std::getenv("PERPCAL_STARTUP_BINARY");
  const std::string binary = other && *other ? other : PERPCAL_BINARY;
  for (auto _ : state) {
    std::vector<double> ours_ms, ours_kib, floor_ms, floor_kib, theirs_ms, theirs_kib;
    for (int k = 0; k < SAMPLES; ++k) {
      const std::string ours_dir = scratch_directory("perpcal");
      const StartSample ours = start_once({binary}, ours_dir, "\x1b");
      remove_tree(ours_dir);
      if (!ours.ok) return state.SkipWithError("perpcal did not show its first screen");
      ours_ms.push_back(ours.ms);
      ours_kib.push_back(static_cast<double>(ours.rss_kib));
      const std::string floor_dir = scratch_directory("floor");
      const StartSample floor =
          start_once({STARTUP_FLOOR_BINARY, std::to_string(ours.bytes)}, floor_dir, "x");
      remove_tree(floor_dir);
      if (!floor.ok) return state.SkipWithError("the start-up floor did not run");
      floor_ms.push_back(floor.ms);
      floor_kib.push_back(static_cast<double>(floor.rss_kib));
      if (!reference) continue;
      const std::string theirs_dir = scratch_directory("calcurse");
      const StartSample theirs =
          start_once({"calcurse", "-D", theirs_dir, "-C", theirs_dir}, theirs_dir, "qy");
      remove_tree(theirs_dir);
      if (!theirs.ok) return state.SkipWithError("calcurse did not show its first screen");
      theirs_ms.push_back(theirs.ms);
      theirs_kib.push_back(static_cast<double>(theirs.rss_kib));
    }
    state.counters["perpcal_start_ms"] = median(ours_ms);
    state.counters["perpcal_peak_rss_mib"] = median(ours_kib) / 1024;
    state.counters["floor_start_ms"] = median(floor_ms);
    state.counters["floor_peak_rss_mib"] = median(floor_kib) / 1024;
    if (reference) {
      state.counters["calcurse_start_ms"] = median(theirs_ms);
      state.counters["calcurse_peak_rss_mib"] = median(theirs_kib) / 1024;
    }
  }
}
BENCHMARK(BM_startup)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
