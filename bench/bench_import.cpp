// The glTF import against the export, in one run, for the largest real
// sample: the export is GltfBinary of the loaded model (every level); the
// import reads that .glb with the sample as its base (nothing changed, so
// every record keeps its bytes), through the scene, the model and the
// writer's bytes. Then its textures encoded anew (DXT5, the whole mip chain,
// on every core) per megapixel of their first levels, and the PSNR of each
// against its source (the decoded first level).
// Usage: bench_import [samples folder] [runs (default 5)]

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "export/GltfExport.h"
#include "import/GltfImport.h"
#include "load/LoadHOD.h"
#include "model/TextureEncode.h"
#include "writer/HodWriter.h"

namespace {

using tessary::bench::BestMs;

volatile size_t gSink;

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path samples = argc > 1 ? argv[1] : "";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::filesystem::path largest = tessary::bench::LargestSample(samples);
    if (largest.empty()) {
        std::printf("no samples folder given: nothing to measure\n");
        return 0;
    }
    tessary::LoadSink sink;
    tessary::LoadRequest load;
    load.hodPath = largest.string();
    const tessary::LoadOutcome outcome = tessary::LoadHOD(load, {}, sink);
    tessary::GltfOptions options;
    options.rootName = largest.stem().string();
    options.allLevels = true;
    std::string glb;
    const double exportMs = BestMs(runs, [&] { glb = tessary::GltfBinary(*outcome.model, options); });

    const auto dir = std::filesystem::temp_directory_path() / ("tessary-bench-import-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto glbPath = dir / (largest.stem().string() + ".glb");
    std::ofstream(glbPath, std::ios::binary) << glb;
    tessary::ImportRequest request;
    request.gltfPath = glbPath;
    request.basePath = largest;
    bool same = false;
    const double importMs = BestMs(runs, [&] {
        const tessary::WrittenHod written = tessary::WriteHOD(*tessary::ImportGltf(request).model);
        same = written.bytes == *outcome.model->fileBytes;
    });
    std::filesystem::remove_all(dir);

    std::printf("%s  %.1f MB, .glb %.1f MB\n", largest.filename().c_str(),
                static_cast<double>(std::filesystem::file_size(largest)) / 1e6, static_cast<double>(glb.size()) / 1e6);
    std::printf("  export  %8.2f ms\n", exportMs);
    std::printf("  import  %8.2f ms  ratio to the export %.2f  (with --base, nothing changed: %s)\n", importMs,
                importMs / exportMs, same ? "the file's own bytes" : "bytes that differ from the file");

    double pixels = 0, encodeMs = 0, worst = 1e300;
    for (const tessary::LMIPRecord& t : outcome.model->textures.LMIP) {
        const auto source = tessary::DecodeTextureLevel(t, 0);
        if (!source) continue;
        tessary::EncodedTexture encoded;
        encodeMs += BestMs(runs, [&] { encoded = tessary::EncodeTexture(*source, "DXT5"); });
        tessary::LMIPRecord again;
        tessary::SetTextureLevels(again, encoded);
        const double psnr = tessary::Psnr(*source, *tessary::DecodeTextureLevel(again, 0), true);
        worst = std::min(worst, psnr);
        pixels += double(source->width) * source->height;
        std::printf("  texture %-40.40s %5d x %-5d DXT5 %2zu levels  PSNR %6.2f dB\n", t.sDDSLongName.c_str(),
                    source->width, source->height, encoded.levels.size(), psnr);
    }
    if (pixels > 0)
        std::printf("  encoding anew: %.2f ms per megapixel of first levels (%.2f MP, every core), worst PSNR %.2f dB\n",
                    encodeMs / (pixels / 1e6), pixels / 1e6, worst);
    gSink = glb.size();
    return 0;
}
