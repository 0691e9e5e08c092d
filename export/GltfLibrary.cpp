// The one translation unit that holds tinygltf's implementation, and the
// .glb writer that uses its serializers one element at a time.
#include <cstring>
#include <deque>
#include <fstream>  // its stream writers need it even without its file access
#include <functional>
#include <map>
#include <string_view>

#include "base/WorkPool.h"

#define TINYGLTF_IMPLEMENTATION
#include "export/GltfLibrary.h"

namespace tinygltf {

namespace {

// The document's text in pieces, in their order: a piece that a task fills
// stands in place (a deque keeps it there as more are added).
class TextPieces {
public:
    void Add(std::string_view text) {
        if (!open_) pieces_.emplace_back(), open_ = true;
        pieces_.back() += text;
    }
    std::string& Slot() {
        open_ = false;
        return pieces_.emplace_back();
    }
    size_t Size() const {
        size_t size = 0;
        for (const std::string& p : pieces_) size += p.size();
        return size;
    }
    const std::deque<std::string>& Pieces() const { return pieces_; }

private:
    std::deque<std::string> pieces_;
    bool open_ = false;
};

// One array of the document: each element made a JSON tree of its own,
// written out and let go before the next. With `tasks`, a long array is made
// in ranges of elements side by side, on its workers.
template <typename T, typename Serialize>
void AppendArray(TextPieces& out, tessary::TaskGroup* tasks, const std::vector<T>& elements, Serialize serialize) {
    constexpr size_t kPerTask = 16;
    out.Add("[");
    for (size_t from = 0; from < elements.size(); from += kPerTask) {
        const size_t to = std::min(elements.size(), from + kPerTask);
        std::string& piece = out.Slot();
        auto make = [&elements, &piece, serialize, from, to] {
            for (size_t i = from; i < to; ++i) {
                if (i) piece += ',';
                json element;
                serialize(elements[i], element);
                if (JsonIsNull(element)) JsonSetObject(element);  // a material of default values only
                piece += JsonToString(element);
            }
        };
        if (tasks && elements.size() > kPerTask)
            tasks->Run(std::move(make));
        else
            make();
    }
    out.Add("]");
}

}  // namespace

}  // namespace tinygltf

namespace tessary::gltf {

namespace {

void Put32(char* to, uint32_t value) {
    for (int k = 0; k < 4; ++k) to[k] = static_cast<char>(value >> (8 * k));
}

// Where the .glb's bytes go: a stream, or an output file that can set aside
// their room first.
struct StreamOut {
    std::ostream& out;
    void Reserve(uint64_t) {}
    void Write(const char* p, size_t n) { out.write(p, static_cast<std::streamsize>(n)); }
    bool Ok() const { return static_cast<bool>(out); }
};
struct FileOut {
    OutputFile& file;
    void Reserve(uint64_t bytes) { file.Reserve(bytes); }
    void Write(const char* p, size_t n) { file.Write(std::string_view(p, n)); }
    bool Ok() const { return true; }  // a failed write throws
};

// The text is the one tinygltf's own writer makes (its members in the same
// sorted order, each element serialized by the same function), without the
// JSON tree of the whole document, which costs many times the file's size on
// a model of many nodes, and without a copy of the binary buffer. The long
// arrays' text is made on the workers, in pieces that go out in their order.
template <typename Out>
bool WriteGlbPieces(const tinygltf::Model& model, const std::vector<std::string_view>& pieces, Out&& out) {
    using namespace tinygltf;
    size_t binSize = 0;
    for (const std::string_view piece : pieces) binSize += piece.size();
    const bool binary = !model.buffers.empty() && model.buffers[0].uri.empty();
    // The members that stay small, through tinygltf's own serializer of the
    // whole model (lights, extensions and extras merged as it merges them).
    Model small;
    small.asset = model.asset;
    small.extensions = model.extensions;
    small.extensionsUsed = model.extensionsUsed;
    small.extensionsRequired = model.extensionsRequired;
    small.extras = model.extras;
    small.lights = model.lights;
    small.scenes = model.scenes;
    small.defaultScene = model.defaultScene;
    small.samplers = model.samplers;
    small.cameras = model.cameras;
    small.skins = model.skins;
    small.animations = model.animations;
    json top;
    SerializeGltfModel(&small, top);

    // Tasks pay off for a large model only.
    const size_t elements = model.accessors.size() + model.bufferViews.size() + model.materials.size() +
                            model.meshes.size() + model.nodes.size() + model.textures.size() + model.images.size();
    constexpr size_t kElementsForTasks = 64, kBinaryForTasks = size_t{1} << 20;
    TextPieces text;
    TaskGroup group;  // after `text`: its tasks end before the pieces go
    TaskGroup* tasks = elements >= kElementsForTasks || binSize >= kBinaryForTasks ? &group : nullptr;
    std::map<std::string, std::function<void()>> members;
    for (auto it = top.begin(); it != top.end(); ++it)
        members[it.key()] = [&, key = it.key()] { text.Add(JsonToString(top[key])); };
    if (!model.accessors.empty())
        members["accessors"] = [&] { AppendArray(text, tasks, model.accessors, SerializeGltfAccessor); };
    if (!model.bufferViews.empty())
        members["bufferViews"] = [&] { AppendArray(text, tasks, model.bufferViews, SerializeGltfBufferView); };
    if (!model.materials.empty())
        members["materials"] = [&] { AppendArray(text, tasks, model.materials, SerializeGltfMaterial); };
    if (!model.meshes.empty())
        members["meshes"] = [&] { AppendArray(text, tasks, model.meshes, SerializeGltfMesh); };
    if (!model.nodes.empty()) members["nodes"] = [&] { AppendArray(text, tasks, model.nodes, SerializeGltfNode); };
    if (!model.textures.empty())
        members["textures"] = [&] { AppendArray(text, tasks, model.textures, SerializeGltfTexture); };
    if (!model.images.empty())
        members["images"] = [&] {
            // Images in a buffer view have no URI; the others keep theirs.
            AppendArray(text, tasks, model.images, [](const Image& image, json& o) {
                SerializeGltfImage(image, image.bufferView != -1 ? std::string() : image.uri, o);
            });
        };
    if (!model.buffers.empty())
        members["buffers"] = [&] {
            AppendArray(text, tasks, model.buffers, [&](const Buffer& buffer, json& o) {
                if (&buffer != &model.buffers[0] || !binary) return SerializeGltfBuffer(buffer, o);
                Buffer shell;  // the binary chunk's buffer: its fields without its bytes
                shell.name = buffer.name;
                shell.extras = buffer.extras;
                std::vector<unsigned char> none;
                SerializeGltfBufferBin(shell, o, none);
                SerializeNumberProperty("byteLength", binSize, o);
            });
        };

    text.Add("{");
    bool first = true;
    for (const auto& [key, write] : members) {
        if (!first) text.Add(",");
        first = false;
        text.Add(JsonToString(json(key)));
        text.Add(":");
        write();
    }
    text.Add("}");
    group.Wait();

    const size_t textSize = text.Size();
    const uint32_t textPadding = (4 - textSize % 4) % 4;
    const size_t bin = binary ? binSize : 0;
    const uint32_t binPadding = (4 - bin % 4) % 4;
    const uint64_t length = 12 + 8 + textSize + textPadding + (bin ? 8 + bin + binPadding : 0);
    if (length > 0xFFFFFFFFu) return false;
    out.Reserve(length);
    char header[20];
    std::memcpy(header, "glTF", 4);
    Put32(header + 4, 2);
    Put32(header + 8, static_cast<uint32_t>(length));
    Put32(header + 12, static_cast<uint32_t>(textSize + textPadding));
    Put32(header + 16, 0x4E4F534A);  // JSON
    out.Write(header, sizeof header);
    for (const std::string& piece : text.Pieces()) out.Write(piece.data(), piece.size());
    out.Write("   ", textPadding);
    if (bin) {
        char chunk[8];
        Put32(chunk, static_cast<uint32_t>(bin + binPadding));
        Put32(chunk + 4, 0x004E4942);  // BIN
        out.Write(chunk, sizeof chunk);
        for (const std::string_view piece : pieces) out.Write(piece.data(), piece.size());
        out.Write("\0\0\0", binPadding);
    }
    return out.Ok();
}

}  // namespace

bool WriteGlbStreaming(const tinygltf::Model& model, std::ostream& out) {
    std::vector<std::string_view> bin;
    if (!model.buffers.empty() && !model.buffers[0].data.empty())
        bin.emplace_back(reinterpret_cast<const char*>(model.buffers[0].data.data()), model.buffers[0].data.size());
    return WriteGlbPieces(model, bin, StreamOut{out});
}

bool WriteGlbStreaming(const GlbDocument& glb, std::ostream& out) {
    return WriteGlbPieces(glb.gltf, glb.bin, StreamOut{out});
}

bool WriteGlbStreaming(const GlbDocument& glb, OutputFile& file) { return WriteGlbPieces(glb.gltf, glb.bin, FileOut{file}); }

}  // namespace tessary::gltf
