// Loads whose cost grows with the number of names, with "Show Hierarchy" on:
//   - 32,000 joints all named "A" (each one after the first gets a key of its
//     own, "A (2)", "A (3)", ...) beside 32,000 joints of distinct names;
//   - 32,000 textures of distinct base names (32,000 texture groups) beside
//     32,000 textures of one base name (one group), and the same after a
//     mesh, where each texture is listed and grouped as it is read.
// Each file is about 2 MB and loaded from memory; the log goes to a sink that
// drops it. Usage: bench_names [runs (default 3)]
// Prints the best time of each over the runs (target: under 1 s each).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "load/LoadHOD.h"
#include "tests/HodBuilder.h"

namespace {

using tessary::test::HodBuilder;
using tessary::bench::BestMs;
using tessary::bench::Clock;

constexpr int kCount = 32000;

void Owner(HodBuilder& b) {
    b.Typed("FORM", "INFO", [](HodBuilder& f) { f.Chunk("OWNR", [](HodBuilder& o) { o.Name("bench"); }); });
}

// A root joint and kCount joints under it, named by `name(i)`.
template <typename Name>
HodBuilder Joints(Name&& name) {
    HodBuilder b;
    b.Start("Joints");
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [&](HodBuilder& d) {
        d.Chunk("HIER", [&](HodBuilder& h) {
            h.Long(kCount + 1);
            for (int j = 0; j <= kCount; ++j) {
                h.Name(j == 0 ? std::string("Root") : name(j - 1));
                if (j == 0)
                    h.Long(0);
                else
                    h.Name("Root");
                h.Floats({float(j), 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}).Byte(1).Byte(1).Byte(1);
            }
        });
    });
    Owner(b);
    return b;
}

// kCount DXT1 textures of one 1 x 1 level, named by `name(i)`; with
// `afterMesh` they stand after a mesh, so each is listed on its own.
template <typename Name>
HodBuilder Textures(Name&& name, bool afterMesh = false) {
    HodBuilder b;
    b.Start("Textures");
    if (afterMesh)
        b.Typed("NRML", "MULT", [](HodBuilder& c) { c.LongBE(0).Name("m").Name("Hull").Long(0); });
    for (int t = 0; t < kCount; ++t)
        b.Chunk("LMIP", [&](HodBuilder& c) { c.Name(name(t)).Id("DXT1").Long(1).Long(1).Long(1).Zeros(8); });
    b.EndHVMD();
    Owner(b);
    return b;
}

double Measure(const char* label, const HodBuilder& b, int runs) {
    tessary::LoadOptions options;
    options.showHierarchy = true;
    tessary::LoadSink sink;
    tessary::LoadRequest request;
    request.hodPath = "bench.hod";
    request.bytes = std::make_shared<const tessary::Bytes>(b.Bytes().begin(), b.Bytes().end());
    std::string summary;
    const double ms = BestMs(runs, [&] { summary = tessary::LoadHOD(request, options, sink).Summary(); });
    std::printf("%-40s %5.2f MB  %9.2f ms  (%s)\n", label, static_cast<double>(b.Size()) / 1e6, ms, summary.c_str());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double equalJoints = Measure("32,000 joints named \"A\"", Joints([](int) { return std::string("A"); }), runs);
    const double distinctJoints =
        Measure("32,000 joints of distinct names", Joints([](int i) { return "J" + std::to_string(i); }), runs);
    const double distinctGroups = Measure(
        "32,000 textures, distinct groups", Textures([](int i) { return "x/t" + std::to_string(i) + ".psd[0]"; }), runs);
    const double oneGroup = Measure(
        "32,000 textures, one group", Textures([](int i) { return "x/t.psd[" + std::to_string(i % 10) + "]"; }), runs);
    const double afterMesh =
        Measure("32,000 textures after a mesh, one group",
                Textures([](int i) { return "x/t.psd[" + std::to_string(i % 10) + "]"; }, true), runs);
    // Equal names cost about what distinct ones do when nothing is quadratic.
    std::printf("ratio equal / distinct joint names     %.2f  (target <= 3)\n", equalJoints / distinctJoints);
    std::printf("ratio one group / distinct groups      %.2f  (target <= 3)\n", oneGroup / distinctGroups);
    std::printf("ratio listed after a mesh / at once    %.2f  (target <= 3)\n", afterMesh / oneGroup);
    return 0;
}
