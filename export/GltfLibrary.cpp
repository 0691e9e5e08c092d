// The one translation unit that holds tinygltf's implementation, and the
// .glb writer that uses its serializers one element at a time.
#include <fstream>  // its stream writers need it even without its file access
#include <functional>
#include <map>

#define TINYGLTF_IMPLEMENTATION
#include "export/GltfLibrary.h"

namespace tinygltf {

namespace {

// One array of the document: each element made a JSON tree of its own,
// written out and let go before the next.
template <typename T, typename Serialize>
void AppendArray(std::string& out, const std::vector<T>& elements, Serialize&& serialize) {
    out += '[';
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i) out += ',';
        json element;
        serialize(elements[i], element);
        if (JsonIsNull(element)) JsonSetObject(element);  // a material of default values only
        out += JsonToString(element);
    }
    out += ']';
}

void Put32(std::ostream& out, uint32_t value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
}

}  // namespace

}  // namespace tinygltf

namespace tessary::gltf {

namespace {

// The text is the one tinygltf's own writer makes (its members in the same
// sorted order, each element serialized by the same function), without the
// JSON tree of the whole document, which costs many times the file's size on
// a model of many nodes, and without a copy of the binary buffer.
bool WriteGlbPieces(const tinygltf::Model& model, const std::vector<std::string_view>& pieces, std::ostream& out) {
    using namespace tinygltf;
    size_t binSize = 0;
    for (const std::string_view piece : pieces) binSize += piece.size();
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

    std::map<std::string, std::function<void(std::string&)>> members;
    for (auto it = top.begin(); it != top.end(); ++it)
        members[it.key()] = [&top, key = it.key()](std::string& text) { text += JsonToString(top[key]); };
    if (!model.accessors.empty())
        members["accessors"] = [&](std::string& t) { AppendArray(t, model.accessors, SerializeGltfAccessor); };
    if (!model.bufferViews.empty())
        members["bufferViews"] = [&](std::string& t) { AppendArray(t, model.bufferViews, SerializeGltfBufferView); };
    if (!model.materials.empty())
        members["materials"] = [&](std::string& t) { AppendArray(t, model.materials, SerializeGltfMaterial); };
    if (!model.meshes.empty())
        members["meshes"] = [&](std::string& t) { AppendArray(t, model.meshes, SerializeGltfMesh); };
    if (!model.nodes.empty())
        members["nodes"] = [&](std::string& t) { AppendArray(t, model.nodes, SerializeGltfNode); };
    if (!model.textures.empty())
        members["textures"] = [&](std::string& t) { AppendArray(t, model.textures, SerializeGltfTexture); };
    if (!model.images.empty())
        members["images"] = [&](std::string& t) {
            // Images in a buffer view have no URI; the others keep theirs.
            AppendArray(t, model.images, [](const Image& image, json& o) {
                SerializeGltfImage(image, image.bufferView != -1 ? std::string() : image.uri, o);
            });
        };
    const bool binary = !model.buffers.empty() && model.buffers[0].uri.empty();
    if (!model.buffers.empty())
        members["buffers"] = [&](std::string& t) {
            AppendArray(t, model.buffers, [&](const Buffer& buffer, json& o) {
                if (&buffer != &model.buffers[0] || !binary) return SerializeGltfBuffer(buffer, o);
                Buffer shell;  // the binary chunk's buffer: its fields without its bytes
                shell.name = buffer.name;
                shell.extras = buffer.extras;
                std::vector<unsigned char> none;
                SerializeGltfBufferBin(shell, o, none);
                SerializeNumberProperty("byteLength", binSize, o);
            });
        };

    std::string text = "{";
    for (const auto& [key, write] : members) {
        if (text.size() > 1) text += ',';
        text += JsonToString(json(key));
        text += ':';
        write(text);
    }
    text += '}';

    const uint32_t textPadding = (4 - text.size() % 4) % 4;
    const size_t bin = binary ? binSize : 0;
    const uint32_t binPadding = (4 - bin % 4) % 4;
    const uint64_t length = 12 + 8 + text.size() + textPadding + (bin ? 8 + bin + binPadding : 0);
    if (length > 0xFFFFFFFFu) return false;
    out.write("glTF", 4);
    Put32(out, 2);
    Put32(out, static_cast<uint32_t>(length));
    Put32(out, static_cast<uint32_t>(text.size() + textPadding));
    Put32(out, 0x4E4F534A);  // JSON
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write("   ", textPadding);
    if (bin) {
        Put32(out, static_cast<uint32_t>(bin + binPadding));
        Put32(out, 0x004E4942);  // BIN
        for (const std::string_view piece : pieces) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        out.write("\0\0\0", binPadding);
    }
    return static_cast<bool>(out);
}

}  // namespace

bool WriteGlbStreaming(const tinygltf::Model& model, std::ostream& out) {
    std::vector<std::string_view> bin;
    if (!model.buffers.empty() && !model.buffers[0].data.empty())
        bin.emplace_back(reinterpret_cast<const char*>(model.buffers[0].data.data()), model.buffers[0].data.size());
    return WriteGlbPieces(model, bin, out);
}

bool WriteGlbStreaming(const GlbDocument& glb, std::ostream& out) { return WriteGlbPieces(glb.gltf, glb.bin, out); }

}  // namespace tessary::gltf
