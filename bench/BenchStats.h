#pragma once

#include <algorithm>
#include <vector>

namespace sayo::bench {

/// Median, 90th percentile and maximum of some timings (ms).
struct Stats {
    double median = 0;
    double p90 = 0;
    double max = 0;
};

inline Stats stats(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], ms.back()};
}

} // namespace sayo::bench
