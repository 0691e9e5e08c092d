// Mesh walk and OBJ export on a large generated HOD file, against the two
// baselines they are measured by:
//   (a) a walk without export against a plain read of the file into memory;
//   (b) a walk with export against a loop that only formats the same
//       vertices' eight numbers with std::to_chars (general, 7 digits).
// Usage: bench_mesh_export [vertices (default 500000)] [runs (default 7)]
// Prints the best time of each over the runs and the two ratios.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "load/LoadHOD.h"
#include "tests/HodBuilder.h"

namespace {

using tessary::test::HodBuilder;
using Clock = std::chrono::steady_clock;

constexpr int kVerticesPerMesh = 25000;  // vertex numbers of a level stay within 16 bits
constexpr int kIndexesPerGroup = 25000;

struct Generated {
    HodBuilder hod;
    std::vector<float> numbers;  // x, y, z, nx, ny, nz, u, v per vertex, as written
    int64_t vertices = 0, triangles = 0;
};

Generated Generate(int64_t wantVertices) {
    Generated g;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> position(-500.0f, 500.0f), unit(-1.0f, 1.0f), uv(0.0f, 1.0f);
    g.hod.Start("Bench");
    const int64_t meshes = (wantVertices + kVerticesPerMesh - 1) / kVerticesPerMesh;
    for (int64_t m = 0; m < meshes; ++m) {
        g.hod.Typed("NRML", "MULT", [&](HodBuilder& c) {
            c.LongBE(0).Name("bench").Name("Mesh" + std::to_string(m)).Long(1);
            c.Typed("NRML", "BMSH", [&](HodBuilder& b) {
                b.LongBE(0).Long(0).Long(1);                       // nBMSHLength, nLoD, nTextureGroups
                b.Long(0).Long(0x1B).Long(kVerticesPerMesh);      // nTexture, format, nNumVertices
                for (int i = 0; i < kVerticesPerMesh; ++i) {
                    const float v[8] = {position(rng), position(rng), position(rng), unit(rng),
                                        unit(rng),     unit(rng),     uv(rng),       uv(rng)};
                    b.Floats({v[0], v[1], v[2], 1.0f, v[3], v[4], v[5], 0.0f, v[6], v[7]});
                    g.numbers.insert(g.numbers.end(), v, v + 8);
                }
                // About one triangle per vertex, as in real meshes: three lists.
                b.Short(3);
                for (int k = 0; k < 3; ++k) {
                    b.Short(0x202).Short(0).Long(kIndexesPerGroup);
                    for (int i = 0; i < kIndexesPerGroup; ++i)
                        b.Short(static_cast<int16_t>((i + k * 7919) % kVerticesPerMesh));
                    g.triangles += (kIndexesPerGroup + 1) / 3;
                }
            });
        });
        g.vertices += kVerticesPerMesh;
    }
    g.hod.EndHVMD();
    return g;
}

template <typename F>
double BestMs(int runs, F&& f) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms < best) best = ms;
    }
    return best;
}

volatile size_t gSink;

}  // namespace

int main(int argc, char** argv) {
    const int64_t wantVertices = argc > 1 ? std::atoll(argv[1]) : 500000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const auto dir = std::filesystem::temp_directory_path() / ("tessary-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "out");
    const auto hodPath = dir / "bench.hod";

    Generated g = Generate(wantVertices);
    g.hod.WriteTo(hodPath);
    const double mb = static_cast<double>(g.hod.Size()) / 1e6;
    std::printf("generated %s: %.1f MB, %lld vertices, %lld triangles in %lld MULT meshes\n",
                hodPath.filename().c_str(), mb, static_cast<long long>(g.vertices),
                static_cast<long long>(g.triangles), static_cast<long long>(g.vertices / kVerticesPerMesh));

    const double plainRead = BestMs(runs, [&] {
        std::ifstream in(hodPath, std::ios::binary);
        std::vector<char> bytes(std::filesystem::file_size(hodPath));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        gSink = bytes.size();
    });

    tessary::LoadSink sink;
    tessary::LoadRequest request;
    request.hodPath = hodPath.string();
    request.outputDir = dir / "out";
    tessary::LoadOptions walkOnly;
    std::string lastError;
    const double walk = BestMs(runs, [&] { lastError = tessary::LoadHOD(request, walkOnly, sink).error; });

    tessary::LoadOptions withExport;
    withExport.extractObjects = true;
    const double exportWalk = BestMs(runs, [&] { lastError = tessary::LoadHOD(request, withExport, sink).error; });
    uintmax_t written = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out")) written += e.file_size();

    const double formatOnly = BestMs(runs, [&] {
        std::string buffer;
        buffer.reserve(1 << 20);
        char num[32];
        for (float f : g.numbers) {
            const auto r = std::to_chars(num, num + sizeof num, f, std::chars_format::general, 7);
            buffer.append(num, r.ptr);
            buffer.push_back(' ');
            if (buffer.size() >= (1 << 20)) {
                gSink = gSink + buffer.size();
                buffer.clear();
            }
        }
        gSink = gSink + buffer.size();
    });

    std::printf("(a) plain read of the file   %8.2f ms  (%.0f MB/s)\n", plainRead, mb / plainRead * 1e3);
    std::printf("    walk without export      %8.2f ms  (%.0f MB/s)  ratio %.2f  (target <= 3)\n", walk,
                mb / walk * 1e3, walk / plainRead);
    std::printf("(b) format-only loop         %8.2f ms  (%.1f M numbers/s)\n", formatOnly,
                static_cast<double>(g.numbers.size()) / formatOnly / 1e3);
    std::printf("    walk with export         %8.2f ms  (%.1f MB of OBJ)  ratio %.2f  (target <= 1.25)\n",
                exportWalk, static_cast<double>(written) / 1e6, exportWalk / formatOnly);
    std::printf("    the load ended with: %s\n", lastError.empty() ? "EOF" : lastError.c_str());

    if (!std::getenv("TESSARY_BENCH_KEEP")) std::filesystem::remove_all(dir);
    return 0;
}
