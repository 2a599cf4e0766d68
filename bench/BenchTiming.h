// Wall-clock milliseconds and the median of a set of timings, for the
// benchmarks' frame and step timings.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

inline double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The upper median; 0 for no timings.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench
