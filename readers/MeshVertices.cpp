/*
 * Works out how many bytes a vertex of a given format takes and cuts that many records from the
 * stream.
 */
#include "readers/MeshVertices.h"

namespace tessary {

int64_t MeshVertexSize(int32_t format) {
    int64_t size = 40;
    if (format & 0x2000) size += 12;
    if (format & 0x4000) size += 12;
    return size;
}

MeshVertexRecords ReadMeshVertices(LoadContext& ctx, int32_t format, int32_t nNumVertices) {
    HodStream& in = ctx.stream;
    const int64_t size = MeshVertexSize(format);
    // A negative count is taken as no vertices, so the byte count below cannot go negative.
    const int32_t count = nNumVertices > 0 ? nNumVertices : 0;
    in.RequireRecords(count, size, "nNumVertices");
    return MeshVertexRecords(in.ReadBytes(size * count), static_cast<size_t>(size));
}

}  // namespace tessary
