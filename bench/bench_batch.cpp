// A whole mod at once: the command line over a built folder of model files
// with every export on, with one job and with a job per core, in one run.
//   bench_batch [files (default 300)] [runs (default 3)]
// Builds the folder in the system's temporary folder, runs the command line's
// own code in this process (logs and summary lines to the null device), and
// prints the best time of each over the runs and their ratio (target: 0.3 at
// most on a machine of 4 cores or more).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "tests/HodBuilder.h"

namespace {

namespace fs = std::filesystem;
using tessary::test::HodBuilder;
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// One ship of about 500 KB: two 256 x 256 DXT5 textures with their mip chains
// and one 64 x 64 8888 texture, a MULT mesh of three levels (4000, 2000, 800
// vertices, a triangle list over them), the hierarchy of its joint, the owner.
HodBuilder Ship(int n) {
    HodBuilder b;
    b.Start("Ship " + std::to_string(n));
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> unit(-10.0f, 10.0f);
    const auto texture = [&](const std::string& name, const char* format, int side, int bytesPerBlockOrPixel) {
        b.Chunk("LMIP", [&](HodBuilder& c) {
            c.Name(name).Id(format);
            int levels = 0;
            for (int s = side; s >= 1; s /= 2) ++levels;
            c.Long(levels);
            for (int s = side; s >= 1; s /= 2) {
                c.Long(s).Long(s);
                const size_t bytes = std::string(format) == "8888"
                                         ? static_cast<size_t>(s) * s * 4
                                         : static_cast<size_t>(std::max(1, s / 4)) * std::max(1, s / 4) * bytesPerBlockOrPixel;
                std::vector<uint8_t> data(bytes);
                for (uint8_t& v : data) v = static_cast<uint8_t>(rng());
                c.Raw(data);
            }
        });
    };
    texture("ship" + std::to_string(n) + "/hull.psd[0]", "DXT5", 256, 16);
    texture("ship" + std::to_string(n) + "/glow.psd[1]", "DXT5", 256, 16);
    texture("ship" + std::to_string(n) + "/team.psd[2]", "8888", 64, 4);
    b.Typed("NRML", "MULT", [&](HodBuilder& c) {
        c.LongBE(0).Name("hull mesh").Name("Hull");
        const int vertices[] = {4000, 2000, 800};
        c.Long(3);
        for (int lod = 0; lod < 3; ++lod) {
            c.Typed("NRML", "BMSH", [&](HodBuilder& m) {
                m.LongBE(0).Long(lod).Long(1);  // nBMSHLength, nLoD, nTextureGroups
                m.Long(0).Long(0x1B).Long(vertices[lod]);
                for (int v = 0; v < vertices[lod]; ++v)
                    m.Floats({unit(rng), unit(rng), unit(rng), 1, 0, 1, 0, 0, unit(rng) / 20 + 0.5f, unit(rng) / 20 + 0.5f});
                const int indices = vertices[lod] / 3 * 3;
                m.Short(1).Short(0x202).Short(0).Long(indices);
                for (int i = 0; i < indices; ++i) m.Short(static_cast<int16_t>(i));
            });
        }
    });
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [](HodBuilder& d) {
        d.Chunk("HIER", [](HodBuilder& h) {
            h.Long(2);
            h.Name("Root").Long(0).Floats({0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}).Byte(0).Byte(0).Byte(0);
            h.Name("Hull").Name("Root").Floats({1, 2, 3, 0, 0.5f, 0, 1, 1, 1, 0, 0, 0}).Byte(0).Byte(0).Byte(0);
        });
    });
    b.Typed("FORM", "INFO", [](HodBuilder& f) { f.Chunk("OWNR", [](HodBuilder& o) { o.Name("Owner"); }); });
    return b;
}

std::string ReadText(const fs::path& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

double RunSeconds(const fs::path& mod, const fs::path& out, unsigned jobs) {
    std::error_code ec;
    fs::remove_all(out, ec);
    std::FILE* null = std::fopen(kNullDevice, "wb");
    const fs::path errPath = out.parent_path() / "stderr.txt";
    std::FILE* err = std::fopen(errPath.string().c_str(), "wb");
    const std::vector<std::string> args = {"--quiet", "--jobs", std::to_string(jobs), "--extract-objects",
                                           "--extract-textures", "--debug-file", "--show-hierarchy",
                                           "--output-dir", out.string(), mod.string()};
    const auto t0 = Clock::now();
    const int status = tessary::cli::RunCommandLine(args, {null, err, false});
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::fclose(null);
    std::fclose(err);
    if (status != 0) {
        std::fprintf(stderr, "bench_batch: the run ended with status %d:\n%s", status,
                     ReadText(errPath).c_str());
        fs::remove_all(out.parent_path(), ec);
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const unsigned cores = tessary::cli::CoreCount();

    const fs::path root = fs::temp_directory_path() / ("tessary-bench-batch-" + std::to_string(std::random_device{}()));
    const fs::path mod = root / "mod", out = root / "out";
    int64_t bytes = 0;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = mod / ("race" + std::to_string(i % 4)) / ("ship" + std::to_string(i / 4));
        fs::create_directories(folder);
        const HodBuilder b = Ship(i);
        b.WriteTo(folder / "ship.hod");  // files of one name in every folder
        bytes += static_cast<int64_t>(b.Size());
    }
    std::printf("bench_batch: %d model files, %.1f MB, every export on; %u cores, best of %d runs\n", files,
                static_cast<double>(bytes) / 1e6, cores, runs);

    double one = 1e300, all = 1e300;
    for (int r = 0; r < runs; ++r) {
        one = std::min(one, RunSeconds(mod, out, 1));
        all = std::min(all, RunSeconds(mod, out, cores));
    }
    size_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) ++written;
    std::printf("  --jobs 1:  %8.3f s\n", one);
    std::printf("  --jobs %-3u %8.3f s\n", cores, all);
    std::printf("  ratio %.3f (target: 0.3 at most with 4 cores or more); %zu files written per run\n", all / one,
                written);
    // Other work on the machine takes the cores the jobs would use: say how much there was.
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        double minute = 0;
        if (std::fscanf(load, "%lf", &minute) == 1) std::printf("  load average of the last minute: %.1f\n", minute);
        std::fclose(load);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
