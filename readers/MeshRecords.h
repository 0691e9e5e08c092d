#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/HodStream.h"

namespace tessary {

// One vertex of a MULT or GOBG texture group. A vertex of the 0x601B format
// carries a tangent and a binormal after v; they are read past, not kept.
struct MeshVertex {
    float x = 0, y = 0, z = 0, w = 0;
    float nx = 0, ny = 0, nz = 0, nw = 0;
    float u = 0, v = 0;
};

// Little-endian reads from a record's bytes.
inline uint32_t BitsAt(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline float FloatAt(const uint8_t* p) {
    const uint32_t bits = BitsAt(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline int16_t ShortAt(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// A stored 16-bit index as the vertex number it names: read unsigned, so the
// largest is 65535. Every index of a mesh or a triangle table is read so.
inline uint32_t VertexNumber(int16_t index) { return static_cast<uint16_t>(index); }

// The largest of the little-endian 16-bit values in `bytes`, read as T
// (int16_t or uint16_t); T's lowest value for none. In blocks of 16, which
// the compiler turns into vector instructions: mesh indices run to millions.
template <typename T>
T Largest16(std::span<const uint8_t> bytes) {
    static_assert(sizeof(T) == 2);
    const size_t n = bytes.size() / 2;
    const uint8_t* p = bytes.data();
    T lanes[16];
    for (T& l : lanes) l = std::numeric_limits<T>::min();
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (size_t k = 0; k < 16; ++k) {
            const T v = static_cast<T>(ShortAt(p + 2 * (i + k)));
            lanes[k] = v > lanes[k] ? v : lanes[k];
        }
    T largest = std::numeric_limits<T>::min();
    for (const T l : lanes) largest = l > largest ? l : largest;
    for (; i < n; ++i) {
        const T v = static_cast<T>(ShortAt(p + 2 * i));
        largest = v > largest ? v : largest;
    }
    return largest;
}

// The vertices of a texture group: a view of their records in the HOD file's
// bytes (which the model keeps alive), read on access.
class MeshVertexRecords {
public:
    MeshVertexRecords() = default;
    MeshVertexRecords(std::span<const uint8_t> bytes, size_t recordSize) : bytes_(bytes), recordSize_(recordSize) {}
    size_t size() const { return bytes_.size() / recordSize_; }
    bool empty() const { return bytes_.empty(); }
    size_t RecordSize() const { return recordSize_; }
    std::span<const uint8_t> Bytes() const { return bytes_; }
    MeshVertex operator[](size_t i) const {
        const uint8_t* p = bytes_.data() + i * recordSize_;
        float f[10];
        for (int k = 0; k < 10; ++k) f[k] = FloatAt(p + 4 * k);
        return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]};
    }

private:
    std::span<const uint8_t> bytes_;
    size_t recordSize_ = 40;
};

// Three vertex numbers, offset and 1-based, in face-line order.
struct Triangle {
    int16_t a = 0, b = 0, c = 0;
};

// One index group: its type, the unnamed second field and its indices as
// stored (16-bit, a view into the file's bytes).
struct IndexGroup {
    int16_t nType = 0;
    int16_t nUnknown = 0;
    int32_t nNumIndexes = 0;
    std::span<const uint8_t> indexBytes;  // 2 bytes per index
    size_t IndexCount() const { return indexBytes.size() / 2; }
    int16_t Index(size_t i) const { return ShortAt(indexBytes.data() + 2 * i); }
};

// One texture group of a level of detail.
struct TextureGroupRecord {
    int32_t nTexture = 0;   // after the adjustment the reader makes (it names the export's material)
    int32_t nMaterial = 0;  // as the file holds it: the number of the material the group is drawn with
    int32_t nUnknown = 0;  // the vertex format
    int32_t nNumVertices = 0;
    MeshVertexRecords Vertices;
    int16_t nIndexGroups = 0;
    std::vector<IndexGroup> indexGroups;
    int32_t nMaxIndex = 0;  // the largest index of its triangle groups, before any offset
};

// One level of detail (a BMSH block).
struct BMSHRecord {
    std::string sNRML;
    int32_t nLength = 0;  // as read, not swapped
    std::string sBMSH;
    int32_t nBMSHLength = 0;
    int32_t nLoD = 0;
    int32_t nTextureGroups = 0;
    std::vector<TextureGroupRecord> groups;
    int64_t offset = 0;  // a background's BMSH: where its chunk starts in the file
    // A MULT mesh's level: the bytes after its length field that the reader
    // took for it (-1: not read from a file). While the level is written as
    // long, its length is written as read, whatever it says.
    int64_t lengthAsRead = -1;
};

struct MULTRecord {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sMULT;
    int32_t nMULTLength = 0;
    int32_t nMULTNameLength = 0;
    std::string sMULTName;  // the mesh's own name
    int32_t nNameLength = 0;
    std::string sName;  // the joint the mesh hangs from; names its rows and files
    int32_t nNumBMSH = 0;
    int32_t nOrdinal = 0;  // 1-based number of the MULT chunk in the file
    std::vector<BMSHRecord> BMSH;  // 0-based here: BMSH[0] is level 1
    int64_t offset = 0;            // where its chunk starts in the file
    std::span<const uint8_t> multNameBytes, nameBytes;  // the names as they stand, zero bytes included
};

struct GOBGRecord {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sGOBG;
    int32_t nGOBGLength = 0;
    int32_t nGOBGNameLength = 0;
    std::string sGOBGName;
    int32_t nNameLength = 0;
    std::string sName;
    std::string sLevelId;
    int32_t nLevelLength = 0;
    std::string sLevelType;
    int32_t nLevelValue = 0;
    int32_t nLoD = 0;
    int32_t nTextureGroups = 0;
    std::vector<TextureGroupRecord> groups;
    int64_t offset = 0;  // where its chunk starts in the file
    size_t textureGroupTable = 0;  // the texture-group table's size its texture numbers were brought down by
    int64_t levelLengthAsRead = -1;  // as a MULT level's lengthAsRead, for nLevelLength
    std::span<const uint8_t> gobgNameBytes, nameBytes;  // the names as they stand, zero bytes included
};

struct VaryWedge {
    int32_t nVertex = 0;
    std::array<float, 3> Normal{};
    std::array<float, 2> UV{};
    int32_t nUnused = 0;
};

struct VaryFace {
    int32_t nMaterial = 0;
    int32_t nWedge1 = 0, nWedge2 = 0, nWedge3 = 0;
    std::array<uint8_t, 12> unused{};
};

struct VARYRecord {
    std::string sVARY;
    int32_t nLength = 0;
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nParentLength = 0;
    std::string sParent;
    int32_t nNumVertices = 0;
    int32_t nNumWedges = 0;
    int32_t nNumFaces = 0;
    int32_t nNumCollapses = 0;
    int32_t nNumSetUVS = 0;
    std::vector<std::array<float, 3>> Vertices;
    std::vector<VaryWedge> Wedges;
    std::vector<VaryFace> Faces;
    std::span<const uint8_t> rest;  // the collapse and SetUVS data, not read
    int64_t offset = 0;             // where its chunk starts in the file
    std::span<const uint8_t> nameBytes, parentBytes;  // the names as they stand, zero bytes included
};

// What the mesh readers keep of a load: every mesh chunk whole.
struct MeshTables {
    std::vector<MULTRecord> MULT;  // in file order
    std::vector<GOBGRecord> GOBG;
    std::vector<VARYRecord> VARY;
};

}  // namespace tessary
