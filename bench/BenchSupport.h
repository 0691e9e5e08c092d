#pragma once

// The benchmarks' clock: the best of a number of runs, in milliseconds.

#include <algorithm>
#include <chrono>

namespace tessary::bench {

using Clock = std::chrono::steady_clock;

template <typename F>
double BestMs(int runs, F&& f) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace tessary::bench
