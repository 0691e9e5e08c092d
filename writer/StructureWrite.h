#pragma once

#include <cstdint>
#include <string_view>

#include "readers/MeshRecords.h"
#include "readers/StructureRecords.h"
#include "writer/ByteWriter.h"

namespace tessary {

// A chunk inside a form that the form's reader reads field by field, its
// header included: opened with its id and closed by End(), which writes the
// bytes its reader left in it. Its length is worked out from what is written
// inside it; where no chunk stood in the file (`rest.chunk` false) the
// header's length field is kept as read, being a plain field there.
class InnerChunk {
public:
    InnerChunk(ByteWriter& w, std::string_view id, int32_t nLength, const InnerRest& rest);
    void End();

private:
    ByteWriter& w_;
    const InnerRest& rest_;
    size_t lengthAt_ = 0;
};

// The index count of a triangle block or glow mesh, whose reader takes
// round(count / 3) triangles: the recorded one while it still gives
// `triangles`, otherwise three per triangle.
int32_t TriangleIndexCount(int32_t recorded, size_t triangles);

// The vertices and triangles of a TRIS or VNRM block, from its vertex count on.
void WriteTriangleBody(ByteWriter& w, const TriangleBlock& block);

// Small writes the structure writers share.
inline void WriteCoord(ByteWriter& w, const Coord& c) {
    w.Float(c.x);
    w.Float(c.y);
    w.Float(c.z);
}

// Vertices whose record size is not the one their format takes cannot be written.
void CheckVertexSize(const MeshVertexRecords& vertices, int64_t vertexSize);

}  // namespace tessary
