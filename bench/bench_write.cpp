// Writing a model as a HOD file against reading it, in one run, for the
// largest real sample (from the samples folder): the read is a whole load
// without exports (the log goes to a sink that drops it), the write is
// WriteHOD of the model it read, and the save is SaveHOD into a temporary
// folder (the write, its read back from memory and the file put in place).
// Usage: bench_write [samples folder] [runs (default 7)]
// Prints the best time of each over the runs and their ratios to the read.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchSupport.h"
#include "load/LoadHOD.h"
#include "writer/HodWriter.h"
#include "writer/SaveHOD.h"

namespace {

using tessary::bench::BestMs;
using tessary::bench::Clock;

volatile size_t gSink;

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path samples = argc > 1 ? argv[1] : "";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::filesystem::path largest = tessary::bench::LargestSample(samples);
    if (largest.empty()) {
        std::printf("no samples folder given: nothing to measure\n");
        return 0;
    }

    tessary::LoadOptions options;
    tessary::LoadSink sink;
    tessary::LoadRequest request;
    request.hodPath = largest.string();
    tessary::LoadOutcome outcome;
    const double read = BestMs(runs, [&] { outcome = tessary::LoadHOD(request, options, sink); });
    const double write = BestMs(runs, [&] { gSink = tessary::WriteHOD(*outcome.model).bytes.size(); });
    const bool same = tessary::WriteHOD(*outcome.model).bytes == *outcome.model->fileBytes;

    const auto dir = std::filesystem::temp_directory_path() / ("tessary-bench-write-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const double save = BestMs(runs, [&] { gSink = tessary::SaveHOD(*outcome.model, dir / largest.filename()).size; });
    std::filesystem::remove_all(dir);

    std::printf("%s  %.1f MB  (%s)\n", largest.filename().c_str(),
                static_cast<double>(std::filesystem::file_size(largest)) / 1e6, outcome.Summary().c_str());
    std::printf("  read  %8.2f ms\n", read);
    std::printf("  write %8.2f ms  ratio to the read %.2f  (%s)\n", write, write / read,
                same ? "the file's own bytes" : "bytes that differ from the file");
    std::printf("  save  %8.2f ms  ratio to the read %.2f  (write, read back, file put in place)\n", save,
                save / read);
    return 0;
}
