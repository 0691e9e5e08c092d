// What a load writes: only inside its output folder whatever the file names
// its meshes and textures, never a line of OBJ/MTL text broken by a name,
// never through a link or other thing planted at a name it writes, never a
// cut file in place of a complete one. (A batch that goes on past a file that
// fails: BatchRun.FailingFilesInTheMiddleDoNotStopTheOthers.)

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "base/OutputFile.h"
#include "base/Text.h"

#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::TempDir;

// A VARY mesh of one triangle: three vertices, three wedges, one face of `material`.
void WriteVary(HodBuilder& b, const std::string& name, int32_t material) {
    b.Chunk("VARY", [&](HodBuilder& c) {
        c.Name(name).Name("Root");
        c.Long(3).Long(3).Long(1).Long(0).Long(0);  // vertices, wedges, faces, collapses, SetUVS
        for (int v = 0; v < 3; ++v) c.Floats({float(v), 1, 2});
        for (int w = 0; w < 3; ++w) c.Long(w).Floats({0, 0, 1, 0.5f, 0.25f}).Long(-1);
        c.Long(material).Long(0).Long(1).Long(2).Zeros(12);
    });
}

// A complete model: one DXT5 texture, one MULT mesh (and with `vary` one VARY
// mesh, whose face has the name's own material) per name, a hierarchy whose
// joints carry the same names, and the owner form; with `tga` an 8888 texture
// "paint" too.
HodBuilder Model(const std::vector<std::string>& names, size_t vertices = 3, bool vary = false, bool tga = false) {
    HodBuilder b;
    b.Start();
    for (size_t i = 0; i < names.size(); ++i) test::AddSmallDXT5(b, "x/" + names[i] + ".abc[" + std::to_string(i % 10) + "]");
    if (tga) test::AddLMIP(b, "x/paint.abc[1]", "8888", {{2, 2, 16, 0x40}});
    test::TexGroup group;
    for (size_t v = 0; v < vertices; ++v) group.vertices.push_back({float(v), 1, 2, 0, 0, 1, 0.5f, 0.25f});
    group.indexGroups = {{0x202, {0, 1, 2}}};
    for (const std::string& name : names) test::WriteMULT(b, name, {{0, {group}}});
    if (vary)
        for (size_t i = 0; i < names.size(); ++i) WriteVary(b, names[i], static_cast<int32_t>(i));
    b.EndHVMD();
    test::Dtrm(b, static_cast<int32_t>(names.size()) + 1, [&](HodBuilder& h) {
        test::Joint(h, "Root", "");
        for (const std::string& name : names) test::Joint(h, name, "Root");
    });
    test::Info(b, "Owner");
    return b;
}

LoadOptions EveryOption() {
    LoadOptions o;
    o.extractObjects = o.extractTextures = o.showHierarchy = o.reverseUV = o.debugToFile = true;
    return o;
}

// Every option on and every kind of file written: the glTF file, and PNG files beside the DDS and TGA ones.
LoadOptions EveryOutput() {
    LoadOptions o = EveryOption();
    o.extractGltf = true;
    o.textureFormat = TextureFileFormat::Both;
    return o;
}

LoadOutcome LoadInto(const HodBuilder& b, const TempDir& dir, RecordingSink* log = nullptr,
                     const std::string& name = "model.hod", const LoadOptions& options = EveryOption()) {
    b.WriteTo(dir / name);
    test::SaveFixtureCopy(b);
    std::filesystem::create_directories(dir / "out");
    RecordingSink own;
    RecordingSink& sink = log ? *log : own;
    LoadRequest request;
    request.hodPath = (dir / name).string();
    request.outputDir = dir / "out";
    return LoadHOD(request, options, sink);
}

// A name with its control characters as \xNN, for messages.
std::string Shown(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Every file below `root`, as paths relative to it.
std::vector<std::string> Tree(const std::filesystem::path& root) {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        all.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(all.begin(), all.end());
    return all;
}

TEST(RobustnessOutputs, HostileNamesStayInsideTheOutputFolder) {
    const std::vector<std::string> names = {
        "../../escape", "/etc/passwd", "..\\..\\win", "c:drive", "ctl\x01\x1f\x7f", "a*b?c\"d<e>f|g", ".", "..",
        "line\r\nbreak", "lf\nonly", "cr\ronly", "tab\tvt\vff\f", std::string("nul\0byte", 8), "esc\x1b[2J",
    };
    TempDir dir;
    const LoadOutcome outcome = LoadInto(Model(names, 3, true), dir);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    const std::vector<std::string> written = Tree(dir.path());
    for (const std::string& path : written) {
        EXPECT_TRUE(path == "model.hod" || path == "out" || path.rfind("out/", 0) == 0) << path;
        if (path.rfind("out/", 0) == 0) {
            const std::string file = path.substr(4);
            EXPECT_EQ(file.find('/'), std::string::npos) << path;  // no sub-folders made either
            EXPECT_EQ(file.find('\\'), std::string::npos) << path;
            EXPECT_EQ(file.find(':'), std::string::npos) << path;
            for (char c : file) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << path;
            EXPECT_EQ(file.find(".tmp-"), std::string::npos) << "temporary file left: " << path;
        }
    }
    // One OBJ per mesh, one DDS per texture, the debug file.
    const auto count = [&](const std::string& ext) {
        return std::count_if(written.begin(), written.end(),
                             [&](const std::string& p) { return p.size() > ext.size() && p.ends_with(ext); });
    };
    EXPECT_EQ(count(".obj"), 2 * static_cast<long>(names.size()));  // a MULT and a VARY mesh each
    EXPECT_GE(count(".DDS"), 1);
    EXPECT_EQ(count("_debug.txt"), 1);

    // The OBJ and MTL text: every line ends with CR LF and holds no control
    // character, whatever the names of the meshes and textures; each name
    // stands on its own line with "_" for each control character; every
    // material used is defined, and every mtllib names a file written.
    std::vector<std::string> lines;
    std::set<std::string> defined, used;
    for (const std::string& path : written) {
        if (!path.ends_with(".obj") && !path.ends_with(".mtl")) continue;
        const std::string text = test::ReadFile(dir / path);
        ASSERT_TRUE(text.ends_with("\r\n")) << path;
        for (const std::string& line : test::CrLfLines(text)) {
            for (char c : line) {
                const auto b = static_cast<unsigned char>(c);
                EXPECT_TRUE(b >= 0x20 && b != 0x7F) << path << ": " << Shown(line);
            }
            if (line.rfind("newmtl ", 0) == 0) defined.insert(line.substr(7));
            if (line.rfind("usemtl ", 0) == 0) used.insert(line.substr(7));
            if (line.rfind("mtllib ", 0) == 0) {
                EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out" / line.substr(7))) << line;
            }
            lines.push_back(line);
        }
    }
    EXPECT_FALSE(used.empty());
    for (const std::string& name : used) EXPECT_TRUE(defined.count(name)) << name;
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    ASSERT_EQ(outcome.model->meshes.VARY.size(), names.size());
    for (const VARYRecord& vary : outcome.model->meshes.VARY)
        EXPECT_TRUE(has("g " + SafeLineText(vary.sName))) << Shown(vary.sName);
    EXPECT_TRUE(has("g line__break"));
    size_t brokenNames = 0;
    // The MTL files hold the materials their OBJ files use.
    for (const TextureGroupEntry& group : outcome.model->textures.groups) {
        if (!used.count(SafeLineText(group.Name))) continue;
        EXPECT_TRUE(has("newmtl " + SafeLineText(group.Name))) << Shown(group.Name);
        brokenNames += group.Name.find_first_of("\r\n") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(brokenNames, 3u);  // the texture names with CR or LF reach the MTL text
    ASSERT_FALSE(outcome.model->textures.groups.empty());
    EXPECT_TRUE(has("usemtl " + SafeLineText(outcome.model->textures.groups[0].Name)));
}

// What stands at a path, for comparing before and after: its kind and its
// bytes or its link's target.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root, const std::string& skip) {
    std::map<std::string, std::string> all;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        const std::string rel = std::filesystem::relative(it->path(), root).string();
        if (rel == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const auto status = std::filesystem::symlink_status(it->path());
        if (std::filesystem::is_symlink(status))
            all[rel] = "link to " + std::filesystem::read_symlink(it->path()).string();
        else if (std::filesystem::is_regular_file(status))
            all[rel] = "file " + test::ReadFile(it->path());
        else
            all[rel] = "kind " + std::to_string(static_cast<int>(status.type()));
    }
    return all;
}

enum class Plant { LinkToVictim, DanglingLink, HardLinkToVictim, Folder, Fifo };
enum class Where { Final, Temporary, EveryTemporary };

// Plants `what` at `path`: the victim and the dangling link's target stand outside the output folder.
void PlantAt(const std::filesystem::path& path, Plant what, const TempDir& dir) {
    switch (what) {
        case Plant::LinkToVictim: std::filesystem::create_symlink(dir / "victim.txt", path); break;
        case Plant::DanglingLink: std::filesystem::create_symlink(dir / "outside" / "new.txt", path); break;
        case Plant::HardLinkToVictim: std::filesystem::create_hard_link(dir / "victim.txt", path); break;
        case Plant::Folder: std::filesystem::create_directory(path); break;
        case Plant::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    }
}

// Temporary names of a known suffix for one test, random again afterwards.
struct KnownSuffixes {
    KnownSuffixes() {
        OutputFile::SetSuffixSourceForTests([](int attempt) { return std::string(16, static_cast<char>('a' + attempt)); });
    }
    ~KnownSuffixes() { OutputFile::SetSuffixSourceForTests(nullptr); }
    static std::string TempName(const std::string& name, int attempt) {
        return "." + name.substr(0, 64) + ".tmp-" + std::string(16, static_cast<char>('a' + attempt));
    }
};

// A link, a hard link, a folder or a FIFO planted at the name of any file a
// load writes (OBJ, MTL, DDS, TGA, PNG, glTF, the debug file), or at its temporary name:
// nothing outside the output folder changes, nothing hangs, and the file is
// either put in place as a plain file of the same bytes as a clean load's, or
// its export fails with a report, the planted thing left as it was.
TEST(RobustnessOutputs, ThingsPlantedAtTheNamesALoadWritesRedirectNothing) {
    const HodBuilder model = Model({"Hull"}, 3, false, true);
    TempDir cleanDir;
    const LoadOutcome clean = LoadInto(model, cleanDir, nullptr, "model.hod", EveryOutput());
    ASSERT_TRUE(clean.completed) << clean.error;
    std::vector<std::string> targets;
    for (const std::filesystem::path& p : clean.written) targets.push_back(p.filename().string());
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"Hull[0].DDS", "Hull[0].png", "model.glb", "model_Hull_1_lod0.mtl",
                                                 "model_Hull_1_lod0.obj", "model_debug.txt", "paint[1].TGA",
                                                 "paint[1].png"}));

    KnownSuffixes suffixes;
    for (const std::string& target : targets)
        for (const Plant plant : {Plant::LinkToVictim, Plant::DanglingLink, Plant::HardLinkToVictim, Plant::Folder, Plant::Fifo})
            for (const Where where : {Where::Final, Where::Temporary, Where::EveryTemporary}) {
                SCOPED_TRACE(target + ", plant " + std::to_string(static_cast<int>(plant)) + " at " +
                             std::to_string(static_cast<int>(where)));
                TempDir dir;
                std::filesystem::create_directories(dir / "out");
                std::filesystem::create_directories(dir / "outside");
                {
                    std::ofstream victim(dir / "victim.txt", std::ios::binary);
                    victim << "victim's own bytes";
                }
                std::vector<std::filesystem::path> planted;
                if (where == Where::Final) planted.push_back(dir / "out" / target);
                for (int attempt = 0; attempt < (where == Where::EveryTemporary ? 8 : where == Where::Temporary ? 1 : 0);
                     ++attempt)
                    planted.push_back(dir / "out" / KnownSuffixes::TempName(target, attempt));
                for (const std::filesystem::path& p : planted) PlantAt(p, plant, dir);
                model.WriteTo(dir / "model.hod");
                const auto outsideBefore = Snapshot(dir.path(), "out");
                const auto plantedBefore = Snapshot(dir / "out", "");

                RecordingSink sink;
                const LoadOutcome o = LoadInto(model, dir, &sink, "model.hod", EveryOutput());

                EXPECT_EQ(Snapshot(dir.path(), "out"), outsideBefore);
                EXPECT_FALSE(std::filesystem::exists(dir / "outside" / "new.txt"));
                const auto inside = Snapshot(dir / "out", "");
                const bool refused = where == Where::EveryTemporary || (where == Where::Final && plant == Plant::Folder);
                if (!refused) {
                    EXPECT_TRUE(o.completed) << o.error;
                    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "out" / target)));
                    EXPECT_EQ(test::ReadFile(dir / "out" / target), test::ReadFile(cleanDir / "out" / target));
                } else {
                    EXPECT_FALSE(o.completed);
                    const std::string verb = where == Where::EveryTemporary ? "cannot create " : "cannot write ";
                    EXPECT_NE(o.error.find(verb), std::string::npos) << o.error;
                    EXPECT_NE(o.error.find(target), std::string::npos) << o.error;
                }
                if (where == Where::EveryTemporary) {
                    EXPECT_FALSE(inside.count(target)) << "a file was made anyway";
                } else if (where == Where::Final && plant == Plant::Folder) {
                    EXPECT_TRUE(std::filesystem::is_directory(dir / "out" / target));
                }
                // What was planted at temporary names is not the load's to remove or change.
                if (where != Where::Final) {
                    for (const auto& [name, before] : plantedBefore) {
                        ASSERT_TRUE(inside.count(name)) << name;
                        EXPECT_EQ(inside.at(name), before) << name;
                    }
                }
                // No temporary file of the load's own is left behind, and an OBJ
                // file in place names no MTL file that failed.
                for (const auto& [name, kind] : inside) {
                    if (name.find(".tmp-") != std::string::npos) {
                        EXPECT_TRUE(plantedBefore.count(name)) << "left behind: " << name;
                    }
                    if (name.ends_with(".obj") && kind.rfind("file ", 0) == 0) {
                        for (const std::string& line : test::CrLfLines(kind.substr(5)))
                            if (line.rfind("mtllib ", 0) == 0) {
                                EXPECT_TRUE(std::filesystem::is_regular_file(
                                    std::filesystem::symlink_status(dir / "out" / line.substr(7))))
                                    << line;
                            }
                    }
                }
            }
}

// The texture's and the mesh's exports fail, not the walk: each is reported
// and the chunks after them are still read.
TEST(RobustnessOutputs, NameOfThousandsOfCharactersFailsItsExportsAndTheWalkGoesOn) {
    TempDir dir;
    RecordingSink sink;
    const LoadOutcome outcome = LoadInto(Model({std::string(5000, 'n')}), dir, &sink);
    EXPECT_EQ(outcome.end, LoadEnd::Failed);
    EXPECT_EQ(outcome.failedChunks, 2);
    EXPECT_EQ(outcome.error.rfind("ExtractTexture failed at offset ", 0), 0u) << outcome.error;
    EXPECT_TRUE(outcome.error.ends_with(" (and 1 more)")) << outcome.error;
    for (const char* reader : {"ExtractTexture", "ReadMULT"}) {
        const auto report = std::find_if(sink.log.begin(), sink.log.end(), [&](const std::string& line) {
            return line.rfind(std::string(reader) + " failed at offset ", 0) == 0;
        });
        ASSERT_NE(report, sink.log.end()) << reader;
        EXPECT_NE(report->find("cannot create"), std::string::npos) << *report;
    }
    EXPECT_EQ(outcome.model->meshes.MULT.size(), 1u);
    EXPECT_EQ(outcome.model->structure.INFO.sName, "Owner");
    EXPECT_EQ(sink.log.back(), "Not read completely: " + outcome.error);
    for (const std::string& path : Tree(dir.path())) EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
}

// A disk that fills up part-way through an export: the child process may
// write files of at most `limit` bytes, so the bigger OBJ fails in the middle.
TEST(RobustnessOutputs, ExportThatFailsPartWayKeepsTheEarlierFile) {
    TempDir dir;
    ASSERT_TRUE(LoadInto(Model({"Hull"}, 3), dir).completed);
    const std::filesystem::path obj = dir / "out" / "model_Hull_1_lod0.obj";
    const std::string complete = test::ReadFile(obj);
    ASSERT_FALSE(complete.empty());

    const HodBuilder bigger = Model({"Hull"}, 3000);
    bigger.WriteTo(dir / "model.hod");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        LoadOptions options = EveryOption();
        options.debugToFile = false;  // the log of 3000 vertices would not fit either
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = (dir / "model.hod").string();
        request.outputDir = dir / "out";
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        const bool reported = outcome.end == LoadEnd::Failed &&
                              outcome.error.find("cannot write") != std::string::npos &&
                              outcome.error.rfind("ReadMULT failed at offset ", 0) == 0 &&
                              sink.log.back() == "Not read completely: " + outcome.error;
        const bool walkedOn = outcome.model->structure.INFO.sName == "Owner";
        ::_exit(reported ? (walkedOn ? 0 : 2) : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2
                                              ? "the walk did not go on to FORM INFO after the failed export"
                                              : "the failed write was not reported as a ReadMULT error");
    EXPECT_EQ(test::ReadFile(obj), complete);
    for (const std::string& path : Tree(dir.path())) EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
}

// The program under a file-size limit: SIGXFSZ does not end it; the write
// that passes the limit fails as an error of its file, which says so, and the
// files after it are read and written.
TEST(RobustnessOutputs, FileSizeLimitFailsTheWriteNotTheProgram) {
    TempDir dir;
    Model({"Hull"}, 3000).WriteTo(dir / "a.hod");
    Model({"Hull"}, 3).WriteTo(dir / "b.hod");
    const std::string command = "ulimit -f 64; '" + std::string(TESSARY_CLI) + "' --quiet --extract-objects --output-dir '" +
                                (dir / "out").string() + "' '" + (dir / "a.hod").string() + "' '" +
                                (dir / "b.hod").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = test::ReadFile(dir / "err.txt");
    EXPECT_NE(err.find("a.hod: walked "), std::string::npos) << err;
    EXPECT_NE(err.find("failed at offset "), std::string::npos) << err;
    EXPECT_NE(err.find("cannot write "), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_NE(err.find("b.hod: walked "), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out" / "b" / "b_Hull_1_lod0.obj"));
    for (const std::string& path : Tree(dir.path())) EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
}

// SIGINT or SIGTERM while files are being written: their temporary files are
// removed, the files in place stay, and the program ends with the signal.
TEST(RobustnessOutputs, SignalRemovesTheTemporaryFilesOfWritesInProgress) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            HandleSignalsForOutputs();
            OutputFile done(dir / "done.txt");
            done.Write("whole");
            done.Commit();
            OutputFile a(dir / "a.txt"), b(dir / "b.txt");
            a.Write("part");
            b.Write(std::string(1 << 20, 'b'));
            ::raise(signal);
            ::_exit(0);  // not reached
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Tree(dir.path()), std::vector<std::string>{"done.txt"});
    }
}

}  // namespace
}  // namespace tessary
