// The reference run of the real samples: for every sample, the outcome, the
// whole log, the tree, the rows and the list of every file a load with every
// option on writes are held in tests/reference/<sample>.txt; the text files it
// writes (OBJ, MTL, the debug log) in tests/reference/<sample>/ as they are, so
// that a change reads as a diff; the others by hash in the list: DDS and TGA
// files by size and bytes, PNG files by what they show and the glTF file by
// what it holds (their bytes depend on the build's deflate). A change of the walk or an export that changes any of it
// fails here. The reference folder is walked: a sample missing from the samples
// folder fails, as does a sample without a reference.
//
// When a change is meant, run this test with TESSARY_UPDATE_REFERENCE=1: it
// rewrites every reference file that differs (and removes the text files no
// longer written), then fails listing each file it rewrote, so that a variable
// left set never passes silently. Review the files with git diff and run the
// test again without the variable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/PngSupport.h"
#include "tests/TestSupport.h"

namespace tessary::test {
namespace {

// Control characters and the backslash written as escapes, so that one log
// line stays one line of the reference file.
std::string Escaped(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex64(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// A PNG file by what it shows: its size and its pixels' hash. Its bytes
// depend on the build's deflate (zlib's where there is one, stb's otherwise).
std::string PngContent(std::string_view bytes) {
    const std::optional<TextureImage> image = DecodePng(bytes);
    if (!image) return "no PNG " + Hex64(Fnv1a64(bytes));
    return "png " + std::to_string(image->width) + " x " + std::to_string(image->height) + " " +
           Hex64(Fnv1a64(std::string_view(reinterpret_cast<const char*>(image->rgba.data()), image->rgba.size())));
}

// Every number of a JSON document as a float: the last bits of a double
// worked out with sin and cos differ between C libraries (glibc's, MinGW's).
void AsFloats(nlohmann::json& j) {
    if (j.is_number_float()) {
        j = static_cast<double>(static_cast<float>(j.get<double>()));
    } else if (j.is_structured()) {
        for (auto& item : j) AsFloats(item);
    }
}

// A glTF file by what it holds: its JSON (numbers as floats) less where its
// buffer views lie, and each view's bytes, the PNG images' by what they show.
std::string GlbContent(std::string_view bytes) {
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    nlohmann::json doc;
    std::string_view bin;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t length = std::min<size_t>(u32(at), bytes.size() - at - 8);
        const std::string_view data = bytes.substr(at + 8, length);
        if (u32(at + 4) == 0x4E4F534Au) doc = nlohmann::json::parse(data, nullptr, false);  // "JSON"
        if (u32(at + 4) == 0x004E4942u) bin = data;                                          // "BIN"
        at += 8 + length;
    }
    if (!doc.is_object()) return "no glTF " + Hex64(Fnv1a64(bytes));
    std::set<size_t> images;
    for (const auto& image : doc.value("images", nlohmann::json::array()))
        if (image.contains("bufferView")) images.insert(image["bufferView"].get<size_t>());
    std::string content;
    const nlohmann::json views = doc.value("bufferViews", nlohmann::json::array());
    for (size_t i = 0; i < views.size(); ++i) {
        nlohmann::json view = views[i];
        const size_t offset = view.value("byteOffset", size_t{0}), length = view.value("byteLength", size_t{0});
        const std::string_view data = offset <= bin.size() ? bin.substr(offset, length) : std::string_view();
        view.erase("byteOffset");
        view.erase("byteLength");
        content += view.dump() + (images.count(i) ? PngContent(data) : Hex64(Fnv1a64(data))) + "\n";
    }
    doc.erase("bufferViews");
    doc.erase("buffers");
    AsFloats(doc);
    return "glb " + Hex64(Fnv1a64(doc.dump() + "\n" + content));
}

// What a load writes that is kept as text in the reference.
bool IsTextOutput(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    return ext == ".obj" || ext == ".mtl" || ext == ".txt";
}

// A reference: the run's text, and the text files the load wrote by name.
struct Reference {
    std::string run;
    std::map<std::string, std::string> textFiles;
};

// Everything a load of `hod` with every option on shows and writes.
Reference ReferenceRun(const std::filesystem::path& hod) {
    TempDir out;
    LoadOptions options;
    options.extractObjects = true;
    options.extractTextures = true;
    options.textureFormat = TextureFileFormat::Both;
    options.extractGltf = true;
    options.SetLodText("all");
    options.showHierarchy = true;
    options.debugToFile = true;
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = hod.string();
    request.outputDir = out.path();
    const LoadOutcome outcome = LoadHOD(request, options, sink);

    Reference ref;
    std::string& text = ref.run;
    text = "outcome: " + Escaped(outcome.Summary()) + "\n== log\n";
    for (const std::string& line : sink.log) text += Escaped(line) + "\n";
    // The tree and the lists as the window and the command line show them.
    const ModelLists lists = ListsOf(*outcome.model, true);
    text += "== tree\n";
    for (const HierarchyNode& n : lists.tree)
        text += Escaped(n.node.parentKey) + " > " + Escaped(n.node.key) + " = " + Escaped(n.node.text) + "\n";
    text += "== expanded\n";
    for (const HierarchyNode& n : lists.tree)
        if (n.expanded) text += Escaped(n.node.key) + "\n";
    text += "== textures\n";
    for (const TextureRow& r : lists.textures)
        text += Escaped(r.name) + " | " + Escaped(r.type) + " | " + Escaped(r.format) + " | " + r.size + "\n";
    text += "== meshes\n";
    for (const MeshRow& r : lists.meshes) text += Escaped(r.name) + " | " + r.lod + " | " + Escaped(r.type) + "\n";
    text += "== files (text files in " + hod.stem().string() + "/, the others by hash)\n";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string bytes = ReadFile(file);
        const std::string name = file.filename().string();
        const std::string ext = file.extension().string();
        if (ext == ".png") {
            text += Escaped(name) + " " + PngContent(bytes) + "\n";
        } else if (ext == ".glb") {
            text += Escaped(name) + " " + GlbContent(bytes) + "\n";
        } else if (IsTextOutput(file)) {
            text += Escaped(name) + " " + std::to_string(bytes.size()) + " text\n";
            ref.textFiles[name] = std::move(bytes);
        } else {
            text += Escaped(name) + " " + std::to_string(bytes.size()) + " " + Hex64(Fnv1a64(bytes)) + "\n";
        }
    }
    return ref;
}

std::filesystem::path ReferenceDir() { return std::filesystem::path(TESSARY_SOURCE_DIR) / "tests" / "reference"; }

// The samples by name (stem): those of the samples folder, of its more/ folder
// and of the newer samples' folder.
std::map<std::string, std::filesystem::path> Samples() {
    std::map<std::string, std::filesystem::path> samples;
    for (const auto& dir : {SamplesDir(), SamplesDir() / "more", NewSamplesDir()}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".hod" && !samples.emplace(entry.path().stem().string(), entry.path()).second)
                ADD_FAILURE() << "two samples named " << entry.path().stem().string() << ": their references would meet";
    }
    return samples;
}

// The samples the reference folder holds references of, by name.
std::set<std::string> ReferencedSamples() {
    std::set<std::string> names;
    if (!std::filesystem::is_directory(ReferenceDir())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(ReferenceDir()))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") names.insert(entry.path().stem().string());
    return names;
}

// The first line where two texts differ, for the failure's message.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    size_t line = 1, at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        if (expected[at] == '\n') ++line;
        ++at;
    }
    auto lineAt = [](const std::string& s, size_t pos) {
        const size_t from = s.rfind('\n', pos == 0 ? 0 : pos - 1);
        const size_t start = from == std::string::npos || pos == 0 ? 0 : from + 1;
        return s.substr(start, s.find('\n', start) - start);
    };
    return "line " + std::to_string(line) + ":\n  reference: " + lineAt(expected, at) + "\n  now:       " +
           lineAt(actual, at);
}

// The files of a reference as they should be, by path: the run and its text files.
std::map<std::filesystem::path, std::string> FilesOf(const std::string& name, Reference&& ref) {
    std::map<std::filesystem::path, std::string> files;
    files[ReferenceDir() / (name + ".txt")] = std::move(ref.run);
    for (auto& [file, bytes] : ref.textFiles) files[ReferenceDir() / name / file] = std::move(bytes);
    return files;
}

// The text files a reference holds now.
std::set<std::filesystem::path> StoredTextFiles(const std::string& name) {
    std::set<std::filesystem::path> files;
    const auto dir = ReferenceDir() / name;
    if (std::filesystem::is_directory(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir)) files.insert(entry.path());
    return files;
}

bool Updating() {
    const char* update = std::getenv("TESSARY_UPDATE_REFERENCE");
    return update && *update && std::string(update) != "0";
}

TEST(ReferenceRun, EverySampleShowsAndWritesWhatItsReferenceHolds) {
    TESSARY_REQUIRE_SAMPLES();
    const bool updating = Updating();
    const auto samples = Samples();
    const std::set<std::string> referenced = ReferencedSamples();
    // A reference whose sample is gone: the samples folder is not the whole set.
    // Without the newer samples' folder, a reference of one of them cannot be told
    // from a reference whose sample is gone: then only the others are checked.
    const bool allFolders = std::filesystem::is_directory(NewSamplesDir());
    for (const std::string& name : referenced)
        if (!samples.count(name) && allFolders)
            ADD_FAILURE() << "the samples folder holds no " << name << ".hod, of which tests/reference/" << name
                          << ".txt is the reference";

    std::vector<std::string> rewritten;
    const auto relative = [](const std::filesystem::path& p) {
        return std::filesystem::relative(p, ReferenceDir().parent_path().parent_path()).generic_string();
    };
    for (const auto& [name, hod] : samples) {
        SCOPED_TRACE(hod.filename().string());
        if (!updating && !referenced.count(name)) {
            ADD_FAILURE() << "no reference for " << hod.filename().string()
                          << ": run this test with TESSARY_UPDATE_REFERENCE=1 and review what it writes";
            continue;
        }
        const auto expected = FilesOf(name, ReferenceRun(hod));
        // Text files the reference holds that the load no longer writes.
        for (const auto& stored : StoredTextFiles(name)) {
            if (expected.count(stored)) continue;
            if (updating) {
                std::filesystem::remove_all(stored);
                rewritten.push_back(relative(stored) + " (removed)");
            } else {
                ADD_FAILURE() << relative(stored) << " is in the reference, but the load no longer writes it";
            }
        }
        for (const auto& [path, bytes] : expected) {
            const bool there = std::filesystem::is_regular_file(path);
            const std::string stored = there ? ReadFile(path) : std::string();
            if (there && stored == bytes) continue;
            if (updating) {
                std::filesystem::create_directories(path.parent_path());
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                out.close();
                ASSERT_TRUE(out) << "cannot write " << path.string();
                rewritten.push_back(relative(path) + (there ? "" : " (new)"));
            } else if (!there) {
                ADD_FAILURE() << "the load writes " << path.filename().string() << ", which " << relative(path)
                              << " does not hold";
            } else {
                ADD_FAILURE() << relative(path) << " differs at " << FirstDifference(stored, bytes);
            }
        }
    }
    if (!rewritten.empty()) {
        std::string list;
        for (const std::string& file : rewritten) list += "\n  " + file;
        ADD_FAILURE() << "TESSARY_UPDATE_REFERENCE is set: " << rewritten.size()
                      << " reference files rewritten; review them (git diff), then run again without it:" << list;
    }
}

}  // namespace
}  // namespace tessary::test
