/*
 * Pieces the structure chunk writers share: a start and end pair for inner chunks, the body of a
 * triangle block, and checks that throw before inconsistent counts or vertices are written.
 */
#include "writer/StructureWrite.h"

#include <limits>
#include <string>

#include "base/HodError.h"
#include "base/NumberFormat.h"

namespace tessary {

// Keeps references to the writer and to `rest`, so both must outlive this object.
InnerChunk::InnerChunk(ByteWriter& w, std::string_view id, int32_t nLength, const InnerRest& rest)
    : w_(w), rest_(rest) {
    if (rest.chunk) {
        lengthAt_ = w.Open(id);
    } else {
        w.Id(id);
        w.Long(nLength);
    }
}

// No destructor calls this, so the user must, or an opened chunk stays unclosed and its leftover
// bytes are dropped.
void InnerChunk::End() {
    if (!rest_.chunk) return;
    w_.Raw(rest_.bytes);
    w_.CloseKeeping(lengthAt_, rest_.nLength, rest_.lengthAsRead);
}

// Recorded 10 with 3 triangles gives 3.33, rounds to 3 and stays 10; recorded 12 gives 4, so 9 is
// returned instead.
int32_t TriangleIndexCount(int32_t recorded, size_t triangles) {
    // The reader takes the count / 3, rounded half to even: -1 reads as no
    // triangle, and is kept as stored.
    if (RoundHalfEven(recorded / 3.0) == static_cast<double>(triangles)) return recorded;
    // The largest number that passes is 715827882 triangles, which makes 2147483646 indexes.
    if (triangles > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 3))
        throw HodError(std::to_string(triangles) + " triangles do not fit the 32-bit index count", -1);
    return static_cast<int32_t>(3 * triangles);
}

void WriteTriangleBody(ByteWriter& w, const TriangleBlock& block) {
    w.Long(CountFor(block.nNumVertices, block.vertices.size(), "nNumVertices"));
    w.Raw(block.vertices.Bytes());
    w.Long(TriangleIndexCount(block.nNumIndexes, block.triangles.size()));
    w.Raw(block.triangles.Bytes());
}

// An empty list passes whatever its record size, as it adds no vertex bytes.
void CheckVertexSize(const MeshVertexRecords& vertices, int64_t vertexSize) {
    if (!vertices.empty() && static_cast<int64_t>(vertices.RecordSize()) != vertexSize)
        throw HodError("vertices of " + std::to_string(vertices.RecordSize()) + " bytes where their format takes " +
                           std::to_string(vertexSize),
                       -1);
}

}  // namespace tessary
