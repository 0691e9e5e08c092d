// tessary-cli: the load of the window without the window, for batch work and tests.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "load/LoadHOD.h"
#include "base/Text.h"

namespace {

using namespace tessary;

constexpr const char* kUsage =
    "Usage: tessary-cli [options] FILE.hod [FILE.hod ...]\n"
    "\n"
    "Loads each HOD file as the window does and prints its log to standard output.\n"
    "\n"
    "Options:\n"
    "  --extract-objects     write the meshes as OBJ and MTL files (\"Extract Objects\")\n"
    "  --extract-textures    write the textures as DDS and TGA files (\"Extract Textures\")\n"
    "  --texture-format dds|png|both\n"
    "                        the texture files: DDS (TGA for 8888 textures), PNG\n"
    "                        decoded from the first level, or both (default dds)\n"
    "  --export-gltf         write the whole model as FILE.glb (glTF 2.0: joints,\n"
    "                        meshes, materials with PNG textures, lights, markers)\n"
    "  --show-hierarchy      build the joint tree and print it after the log (\"Show Hierarchy\")\n"
    "  --reverse-uv          write 1 - v for texture coordinates (\"Reverse UV\")\n"
    "  --lod TEXT            the level of detail to export (\"LoD to Extract\", default 0);\n"
    "                        \"all\": every level in the .glb, level 0 in the OBJ files\n"
    "  --start-with TEXT     subtracted from texture numbers (\"Start With\", default 0)\n"
    "  --debug-file          write FILE_debug.txt beside the exports (\"Debug to File\")\n"
    "  --output-dir DIR      where exports go (default: the HOD file's folder)\n"
    "  --lists               print the texture and mesh lists (and the lights of a\n"
    "                        light file) after the log\n"
    "  --quiet               print no log, only the summary lines\n"
    "  --help                show this text\n"
    "\n"
    "After each file a summary line goes to standard error:\n"
    "  FILE: walked N of M bytes, EOF        (or the error instead of EOF)\n"
    "With several files a last line counts them.\n"
    "\n"
    "Exit status: 0 when every file was read to its last byte, 3 when a file was\n"
    "read with bytes left over after its last chunk, 1 when a file could not be\n"
    "read completely (not a HOD file, cut short, a chunk its reader could not\n"
    "read), 2 for a usage error.\n";

// Prints the log as it grows; keeps the rows and the tree for the end.
class PrintingSink : public LoadSink {
public:
    explicit PrintingSink(bool printLog) : printLog_(printLog) {}

    void LogLine(std::string_view line) override {
        if (!printLog_) return;
        out_ += Cp1252ToUtf8(line);
        out_ += '\n';
        if (out_.size() > (1 << 16)) Flush();
    }
    void AddTextureRow(const TextureRow& row) override { textures.push_back(row); }
    void AddMeshRow(const MeshRow& row) override { meshes.push_back(row); }
    void AddLightRow(const LightRow& row) override { lights.push_back(row); }
    void AddTreeNode(const TreeNode& node) override { tree.push_back(node); }
    void ProcessEvents() override { Flush(); }

    void Flush() {
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        out_.clear();
    }

    std::vector<TextureRow> textures;
    std::vector<MeshRow> meshes;
    std::vector<LightRow> lights;
    std::vector<TreeNode> tree;

private:
    bool printLog_;
    std::string out_;
};

void PrintTree(const std::vector<TreeNode>& nodes) {
    std::multimap<std::string, size_t> children;
    for (size_t i = 0; i < nodes.size(); ++i) children.emplace(nodes[i].parentKey, i);
    // Iterative walk in insertion order; depth bounded by the node count.
    struct Item {
        size_t node;
        int depth;
    };
    std::vector<Item> stack;
    auto pushChildren = [&](const std::string& key, int depth) {
        auto [from, to] = children.equal_range(key);
        std::vector<size_t> kids;
        for (auto it = from; it != to; ++it) kids.push_back(it->second);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, depth});
    };
    pushChildren(std::string(), 0);
    std::vector<bool> seen(nodes.size(), false);
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        if (seen[item.node]) continue;
        seen[item.node] = true;
        std::string line(static_cast<size_t>(item.depth) * 2, ' ');
        line += Cp1252ToUtf8(nodes[item.node].text);
        std::printf("%s\n", line.c_str());
        if (!nodes[item.node].key.empty()) pushChildren(nodes[item.node].key, item.depth + 1);
    }
}

void PrintLists(const PrintingSink& sink) {
    std::printf("Name\tType\tFormat\tSize\n");
    for (const auto& r : sink.textures)
        std::printf("%s\t%s\t%s\t%s\n", Cp1252ToUtf8(r.name).c_str(), Cp1252ToUtf8(r.type).c_str(),
                    r.format.c_str(), r.size.c_str());
    std::printf("Name\tLoD\tType\n");
    for (const auto& r : sink.meshes)
        std::printf("%s\t%s\t%s\n", Cp1252ToUtf8(r.name).c_str(), r.lod.c_str(), Cp1252ToUtf8(r.type).c_str());
    // Light files list their lights too.
    if (sink.lights.empty()) return;
    std::printf("Name\tKind\tPosition\tColour\n");
    for (const auto& r : sink.lights)
        std::printf("%s\t%s\t%s\t%s\n", Cp1252ToUtf8(r.name).c_str(), r.kind.c_str(), r.position.c_str(),
                    r.colour.c_str());
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "tessary-cli: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    LoadOptions options;
    LoadRequest base;
    bool lists = false;
    bool quiet = false;
    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--extract-objects") {
            options.extractObjects = true;
        } else if (arg == "--extract-textures") {
            options.extractTextures = true;
        } else if (arg == "--show-hierarchy") {
            options.showHierarchy = true;
        } else if (arg == "--reverse-uv") {
            options.reverseUV = true;
        } else if (arg == "--debug-file") {
            options.debugToFile = true;
        } else if (arg == "--lists") {
            lists = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--export-gltf") {
            options.extractGltf = true;
        } else if (arg == "--lod" || arg == "--start-with" || arg == "--output-dir" || arg == "--texture-format") {
            const char* v = value(argv[i]);
            if (!v) return UsageError(std::string(arg) + " needs a value");
            if (arg == "--texture-format") {
                const std::string_view f = v;
                if (f == "dds") options.textureFormat = TextureFileFormat::Dds;
                else if (f == "png") options.textureFormat = TextureFileFormat::Png;
                else if (f == "both") options.textureFormat = TextureFileFormat::Both;
                else return UsageError("--texture-format takes dds, png or both, not " + std::string(f));
            } else if (arg == "--lod")
                options.SetLodText(v);
            else if (arg == "--start-with")
                options.startWithText = v;
            else
                base.outputDir = v;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) return UsageError("no HOD file given");

    int failed = 0;
    int leftOver = 0;
    for (const std::string& file : files) {
        PrintingSink sink(!quiet);
        LoadRequest request = base;
        request.hodPath = file;
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        sink.Flush();
        if (options.showHierarchy && !quiet) PrintTree(sink.tree);
        if (lists && !quiet) PrintLists(sink);
        std::fflush(stdout);
        const int status = outcome.started ? outcome.ExitStatus() : 1;
        if (status == 1) ++failed;
        if (status == 3) ++leftOver;
        if (!outcome.started)
            std::fprintf(stderr, "%s: %s\n", file.c_str(), outcome.error.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", file.c_str(), outcome.Summary().c_str());
    }
    if (files.size() > 1) {
        const size_t read = files.size() - static_cast<size_t>(failed + leftOver);
        std::fprintf(stderr, "%zu files: %zu read to EOF, %d with bytes left over, %d failed\n", files.size(), read,
                     leftOver, failed);
    }
    return failed > 0 ? 1 : leftOver > 0 ? 3 : 0;
}
