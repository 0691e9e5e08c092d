// The walk of a file against a plain read of the same bytes, in one run:
//   - the largest real sample (from the samples folder, when it is there);
//   - a built file of about 100 MB: textures with their mip chains, meshes,
//     joints and the owner form.
// The walk is a whole load without exports (the log goes to a sink that
// drops it). Usage: bench_walk [samples folder] [runs (default 7)]
// Prints the best time of each over the runs and their ratio (target: 1.5 at most).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "load/LoadHOD.h"
#include "tests/HodBuilder.h"

namespace {

using tessary::test::HodBuilder;
using tessary::bench::BestMs;
using tessary::bench::Clock;

volatile size_t gSink;

// About 100 MB: eleven 2048 x 2048 DXT5 textures with their mip chains (about
// 61 MB), forty meshes of 25,000 vertices with a triangle per vertex (about
// 44 MB), a hierarchy of a joint per mesh and the owner form.
void BuildLargeFile(const std::filesystem::path& path) {
    HodBuilder b;
    b.Start("Large");
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr int kTextures = 11, kMeshes = 40, kVertices = 25000;
    for (int t = 0; t < kTextures; ++t) {
        b.Chunk("LMIP", [&](HodBuilder& c) {
            c.Name("x/tex" + std::to_string(t) + ".psd[1]").Id("DXT5");
            int levels = 0;
            for (int side = 2048; side >= 1; side /= 2) ++levels;
            c.Long(levels);
            for (int side = 2048; side >= 1; side /= 2) {
                c.Long(side).Long(side);
                const int blocks = side > 4 ? side / 4 : 1;
                c.Zeros(static_cast<size_t>(blocks) * blocks * 16);
            }
        });
    }
    for (int m = 0; m < kMeshes; ++m) {
        b.Typed("NRML", "MULT", [&](HodBuilder& c) {
            c.LongBE(1400).Name("mesh" + std::to_string(m)).Name("Joint" + std::to_string(m)).Long(1);
            c.Typed("NRML", "BMSH", [&](HodBuilder& l) {
                l.LongBE(1400).Long(0).Long(1);
                l.Long(0).Long(0x1B).Long(kVertices);
                for (int i = 0; i < kVertices; ++i)
                    l.Floats({unit(rng), unit(rng), unit(rng), 1, unit(rng), unit(rng), unit(rng), 0, unit(rng),
                              unit(rng)});
                // A triangle per vertex, in three lists (an index group counts its indexes with 16 bits).
                l.Short(3);
                for (int k = 0; k < 3; ++k) {
                    l.Short(0x202).Short(0).Long(kVertices - 1);
                    for (int i = 0; i < kVertices - 1; ++i) l.Short(static_cast<int16_t>((i * 7 + k) % kVertices));
                }
            });
        });
    }
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [&](HodBuilder& d) {
        d.Chunk("HIER", [&](HodBuilder& h) {
            h.Long(kMeshes + 1);
            for (int j = 0; j <= kMeshes; ++j) {
                h.Name(j == 0 ? "Root" : "Joint" + std::to_string(j - 1));
                if (j == 0)
                    h.Long(0);
                else
                    h.Name("Root");
                h.Floats({float(j), 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}).Byte(1).Byte(1).Byte(1);
            }
        });
    });
    b.Typed("FORM", "INFO", [](HodBuilder& f) { f.Chunk("OWNR", [](HodBuilder& o) { o.Name("bench"); }); });
    b.WriteTo(path);
}

void Measure(const char* label, const std::filesystem::path& hod, int runs) {
    const double plainRead = BestMs(runs, [&] {
        std::ifstream in(hod, std::ios::binary);
        std::vector<char> bytes(std::filesystem::file_size(hod));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        gSink = bytes.size();
    });
    tessary::LoadOptions options;
    tessary::LoadSink sink;
    tessary::LoadRequest request;
    request.hodPath = hod.string();
    std::string summary;
    const double walk = BestMs(runs, [&] { summary = tessary::LoadHOD(request, options, sink).Summary(); });
    std::printf("%-28s %8.1f MB  plain read %8.2f ms  walk %8.2f ms  ratio %.2f  (%s)\n", label,
                static_cast<double>(std::filesystem::file_size(hod)) / 1e6, plainRead, walk, walk / plainRead,
                summary.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path samples = argc > 1 ? argv[1] : "";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    const std::filesystem::path largest = tessary::bench::LargestSample(samples);
    if (!largest.empty())
        Measure(largest.filename().c_str(), largest, runs);
    else
        std::printf("no samples folder given: the largest sample is not measured\n");

    const auto dir = std::filesystem::temp_directory_path() / ("tessary-bench-walk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto built = dir / "large.hod";
    BuildLargeFile(built);
    Measure("built file", built, runs);
    std::filesystem::remove_all(dir);
    return 0;
}
