// Every export against the walk alone, over the real samples, in one run:
//   (a) the command line with every export on (OBJ/MTL, DDS/TGA and PNG,
//       glTF of every level, the debug file, the tree) on all cores, against
//       the walk alone on all cores (goal: 3x at most);
//   (b) every export on all cores against every export on one (goal: below 1,
//       on Linux and under wine);
//   (c) the bytes of every sample texture's PNG file against the encoder of
//       the previous release (stb_image_write, the Up filter, zlib's level 6
//       where zlib is, stb's own deflate otherwise; goal: 1.1x at most), and
//       the time of both.
// Usage: bench_exports [folder ...] [--runs N]
// The folders default to $TESSARY_HOD_SAMPLES (or ../shared/hod-samples) with
// its more/ folder and ../shared/hod-samples-new beside it; files are read
// where they are, the exports go to the system's temporary folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "bench/BenchSupport.h"
#include "cli/Batch.h"
#include "export/PngFile.h"
#include "load/LoadHOD.h"
#include "model/TextureImage.h"

#ifdef TESSARY_BENCH_ZLIB
#include <zlib.h>

namespace {
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int level) {
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out) return nullptr;
    if (compress2(out, &size, data, static_cast<uLong>(length), level) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}
}  // namespace
#define STBIW_ZLIB_COMPRESS ZlibCompress
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
using tessary::bench::BestMs;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The PNG of the previous release: R G B A rows, each against the one above.
std::string PreviousPng(const tessary::TextureImage& image) {
    std::string png;
    stbi_write_png_compression_level = 6;
    stbi_write_force_png_filter = 2;
    stbi_write_png_to_func(Append, &png, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return png;
}

// The processor time of the process so far, every thread's, in
// milliseconds (user and system); 0 where the system does not say.
double CpuMs() {
#ifdef _WIN32
    return 0;
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#endif
}

// One run of the command line's own code; its time in milliseconds, and
// the processor time it took added to `cpu`.
double RunMs(const std::vector<std::string>& args, double* cpu = nullptr) {
    std::FILE* null = std::fopen(kNullDevice, "wb");
    const double c0 = CpuMs();
    const auto t0 = tessary::bench::Clock::now();
    tessary::cli::RunCommandLine(args, {null, null, false});
    const double ms = std::chrono::duration<double, std::milli>(tessary::bench::Clock::now() - t0).count();
    if (cpu) *cpu += CpuMs() - c0;
    std::fclose(null);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<fs::path> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            folders.push_back(a);
        }
    }
    if (folders.empty()) {
        const char* env = std::getenv("TESSARY_HOD_SAMPLES");
        const fs::path samples = env && *env ? fs::path(env) : fs::path("../shared/hod-samples");
        for (const fs::path& f : {samples, samples / "more", samples.parent_path() / "hod-samples-new"})
            if (fs::is_directory(f)) folders.push_back(f);
    }
    std::vector<fs::path> files;
    int64_t bytes = 0;
    for (const fs::path& folder : folders) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file() && tessary::cli::HasHodExtension(e.path())) {
                files.push_back(e.path());
                bytes += static_cast<int64_t>(e.file_size());
            }
    }
    if (files.empty()) {
        std::printf("bench_exports: no HOD file in the folders given: nothing measured\n");
        return 0;
    }
    std::sort(files.begin(), files.end());
    const unsigned cores = tessary::cli::CoreCount();
    const fs::path out = fs::temp_directory_path() / ("tessary-bench-exports-" + std::to_string(std::random_device{}()));
    std::printf("bench_exports: %zu files, %.1f MB, %u cores, best of %d runs\n", files.size(),
                static_cast<double>(bytes) / 1e6, cores, runs);

    std::vector<std::string> walk = {"--quiet", "--jobs", std::to_string(cores)};
    std::vector<std::string> every = {"--quiet",          "--extract-objects", "--extract-textures",
                                      "--texture-format", "both",              "--export-gltf",
                                      "--lod",            "all",               "--debug-file",
                                      "--show-hierarchy", "--output-dir",      out.string()};
    for (const fs::path& f : files) {
        walk.push_back(f.string());
        every.push_back(f.string());
    }
    std::vector<std::string> everyAll = every, everyOne = every;
    everyAll.insert(everyAll.begin() + 1, {"--jobs", std::to_string(cores)});
    everyOne.insert(everyOne.begin() + 1, {"--jobs", "1"});
    std::error_code ec;
    double walkCpu = 0, allCpu = 0;
    const double walkMs = BestMs(runs, [&] { RunMs(walk, &walkCpu); });
    double allMs = 1e300, oneMs = 1e300;
    for (int r = 0; r < runs; ++r) {
        fs::remove_all(out, ec);
        allMs = std::min(allMs, RunMs(everyAll, &allCpu));
        fs::remove_all(out, ec);
        oneMs = std::min(oneMs, RunMs(everyOne));
    }
    size_t written = 0;
    uintmax_t writtenBytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(out, ec))
        if (e.is_regular_file()) ++written, writtenBytes += e.file_size();
    fs::remove_all(out, ec);
    std::printf("  walk alone, --jobs %u:    %9.1f ms\n", cores, walkMs);
    std::printf("  every export, --jobs %u:  %9.1f ms (%zu files, %.1f MB)\n", cores, allMs, written,
                static_cast<double>(writtenBytes) / 1e6);
    std::printf("  every export, --jobs 1:   %9.1f ms\n", oneMs);
    std::printf("  every export / walk alone, all cores: %.2fx (goal: 3x at most)\n", allMs / walkMs);
    std::printf("  every export, --jobs %u / --jobs 1:   %.2f (goal: below 1)\n", cores, allMs / oneMs);
    if (walkCpu > 0)
        std::printf("  processor time of a run, all cores: walk %.1f ms, every export %.1f ms: %.1fx\n", walkCpu / runs,
                    allCpu / runs, allCpu / walkCpu);

    // The PNG files of every texture: bytes and time, now and before.
    std::vector<tessary::TextureImage> images;
    for (const fs::path& f : files) {
        tessary::LoadOptions options;
        tessary::LoadSink sink;
        tessary::LoadRequest request;
        request.hodPath = f.string();
        const tessary::LoadOutcome outcome = tessary::LoadHOD(request, options, sink);
        for (const tessary::LMIPRecord& t : outcome.model->textures.LMIP)
            if (auto image = tessary::DecodeTextureLevel(t, 0)) images.push_back(std::move(*image));
    }
    size_t nowBytes = 0, beforeBytes = 0;
    for (const auto& image : images) {
        nowBytes += tessary::EncodePng(image).size();
        beforeBytes += PreviousPng(image).size();
    }
    const double nowMs = BestMs(runs, [&] {
        for (const auto& image : images) tessary::EncodePng(image);
    });
    const double beforeMs = BestMs(runs, [&] {
        for (const auto& image : images) PreviousPng(image);
    });
    std::printf("  PNG files of %zu textures: %zu bytes, before %zu bytes: %.3fx (goal: 1.1x at most)\n",
                images.size(), nowBytes, beforeBytes, static_cast<double>(nowBytes) / static_cast<double>(beforeBytes));
    std::printf("  their encoding: %.1f ms, before %.1f ms: %.3fx\n", nowMs, beforeMs, nowMs / beforeMs);
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        double minute = 0;
        if (std::fscanf(load, "%lf", &minute) == 1) std::printf("  load average of the last minute: %.1f\n", minute);
        std::fclose(load);
    }
    return 0;
}
