// Memory and time per input byte on built bombs: small files that once cost
// far more than their size. Each kind is built at two sizes and run through
// the command line in a child process of its own (its peak memory from the
// system, its time from the clock); printed: the peak over the file's size,
// the time per megabyte, and how the time per byte grows from the smaller
// file to the larger (1.0: linear). Goal: peak at most 40x the file plus a
// fixed floor, time linear in the size.
//
//   build/bench/bench_bombs            (Linux only)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "tests/HodBuilder.h"
#include "tests/test_structure_fixtures.h"

namespace {

using tessary::test::HodBuilder;
namespace fs = std::filesystem;

// One DXT5 texture of 4 x 4: the meshes' texture group 0.
void Texture(HodBuilder& b, const std::string& name) {
    b.Chunk("LMIP", [&](HodBuilder& c) {
        c.Name(name).Id("DXT5").Long(1).Long(4).Long(4);
        for (int i = 0; i < 16; ++i) c.Byte(0x5A);
    });
}

// One texture group of three vertices and a triangle list over them.
void Group(HodBuilder& b, int32_t nTexture) {
    b.Long(nTexture).Long(0x1B).Long(3);
    for (int v = 0; v < 3; ++v) b.Floats({float(v), float(v % 2), 0, 1, 0, 0, 1, 0, 0.5f, 0.5f});
    b.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(1).Short(2);
}

void Mult(HodBuilder& b, const std::string& joint, int levels) {
    b.Typed("NRML", "MULT", [&](HodBuilder& c) {
        c.LongBE(0).Name(joint + " mesh").Name(joint).Long(levels);
        for (int lod = 0; lod < levels; ++lod)
            c.Typed("NRML", "BMSH", [&](HodBuilder& m) {
                m.LongBE(0).Long(lod).Long(1);
                Group(m, 0);
            });
    });
}

void End(HodBuilder& b, int joints) {
    b.EndHVMD();
    tessary::test::Dtrm(b, joints + 1, [&](HodBuilder& h) {
        tessary::test::Joint(h, "Root", "");
        for (int j = 0; j < joints; ++j) tessary::test::Joint(h, "J" + std::to_string(j), "Root");
    });
    tessary::test::Info(b, "Bench");
}

// Chunks of 8 bytes no reader knows.
HodBuilder TinyChunks(int n) {
    HodBuilder b;
    b.Start();
    for (int i = 0; i < n; ++i) b.Chunk("ABCD", [](HodBuilder&) {});
    End(b, 0);
    return b;
}

// GOBG meshes of one texture group each.
HodBuilder ManyGobg(int n) {
    HodBuilder b;
    b.Start();
    Texture(b, "t[0]");
    for (int i = 0; i < n; ++i)
        b.Typed("NRML", "GOBG", [&](HodBuilder& c) {
            c.LongBE(0).Name("g").Name("G" + std::to_string(i));
            c.Id("NRML").LongBE(0).Id("BMSH").LongBE(0).Long(0).Long(1);
            Group(c, 0);
        });
    End(b, 0);
    return b;
}

// Joints, each with a MULT mesh of `levels` levels.
HodBuilder JointsTimesLevels(int joints, int levels) {
    HodBuilder b;
    b.Start();
    Texture(b, "t[0]");
    for (int j = 0; j < joints; ++j) Mult(b, "J" + std::to_string(j), j == 0 ? levels : 1);
    End(b, joints);
    return b;
}

// VARY meshes beside many textures (texture groups).
HodBuilder VaryTimesGroups(int meshes, int textures) {
    HodBuilder b;
    b.Start();
    for (int t = 0; t < textures; ++t) Texture(b, "t" + std::to_string(t) + "[0]");
    for (int i = 0; i < meshes; ++i)
        b.Chunk("VARY", [&](HodBuilder& c) {
            c.Name("V" + std::to_string(i)).Name("Root");
            c.Long(3).Long(3).Long(1).Long(0).Long(0);
            for (int v = 0; v < 3; ++v) c.Floats({float(v), 1, 2});
            for (int w = 0; w < 3; ++w) c.Long(w).Floats({0, 0, 1, 0.5f, 0.25f}).Long(-1);
            c.Long(i % 100).Long(0).Long(1).Long(2).Zeros(12);  // within the texture-group table
        });
    End(b, 0);
    return b;
}

struct Run {
    double ms = 0;
    double peakMb = 0;
    int status = -1;
};

// tessary-cli with `args` in a child process; stdout dropped, stderr to `errPath`.
Run RunChild(const std::vector<std::string>& args, const fs::path& errPath) {
    std::fflush(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* null = std::fopen("/dev/null", "w");
        std::FILE* err = std::fopen(errPath.c_str(), "w");
        tessary::cli::BatchOutput io{null, err, false};
        ::_exit(tessary::cli::RunCommandLine(args, io));
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

struct Kind {
    const char* name;
    std::function<HodBuilder(int)> build;  // the bomb at scale 1 or 4
    std::vector<std::string> options;
};

}  // namespace

int main() {
    std::string templ = (fs::temp_directory_path() / "tessary-bench-bombs-XXXXXX").string();
    const fs::path dir = ::mkdtemp(templ.data());
    const Kind kinds[] = {
        {"tiny chunks (8 bytes each)", [](int s) { return TinyChunks(250000 * s); }, {"--export-gltf"}},
        {"GOBG meshes", [](int s) { return ManyGobg(10000 * s); }, {"--extract-objects"}},
        {"joints x levels", [](int s) { return JointsTimesLevels(500 * s, 50 * s); }, {"--export-gltf", "--lod", "all"}},
        {"VARY x texture groups", [](int s) { return VaryTimesGroups(250 * s, 250 * s); }, {"--extract-objects"}},
    };
    std::printf("%-28s %10s %10s %12s %12s %14s\n", "bomb", "size MB", "peak MB", "peak/size", "ms per MB",
                "time/byte x4");
    for (const Kind& k : kinds) {
        double perByte[2] = {0, 0};
        for (int s : {1, 4}) {
            const fs::path file = dir / "bomb.hod";
            size_t size = 0;
            {
                // Gone before the child starts, so that none of it counts in the child's memory.
                const HodBuilder b = k.build(s);
                size = b.Size();
                b.WriteTo(file);
            }
            fs::remove_all(dir / "out");
            std::vector<std::string> args = {"--quiet", "--jobs", "1", "--output-dir", (dir / "out").string()};
            args.insert(args.end(), k.options.begin(), k.options.end());
            args.push_back(file.string());
            const Run r = RunChild(args, dir / "err.txt");
            const double mb = static_cast<double>(size) / 1e6;
            perByte[s == 1 ? 0 : 1] = r.ms / mb;
            std::printf("%-28s %10.2f %10.1f %12.1f %12.1f %14s%s\n", k.name, mb, r.peakMb, r.peakMb / mb, r.ms / mb,
                        s == 1 ? "" : std::to_string(perByte[1] / perByte[0]).substr(0, 4).c_str(),
                        r.status == 0 ? "" : ("  (exit " + std::to_string(r.status) + ")").c_str());
            if (r.status != 0) {
                std::FILE* err = std::fopen((dir / "err.txt").c_str(), "r");
                char line[400] = {};
                if (err && std::fgets(line, sizeof line, err)) std::printf("    %s", line);
                if (err) std::fclose(err);
            }
        }
    }
    // The floor: the smallest file the program reads.
    HodBuilder small;
    small.Start();
    End(small, 0);
    small.WriteTo(dir / "small.hod");
    const Run floor = RunChild({"--quiet", (dir / "small.hod").string()}, dir / "err.txt");
    std::printf("floor: a %zu-byte file peaks at %.1f MB\n", small.Size(), floor.peakMb);
    fs::remove_all(dir);
    return 0;
}
