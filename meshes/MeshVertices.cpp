/*
 * Works out how long a vertex record is and reads a texture group's records as a view of the
 * file's bytes, writing them out on request.
 */
#include "meshes/MeshVertices.h"

namespace tessary {

int64_t MeshVertexSize(int32_t format) {
    int64_t size = 40;
    // Format 0x601B has both bits set: 40 + 12 + 12 = 64 bytes.
    if (format & 0x2000) size += 12;
    if (format & 0x4000) size += 12;
    return size;
}

MeshVertexRecords ReadMeshVertices(LoadContext& ctx, int32_t format, int32_t nNumVertices, ObjWriter* obj,
                                   bool reverseUV) {
    HodStream& in = ctx.fileNo;
    const int64_t size = MeshVertexSize(format);
    const int32_t count = nNumVertices > 0 ? nNumVertices : 0;
    in.RequireRecords(count, size, "nNumVertices");
    // The returned view owns nothing, so the buffer is held here.
    ctx.tables.meshes.fileBytes = in.Buffer();
    const MeshVertexRecords vertices(in.ReadBytes(size * count), static_cast<size_t>(size));
    if (obj)
        for (size_t i = 0; i < vertices.size(); ++i) obj->Vertex(vertices[i], reverseUV);
    return vertices;
}

}  // namespace tessary
