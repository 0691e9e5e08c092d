#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/HodStream.h"

namespace tessary {

// One vertex of a MULT or GOBG texture group. A vertex of the 0x601B format
// carries a tangent and a binormal after v; they are read past, not kept.
struct MeshVertex {
    float x = 0, y = 0, z = 0, w = 0;
    float nx = 0, ny = 0, nz = 0, nw = 0;
    float u = 0, v = 0;
};

// The vertices of a texture group: a view of their records in the HOD file's
// bytes (which MeshTables::fileBytes keeps alive), read on access.
class MeshVertexRecords {
public:
    MeshVertexRecords() = default;
    MeshVertexRecords(std::span<const uint8_t> bytes, size_t recordSize)
        : bytes_(bytes), recordSize_(recordSize) {}
    size_t size() const { return bytes_.size() / recordSize_; }
    bool empty() const { return bytes_.empty(); }
    MeshVertex operator[](size_t i) const {
        const uint8_t* p = bytes_.data() + i * recordSize_;
        float f[10];
        for (int k = 0; k < 10; ++k) {
            const uint32_t bits = static_cast<uint32_t>(p[4 * k]) | (static_cast<uint32_t>(p[4 * k + 1]) << 8) |
                                  (static_cast<uint32_t>(p[4 * k + 2]) << 16) |
                                  (static_cast<uint32_t>(p[4 * k + 3]) << 24);
            std::memcpy(&f[k], &bits, sizeof bits);
        }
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

struct IndexGroup {
    int16_t nType = 0;
    int16_t nUnknown = 0;  // the unnamed second field
    int32_t nNumIndexes = 0;
    std::vector<Triangle> Triangles;
};

// One level of detail. The texture-group fields hold the last group read.
struct BMSHRecord {
    std::string sNRML;
    int32_t nLength = 0;  // as read, not swapped
    std::string sBMSH;
    int32_t nBMSHLength = 0;
    int32_t nLoD = 0;
    int32_t nTextureGroups = 0;
    int32_t nTexture = 0;
    int32_t nUnknown = 0;  // the vertex format
    int32_t nNumVertices = 0;
    MeshVertexRecords Vertices;
};

struct MULTRecord {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sMULT;
    int32_t nMULTLength = 0;
    int32_t nMULTNameLength = 0;
    std::string sMULTName;
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nNumBMSH = 0;
    std::vector<BMSHRecord> BMSH;  // 0-based here: BMSH[0] is level 1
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
    int32_t nTexture = 0;
    int32_t nUnknown = 0;
    int32_t nNumVertices = 0;
    MeshVertexRecords Vertices;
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
};

// What the mesh readers keep of a load.
struct MeshTables {
    SharedBytes fileBytes;  // keeps the vertex records alive
    int32_t nNumMULT = 0;  // MULT meshes read so far
    int32_t nNumGOBG = 0;  // GOBG meshes read so far
    std::vector<MULTRecord> MULT;  // 0-based here: MULT[0] is mesh 1
    std::vector<GOBGRecord> GOBG;
    VARYRecord VARY;
    // The index groups of the texture group read last.
    std::vector<IndexGroup> indexGroups;
};

}  // namespace tessary
