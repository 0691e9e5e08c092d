// The glTF export of the largest real samples alone, in one run: for each of
// the two largest files (the samples folder with its more/ folder), loaded
// once without exports and their images made beforehand (as the walk makes
// them beside it), the time of ExportGltf (the build and the .glb file put in
// place), of the build alone and of the .glb's writing alone, at every level
// and at level 0, beside a plain write of as many bytes into a new file.
// Usage: bench_glb [samples folder] [runs (default 7)]
// The folder defaults to $TESSARY_HOD_SAMPLES (or ../shared/hod-samples);
// the .glb files go to the system's temporary folder.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/OutputFile.h"
#include "bench/BenchSupport.h"
#include "export/GltfBuild.h"
#include "load/LoadHOD.h"

namespace {

namespace fs = std::filesystem;
using tessary::bench::BestMs;

// The two largest .hod files of the folder and its more/ folder.
std::vector<fs::path> Largest(const fs::path& samples, size_t count) {
    std::vector<std::pair<uintmax_t, fs::path>> files;
    for (const fs::path& dir : {samples, samples / "more"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() == ".hod") files.emplace_back(e.file_size(), e.path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> largest;
    for (size_t i = 0; i < files.size() && i < count; ++i) largest.push_back(files[i].second);
    return largest;
}

}  // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("TESSARY_HOD_SAMPLES");
    const fs::path samples = argc > 1 ? fs::path(argv[1]) : env && *env ? fs::path(env) : fs::path("../shared/hod-samples");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::vector<fs::path> files = Largest(samples, 2);
    if (files.empty()) {
        std::printf("bench_glb: no HOD file in %s: nothing measured\n", samples.string().c_str());
        return 0;
    }
    const fs::path out = fs::temp_directory_path() / ("tessary-bench-glb-" + std::to_string(std::random_device{}()));
    fs::create_directories(out);
    std::printf("bench_glb: best of %d runs, %u cores\n", runs, tessary::WorkPoolSize());
    for (const fs::path& file : files) {
        tessary::LoadSink sink;
        tessary::LoadRequest request;
        request.hodPath = file.string();
        const tessary::LoadOutcome outcome = tessary::LoadHOD(request, {}, sink);
        const tessary::HodModel& model = *outcome.model;
        const tessary::GltfFileHash hash = tessary::HashForGltf(model.fileBytes);
        std::printf("%s: %.1f MB\n", file.filename().string().c_str(), static_cast<double>(fs::file_size(file)) / 1e6);
        // The best time of `f` over the runs, each with the images made
        // before it, in a cache of its own (an emission image is taken once),
        // and the files written before removed (their pages are not freed
        // within the time).
        const auto withImages = [&](auto&& f) {
            double best = 1e300;
            for (int r = 0; r < runs; ++r) {
                tessary::TextureCache cache(true);
                tessary::PrepareGltfImages(model, cache);
                cache.Wait();
                for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
                best = std::min(best, BestMs(1, [&] { f(cache); }));
            }
            return best;
        };
        for (const bool all : {true, false}) {
            tessary::LoadOptions options;
            options.extractGltf = true;
            if (all) options.SetLodText("all");
            tessary::HodStream stream(model.fileBytes);
            tessary::LoadContext ctx(stream, file.string(), options, sink);
            ctx.outputDir = out;
            const double exportMs =
                withImages([&](tessary::TextureCache& cache) { tessary::ExportGltf(ctx, model, &cache, &hash); });
            const fs::path glbPath = out / tessary::GltfFileName(ctx);
            const double glbMB = static_cast<double>(fs::file_size(glbPath)) / 1e6;

            tessary::GltfOptions gltfOptions;
            gltfOptions.rootName = ctx.HodStem();
            gltfOptions.allLevels = all;
            tessary::gltf::GlbDocument glb;
            const double buildMs = withImages([&](tessary::TextureCache& cache) {
                tessary::GltfReport report;
                tessary::gltf::Builder builder(model, report, cache, &hash);
                builder.Build(gltfOptions);
                glb = builder.TakeGlb();
            });
            const double writeMs = withImages([&](tessary::TextureCache&) {
                tessary::OutputFile target(glbPath);
                tessary::gltf::WriteGlb(glb, target);
                target.Commit();
            });
            // The same bytes into a new file in one write: what the file's pages cost.
            const std::string bytes(static_cast<size_t>(glbMB * 1e6), 'x');
            const double plainMs = withImages([&](tessary::TextureCache&) {
                tessary::OutputFile target(out / "plain.bin");
                target.Write(bytes);
                target.Commit();
            });
            std::printf("  %s: .glb %.1f MB  ExportGltf %6.2f ms = build %6.2f ms + write %6.2f ms;"
                        "  a plain write of its bytes %5.2f ms\n",
                        all ? "--lod all" : "--lod 0  ", glbMB, exportMs, buildMs, writeMs, plainMs);
        }
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    return 0;
}
