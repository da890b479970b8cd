#pragma once
// The median of a benchmark's samples: the figure that one slow run on a shared
// machine does not move.

#include <algorithm>
#include <vector>

// The middle sample (the upper of the two middle ones for an even count); 0
// when there are none.
inline double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}
