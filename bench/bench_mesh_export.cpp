// Mesh walk and OBJ export on a large generated HOD file, against the two
// baselines they are measured by:
//   (a) a walk without export against a plain read of the file into memory;
//   (b) a walk with export against a loop that only formats the same
//       vertices' eight numbers with std::to_chars (general, 7 digits);
//   (c) the glTF export of the same model against its OBJ export, each the
//       time its walk takes beyond the walk without export;
//   (d) the PNG encoding of a 2048 x 2048 texture.
// Usage: bench_mesh_export [vertices (default 500000)] [runs (default 7)]
// Prints the best time of each over the runs and the ratios.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "export/PngFile.h"
#include "load/LoadHOD.h"
#include "tests/HodBuilder.h"

namespace {

using tessary::test::HodBuilder;
using tessary::bench::BestMs;
using tessary::bench::Clock;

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

    tessary::LoadOptions withGltf;
    withGltf.extractGltf = true;
    const double gltfWalk = BestMs(runs, [&] { lastError = tessary::LoadHOD(request, withGltf, sink).error; });
    const auto glb = dir / "out" / "bench.glb";
    const double glbMB = std::filesystem::exists(glb) ? static_cast<double>(std::filesystem::file_size(glb)) / 1e6 : 0;

    // A texture as a DXT texture decodes: panels with seams, each 4 x 4 block
    // shading across its four colours between two ends near its panel's colour.
    tessary::TextureImage texture;
    texture.width = texture.height = 2048;
    texture.rgba.resize(size_t{2048} * 2048 * 4);
    std::uniform_int_distribution<int> spread(0, 15), jitter(0, 1);
    std::mt19937 rng(11);
    for (int by = 0; by < 2048; by += 4)
        for (int bx = 0; bx < 2048; bx += 4) {
            const bool seam = bx % 128 < 4 || by % 96 < 4;
            const int base = seam ? 40 : 120 + ((bx / 128) * 7 + (by / 96) * 13) % 40;
            const int ends[2][3] = {{base + spread(rng), base + spread(rng), base + 10 + spread(rng)},
                                    {base - spread(rng), base - spread(rng), base + 10 - spread(rng)}};
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x) {
                    const int k = std::min(3, ((x - bx) + (y - by) + jitter(rng)) / 2);
                    uint8_t* p = texture.rgba.data() + (size_t(y) * 2048 + size_t(x)) * 4;
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t((ends[0][c] * (3 - k) + ends[1][c] * k) / 3);
                    p[3] = 255;
                }
        }
    size_t pngBytes = 0;
    const double png = BestMs(runs, [&] { pngBytes = tessary::EncodePng(texture).size(); });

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
    const double objExport = exportWalk - walk, gltfExport = gltfWalk - walk;
    std::printf("(c) OBJ export               %8.2f ms  (the walk with it, less the walk)\n", objExport);
    std::printf("    glTF export              %8.2f ms  (%.1f MB of .glb)  ratio %.2f  (target <= 0.5)\n", gltfExport,
                glbMB, gltfExport / objExport);
    std::printf("(d) PNG of 2048 x 2048       %8.2f ms  (%.2f MB)\n", png, static_cast<double>(pngBytes) / 1e6);
    std::printf("    the load ended with: %s\n", lastError.empty() ? "EOF" : lastError.c_str());

    if (!std::getenv("TESSARY_BENCH_KEEP")) std::filesystem::remove_all(dir);
    return 0;
}
