// The clock and the middle of a run's measures, the same for every benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace zarnith::bench {

// Seconds on the steady clock.
inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace zarnith::bench
