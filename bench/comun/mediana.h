#pragma once
// The median of a benchmark's own timings (-1 when it took none).
#include <algorithm>
#include <vector>

inline double mediana(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
