#pragma once

// What the benchmarks share: the clock (the best of a number of runs, in
// milliseconds) and the largest real sample.

#include <algorithm>
#include <chrono>
#include <filesystem>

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

// The largest .hod file in `samples` and its more/ folder; empty when there
// is none (or no such folder).
inline std::filesystem::path LargestSample(const std::filesystem::path& samples) {
    std::filesystem::path largest;
    if (samples.empty() || !std::filesystem::is_directory(samples)) return largest;
    for (const auto& dir : {samples, samples / "more"}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".hod" &&
                (largest.empty() || e.file_size() > std::filesystem::file_size(largest)))
                largest = e.path();
    }
    return largest;
}

}  // namespace tessary::bench
