// The reference run of the real samples: for every sample, the outcome, the
// whole log, the tree, the rows and every file a load with every option on
// writes (by size and hash) are held in tests/reference/<sample>.txt. A change
// of the walk that changes any of it fails here; when a change is meant, run
// the tests with TESSARY_UPDATE_REFERENCE=1 and review the files' diff.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/TestSupport.h"

namespace tessary::test {
namespace {

std::filesystem::path ReferenceDir() { return std::filesystem::path(TESSARY_SOURCE_DIR) / "tests" / "reference"; }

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

// Everything a load of `hod` with every option on shows and writes, as text.
std::string ReferenceRun(const std::filesystem::path& hod) {
    TempDir out;
    LoadOptions options;
    options.extractObjects = true;
    options.extractTextures = true;
    options.showHierarchy = true;
    options.debugToFile = true;
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = hod.string();
    request.outputDir = out.path();
    const LoadOutcome outcome = LoadHOD(request, options, sink);

    std::string text = "outcome: " + Escaped(outcome.Summary()) + "\n== log\n";
    for (const std::string& line : sink.log) text += Escaped(line) + "\n";
    text += "== tree\n";
    for (const TreeNode& node : sink.tree)
        text += Escaped(node.parentKey) + " > " + Escaped(node.key) + " = " + Escaped(node.text) + "\n";
    text += "== expanded\n";
    for (const std::string& key : sink.expanded) text += Escaped(key) + "\n";
    text += "== textures\n";
    for (const TextureRow& r : sink.textures)
        text += Escaped(r.name) + " | " + Escaped(r.type) + " | " + Escaped(r.format) + " | " + r.size + "\n";
    text += "== meshes\n";
    for (const MeshRow& r : sink.meshes) text += Escaped(r.name) + " | " + r.lod + " | " + Escaped(r.type) + "\n";
    text += "== files\n";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string bytes = ReadFile(file);
        text += Escaped(file.filename().string()) + " " + std::to_string(bytes.size()) + " " + Hex64(Fnv1a64(bytes)) +
                "\n";
    }
    return text;
}

std::vector<std::filesystem::path> Samples() {
    std::vector<std::filesystem::path> samples;
    for (const auto& dir : {SamplesDir(), SamplesDir() / "more"}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".hod") samples.push_back(entry.path());
    }
    // Of the newer samples, the background.
    if (const auto pale = NewSamplesDir() / "pale_green.hod"; std::filesystem::exists(pale)) samples.push_back(pale);
    std::sort(samples.begin(), samples.end());
    return samples;
}

TEST(ReferenceRun, EverySampleShowsAndWritesWhatItsReferenceHolds) {
    TESSARY_REQUIRE_SAMPLES();
    const char* update = std::getenv("TESSARY_UPDATE_REFERENCE");
    const bool updating = update && *update && std::string(update) != "0";
    for (const auto& hod : Samples()) {
        SCOPED_TRACE(hod.filename().string());
        const std::string actual = ReferenceRun(hod);
        const auto reference = ReferenceDir() / (hod.stem().string() + ".txt");
        if (updating) {
            std::filesystem::create_directories(ReferenceDir());
            std::FILE* f = std::fopen(reference.string().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(actual.data(), 1, actual.size(), f);
            std::fclose(f);
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(reference)) << "no reference " << reference;
        const std::string expected = ReadFile(reference);
        if (expected == actual) continue;
        // Name the first line that differs; the whole diff is for git to show.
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
        ADD_FAILURE() << "differs from " << reference.filename().string() << " at line " << line << ":\n  reference: "
                      << lineAt(expected, at) << "\n  now:       " << lineAt(actual, at);
    }
}

}  // namespace
}  // namespace tessary::test
