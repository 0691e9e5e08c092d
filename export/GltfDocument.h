#pragma once

// The one writer of the glTF export: the document its gathering steps (the
// meshes, the materials and images, the nodes) fill, and its .glb bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "base/OutputFile.h"
#include "export/GltfExport.h"
#include "export/GltfLibrary.h"
#include "export/GltfValues.h"
#include "model/Geometry.h"
#include "model/Placements.h"

namespace tessary::gltf {

constexpr int kArrayBuffer = 34962;         // a bufferView of vertex attributes
constexpr int kElementArrayBuffer = 34963;  // a bufferView of indices

bool Finite(const Vec3& v);

struct PreparedPart;

// One primitive's arrays before they are packed: positions, and normals,
// texture coordinates and colours where there is one per position.
struct Part {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<std::array<float, 4>> colours;  // R G B A, linear
    std::vector<uint32_t> indices;
    size_t dropped = 0;      // triangles already left out
    int32_t material = -1;   // the HOD material, -1 for none
    std::shared_ptr<PreparedPart> prepared;  // made before it is added (PrepareParts), or when it is
};

// A part as its primitive holds it: the triangles kept, the vertices they
// use, the normals and texture coordinates repaired, and the notes saying so.
struct PreparedPart {
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::vector<std::array<float, 4>> colours;
    std::vector<uint32_t> indices;
    uint32_t count = 0;
    bool hasNormals = false, hasUvs = false, hasColours = false;
    bool triangles = false;  // false: none left
    int32_t material = -1;
    std::vector<std::string> notes;
};
PreparedPart PreparePart(Part& part, const std::string& where);

// Where part `k` of `count` of a mesh stands, for the notes.
std::string PartWhere(const std::string& where, size_t k, size_t count);

// The parts of many meshes prepared side by side on the workers (when they
// are many vertices), `wheres` naming each mesh; AddMesh() adds them in
// their order.
void PrepareParts(std::vector<std::vector<Part>>& meshes, const std::vector<std::string>& wheres);

// A std::ostream's buffer that hands its bytes to an OutputFile.
class OutputFileBuffer : public std::streambuf {
public:
    explicit OutputFileBuffer(OutputFile& file) : file_(file) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

private:
    OutputFile& file_;
};

// The glTF document: nodes with their extras, the binary buffer, accessors,
// meshes and images, and what it left out for the log.
class GltfDocument {
public:
    explicit GltfDocument(GltfReport& report);

    int NewNode(std::string name, Value::Object extras);
    void Link(int parent, int child) { gltf_.nodes[static_cast<size_t>(parent)].children.push_back(child); }
    int Child(int parent, std::string name, Value::Object extras) {
        const int n = NewNode(std::move(name), std::move(extras));
        Link(parent, n);
        return n;
    }
    void Place(int node, Vec3d translation, Quaternion rotation, Vec3d scale, std::string_view what);
    void Translate(int node, const Coord& c, std::string_view what) {
        Place(node, {c.x, c.y, c.z}, {0, 0, 0, 1}, {1, 1, 1}, what);
    }
    void Note(std::string note) { report_.notes.push_back(std::move(note)); }

    // A buffer view of `bytes` copied into the binary chunk.
    int View(const void* data, size_t bytes, int target);
    // A buffer view of bytes that `held` keeps in place until the file is
    // written: they go out from where they stand, without a copy.
    int View(std::shared_ptr<const void> held, const void* data, size_t bytes, int target);
    template <typename T>
    int View(std::vector<T>&& values, int target) {
        auto held = std::make_shared<const std::vector<T>>(std::move(values));
        return View(held, held->data(), held->size() * sizeof(T), target);
    }
    int AddAccessor(int view, int componentType, size_t count, int type);
    // Bulk values that glTF has no place for, in the binary buffer: an
    // object naming their accessor for the extras (an empty array for none).
    template <typename T>
    Value Bulk(const std::vector<T>& values, int componentType, int type) {
        if (values.empty()) return Value(Value::Array{});
        const int view = View(values.data(), values.size() * sizeof(T), 0);
        return Value(Value::Object{{"accessor", Int(AddAccessor(view, componentType, values.size(), type))}});
    }
    // A primitive of the part's triangles, with glTF material `material`
    // (-1: none); nothing when no triangle is left.
    std::optional<tinygltf::Primitive> AddPrimitive(Part& part, const std::string& where,
                                                    const std::function<int(int32_t)>& materialFor);
    // A mesh from the parts on `node`, each part's HOD material turned into
    // a glTF one by `materialFor`; false when no part has a triangle.
    bool AddMesh(int node, const std::string& name, std::vector<Part>& parts, const std::string& where,
                 const std::function<int(int32_t)>& materialFor);
    // An image of PNG bytes and a texture showing it; returns the texture.
    int AddImage(std::shared_ptr<const std::string> png, const std::string& name, Value::Object extras);

    // The nodes' extras put in place, the sizes checked; throws HodError
    // when the buffers are more than a .glb file holds.
    void Finish();
    GlbDocument TakeGlb();

protected:
    GltfReport& report_;
    tinygltf::Model gltf_;
    std::vector<Value::Object> extras_;  // of each node, set when the build ends

private:
    // The binary chunk in its order: ranges of the bytes copied into the
    // first buffer, and blocks that stay where they are.
    struct Block {
        const unsigned char* data;  // null: bytes [begin, end) of the first buffer
        size_t begin, end;
    };
    void Pad();
    std::vector<Block> blocks_;
    std::vector<std::shared_ptr<const void>> held_;
    size_t binSize_ = 0;
};

// The document as .glb bytes.
void WriteGlb(const GlbDocument& glb, std::ostream& out);

}  // namespace tessary::gltf
