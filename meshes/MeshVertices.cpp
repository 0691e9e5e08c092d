#include "meshes/MeshVertices.h"

#include <cstring>

namespace tessary {

namespace {

float FloatAt(const uint8_t* p) {
    const uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                          (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

int64_t MeshVertexSize(int32_t format) {
    int64_t size = 40;
    if (format & 0x2000) size += 12;
    if (format & 0x4000) size += 12;
    return size;
}

void ReadMeshVertices(LoadContext& ctx, int32_t format, int32_t nNumVertices, std::vector<MeshVertex>& vertices,
                      ObjWriter* obj, bool reverseUV) {
    HodStream& in = ctx.fileNo;
    const int64_t size = MeshVertexSize(format);
    const int32_t count = nNumVertices > 0 ? nNumVertices : 0;
    in.RequireRecords(count, size, "nNumVertices");
    vertices.resize(static_cast<size_t>(count));
    for (MeshVertex& vertex : vertices) {
        const uint8_t* p = in.ReadBytes(size).data();
        vertex = {FloatAt(p),      FloatAt(p + 4),  FloatAt(p + 8),  FloatAt(p + 12), FloatAt(p + 16),
                  FloatAt(p + 20), FloatAt(p + 24), FloatAt(p + 28), FloatAt(p + 32), FloatAt(p + 36)};
        if (obj) obj->Vertex(vertex, reverseUV);
    }
}

}  // namespace tessary
