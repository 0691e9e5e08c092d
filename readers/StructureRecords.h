#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/LoadInterfaces.h"
#include "readers/MeshRecords.h"

namespace tessary {

// What the structure readers (hierarchy, lights, markers, dock paths, glow,
// collision, bounded parts, owner) keep of a load: every chunk, with the
// fields as read (a big-endian field keeps its raw little-endian reading,
// converted only where it is logged). Tables are 0-based; the log numbers its
// entries from 1.

// Three floats x, y, z.
struct Coord {
    float x = 0, y = 0, z = 0;
};

// One HIER entry: a joint of the hierarchy.
struct HierJoint {
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nParentLength = 0;
    std::string sParent;
    Coord Offset;
    Coord Rotation;
    Coord Scale;
    Coord Shear;
    std::array<uint8_t, 3> ByteData{};
    std::span<const uint8_t> nameBytes, parentBytes;  // the names as they stand, zero bytes included
};

// An ETSH, BURN or BNDV chunk: a named list of points attached to a parent.
struct DetailEntry {
    std::string sId;
    int32_t nLength = 0;
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nParentLength = 0;
    std::string sParent;
    int32_t nNumCoords = 0;     // of the last group read
    std::vector<Coord> Coords;  // ETSH: the last group read
    // ETSH: every group of points, in file order.
    std::vector<std::vector<Coord>> groups;
    std::vector<int32_t> groupCounts;  // ETSH: each group's nNumCoords as read
    int64_t offset = 0;                // where its chunk starts in the file
    std::span<const uint8_t> nameBytes, parentBytes;  // the names as they stand, zero bytes included
};

struct BurnEntry : DetailEntry {
    float nUnknown1 = 0;
};

struct BndvEntry : DetailEntry {
    int32_t nUnknown1 = 0;
};

// One navigation light.
struct NavLight {
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nUnknown2 = 0;
    Coord Coords;
    int32_t nTypeLength = 0;
    std::string sType;
    std::array<float, 4> Colour{};             // red, green, blue, alpha, clamped to 0..1
    std::array<uint8_t, 4> ColourBytes{};      // the clamped colour times 255
    float fUnknown3 = 0;
    int16_t nUnknown4 = 0;
    std::array<float, 4> ColourInFile{};  // the colour as the file holds it, before the clamp
    std::span<const uint8_t> nameBytes, typeBytes;  // the texts as they stand, zero bytes included
};

// FORM DTRM: the joints and the point lists of the hierarchy.
struct DtrmRecord {
    std::string sFORM;
    int32_t nFORMLength = 0;
    std::string sDTRM;
    std::string sHIER;
    int32_t nHIERLength = 0;
    int32_t nNumHIER = 0;
    std::vector<HierJoint> HIER;
    int64_t hierOffset = 0;  // where the HIER chunk starts in the file
    std::vector<DetailEntry> ETSH;
    std::vector<BurnEntry> BURN;
    std::vector<BndvEntry> BNDV;
};

// A NRML NAVL chunk: a list of navigation lights.
struct NavlRecord {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sNAVL;
    int32_t nUnknown1 = 0;
    int32_t nNumNAVL = 0;
    std::vector<NavLight> lights;
    int64_t offset = 0;  // where its chunk starts in the file
};

struct PathPoint {
    Coord Position;
    Coord Angle;
    // Nine raw values, and a tenth where the path's nUnknown2 is 10.
    std::array<int32_t, 10> values{};
};

struct DockPath {
    std::string sName;
    std::string sAttach;
    int32_t nUnknown1 = 0, nUnknown2 = 0, nUnknown3 = 0, nUnknown4 = 0, nUnknown5 = 0;
    int32_t nCanDockListLength = 0;
    std::string sCanDockList;
    int32_t nUnknown6 = 0;
    int32_t nShareListLength = 0;
    std::string sShareList;
    int32_t nNumPathPoints = 0;
    std::vector<PathPoint> points;
    int32_t nNameLength = 0;
    int32_t nAttachLength = 0;
    // The texts as they stand, zero bytes included.
    std::span<const uint8_t> nameBytes, attachBytes, canDockListBytes, shareListBytes;
};

// A DOCK chunk: a list of dock paths.
struct DockRecord {
    std::string sDOCK;
    int32_t nLength = 0;
    int32_t nNumDockPaths = 0;
    std::vector<DockPath> paths;
    int64_t offset = 0;  // where its chunk starts in the file
};

// A chunk no reader interprets, kept as its bytes.
struct RawChunk {
    std::string sId;
    int32_t nLength = 0;
    std::string sType;
    int64_t offset = 0;
    std::span<const uint8_t> bytes;  // the chunk after its header
};

// One chunk of a form whose reader walks the form's chunks itself (FORM
// MRKR, FORM INFO), in file order: which of the form's records it holds,
// what of it the record does not, or the whole chunk when no reader knows it.
struct FormChunk {
    // "HEAD", "KEYF", "WARN" or "OWNR"; empty for a chunk no reader knows.
    std::string kind;
    size_t first = 0;  // KEYF: its first chunk in keyFrames; WARN: its number in warnings
    size_t count = 0;  // KEYF: how many chunks of keyFrames it holds
    int32_t nCount = 0;                  // WARN: the count before its text
    std::span<const uint8_t> textBytes;  // WARN: its text as it stands, zero bytes included
    std::span<const uint8_t> rest;       // the bytes its reader left after its last field or chunk
    RawChunk chunk;                      // a chunk no reader knows, as it stands
    // Its header's length as read (the four bytes read little-endian), and
    // what the reader took after that length (-1: not read from a file): a
    // length that claims past its form is read up to the form's end, and is
    // written as read while the chunk is as long as then.
    int32_t nLength = 0;
    int64_t lengthAsRead = -1;
};

// What the writer needs of a chunk inside a form whose reader reads it field
// by field: whether a chunk stood there (when none did, its header was read
// as plain fields and its length is kept as read) and the bytes the reader
// left after the chunk's last field.
struct InnerRest {
    bool chunk = true;
    std::span<const uint8_t> bytes;
    // Where a chunk stood: what the reader took after its length field (a
    // length that claims past the form's end is read up to that end), and the
    // length as read; the writer keeps that length while the chunk is as long.
    int64_t lengthAsRead = -1;
    int32_t nLength = 0;
};

// A FORM MRKR: the marker (its NRML HEAD chunk) and its key frames (the
// chunks of its FORM KEYF, kept as they stand).
struct MarkerRecord {
    std::string sHeaderId;  // FORM
    int32_t nLength = 0;
    std::string sType;  // MRKR
    std::string sId2;   // the HEAD chunk's typed header
    int32_t nLength2 = 0;
    std::string sType2;
    int32_t nUnknown1 = 0;
    std::string sName;
    std::string sParent;
    std::array<uint8_t, 56> Block{};
    bool hasKeyFrames = false;  // the form holds its FORM KEYF
    int32_t nKEYFLength = 0;
    std::vector<RawChunk> keyFrames;
    int64_t offset = 0;  // where its chunk starts in the file
    int32_t nNameLength = 0;
    int32_t nParentLength = 0;
    std::span<const uint8_t> nameBytes, parentBytes;  // the names as they stand, zero bytes included
    std::vector<FormChunk> innerChunks;  // the form's chunks, in file order
};

struct Triangle16 {
    int16_t a = 0, b = 0, c = 0;
};

// Records of one size kept as the file's bytes (which the model keeps
// alive) and read on access, so that the walk copies no table.
template <typename T, size_t RecordSize, T (*Decode)(const uint8_t*)>
class RecordView {
public:
    RecordView() = default;
    explicit RecordView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t size() const { return bytes_.size() / RecordSize; }
    bool empty() const { return size() == 0; }
    T operator[](size_t i) const { return Decode(bytes_.data() + i * RecordSize); }
    std::span<const uint8_t> Bytes() const { return bytes_; }

    class iterator {
    public:
        iterator(const RecordView* view, size_t i) : view_(view), i_(i) {}
        T operator*() const { return (*view_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return i_ != other.i_; }

    private:
        const RecordView* view_;
        size_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

private:
    std::span<const uint8_t> bytes_;
};

inline Coord CoordAt(const uint8_t* p) { return {FloatAt(p), FloatAt(p + 4), FloatAt(p + 8)}; }
inline Triangle16 Triangle16At(const uint8_t* p) { return {ShortAt(p), ShortAt(p + 2), ShortAt(p + 4)}; }
inline int16_t Index16At(const uint8_t* p) { return ShortAt(p); }

using CoordRecords = RecordView<Coord, 12, CoordAt>;
using Triangle16Records = RecordView<Triangle16, 6, Triangle16At>;
using Index16Records = RecordView<int16_t, 2, Index16At>;

// A triangle's corners as vertex numbers (VertexNumber).
inline std::array<uint32_t, 3> Corners(const Triangle16& t) {
    return {VertexNumber(t.a), VertexNumber(t.b), VertexNumber(t.c)};
}
// Whether every corner of a triangle names one of `vertexCount` vertices. A
// table keeps its triangles as the file holds them: its reader logs those
// past the vertices, and the model's arrays leave them out.
inline bool CornersWithin(const Triangle16& t, size_t vertexCount) {
    const std::array<uint32_t, 3> c = Corners(t);
    return c[0] < vertexCount && c[1] < vertexCount && c[2] < vertexCount;
}

inline size_t TrianglesPast(const Triangle16Records& triangles, size_t vertexCount) {
    if (triangles.empty() || Largest16<uint16_t>(triangles.Bytes()) < vertexCount) return 0;  // the usual case
    size_t past = 0;
    for (const Triangle16 t : triangles) past += CornersWithin(t, vertexCount) ? 0 : 1;
    return past;
}

// A FORM GLOW.
struct GlowRecord {
    std::string sFORM;
    int32_t nGLOWLength = 0;
    std::string sGLOW;
    std::string sNRMLINFO;
    int32_t nNRMLINFOLength = 0;
    std::string sINFO;
    int32_t nUnknown1 = 0;
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nParentLength = 0;
    std::string sParent;
    int32_t nLevel = 0;  // the level of detail it belongs to (the log's "nUnknown2")
    std::string sNRMLBMSH;
    int32_t nNRMLBMSHLength = 0;
    std::string sBMSH;
    int32_t nUnknown3 = 0;
    int32_t nLoD = 0, nTextureGroups = 0, nTexture = 0, nUnknown = 0;  // nUnknown: the vertex format
    int32_t nNumVertices = 0;
    MeshVertexRecords vertices;  // the named fields of a mesh vertex
    int16_t nIndexGroups = 0, nType = 0, nUnknown4 = 0;
    int32_t nNumIndexes = 0;
    Triangle16Records triangles;
    int64_t offset = 0;  // where its chunk starts in the file
    std::span<const uint8_t> nameBytes, parentBytes;  // the names as they stand, zero bytes included
    InnerRest infoRest, bmshRest;  // its NRML INFO and NRML BMSH chunks
};

// Bounding box and sphere, as the COLD and BSRM forms hold them.
struct BoundingBox {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sBBOX;
    int32_t nBBOXLength = 0;
    Coord Min, Max;
    InnerRest rest;
};

struct BoundingSphere {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sBBOX;  // the block's own id
    int32_t nBSPHLength = 0;
    std::array<float, 4> sphere{};
    InnerRest rest;
};

// A TRIS or VNRM block: vertices and triangles.
struct TriangleBlock {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sTRISVNRM;
    int32_t nValue = 0;  // the 32-bit value after the id, kept only
    int32_t nNumVertices = 0;
    CoordRecords vertices;
    int32_t nNumIndexes = 0;
    Triangle16Records triangles;
    InnerRest rest;
};

// A FORM COLD.
struct ColdRecord {
    std::string sFORM;
    int32_t nLength = 0;
    std::string sCOLD;
    std::string sName;
    BoundingBox BBOX;
    BoundingSphere BSPH;
    TriangleBlock TRIS;
    int64_t offset = 0;  // where its chunk starts in the file
    int32_t nNameLength = 0;
    std::span<const uint8_t> nameBytes;  // the name as it stands, its zero bytes included
};

struct SsubBlock {
    std::string sNRML;
    int32_t nNRMLLength = 0;
    std::string sSSUB;
    int32_t nValue = 0;
    std::array<int32_t, 3> nFlags{};
    Index16Records indexes;
    InnerRest rest;
};

// A FORM BSRM.
struct BsrmRecord {
    std::string sFORM;
    int32_t nBSRMLength = 0;
    std::string sBSRM;
    std::string sNRML;
    int32_t nDESCLength = 0;
    std::string sDESC;
    int32_t nUnknown1 = 0;
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nParentLength = 0;
    std::string sParent;
    int32_t nUnknown2 = 0;
    BoundingBox BBOX;
    BoundingSphere BSPH;
    TriangleBlock TRIS;
    TriangleBlock VNRM;
    SsubBlock SSUB;
    int64_t offset = 0;  // where its chunk starts in the file
    std::span<const uint8_t> nameBytes, parentBytes;  // the names as they stand, zero bytes included
    InnerRest descRest;  // its NRML DESC chunk
};

// FORM INFO: the owner, and the warnings the exporting tool left before it.
struct InfoRecord {
    std::string sFORM;
    int32_t nFORMLength = 0;
    std::string sINFO;
    std::vector<std::string> warnings;
    std::string sOWNR;
    int32_t nOWNRLength = 0;
    int32_t nNameLength = 0;
    std::string sName;
    int64_t offset = 0;  // where its chunk starts in the file
    std::span<const uint8_t> nameBytes;  // the owner as it stands, its zero bytes included
    std::vector<FormChunk> innerChunks;  // the form's chunks, in file order
};

// What a node of the hierarchy tree stands for. The hierarchy's readers make
// the first four; a front end may hang the others under them (model/Hierarchy.h).
// One node of the hierarchy tree. An empty parent key makes a top-level node.
struct TreeNode {
    std::string parentKey;
    std::string key;
    std::string text;
};

enum class TreeNodeKind {
    Joint,           // a joint of a HIER chunk (the first of a chunk is a root)
    EngineShape,     // an ETSH chunk
    EngineBurn,      // a BURN chunk
    BoundingPoints,  // a BNDV chunk
    Marker,          // a marker of a FORM MRKR
    DockPath,        // a path of a DOCK chunk
    NavLight,        // a navigation light of a NAVL chunk
    StarField,       // a background's NRML STRF (index into HodModel::starFields)
    TexturedStars,   // a background's FORM BGSG (index into HodModel::starGroups)
};

// One node of the hierarchy tree as a load made it, whether "Show Hierarchy"
// was ticked or not, in the order the nodes were made: its place and text,
// the record it stands for and whether the load marked it expanded.
struct HierarchyNode {
    TreeNode node;
    TreeNodeKind kind = TreeNodeKind::Joint;
    // The record: an index into DTRM.HIER, ETSH, BURN or BNDV, MRKR, DOCK or
    // NAVL by kind; `item` is the path or light within a DOCK or NAVL record.
    // A joint whose fields could not be read has an index past DTRM.HIER.
    size_t index = 0;
    size_t item = 0;
    bool expanded = false;
};

struct StructureTables {
    DtrmRecord DTRM;
    std::vector<NavlRecord> NAVL;
    std::vector<DockRecord> DOCK;
    std::vector<MarkerRecord> MRKR;
    std::vector<GlowRecord> GLOW;
    std::vector<ColdRecord> COLD;
    std::vector<BsrmRecord> BSRM;
    InfoRecord INFO;
    bool hasINFO = false;
    // The hierarchy tree's nodes, made while the hierarchy was read.
    std::vector<HierarchyNode> tree;
};

}  // namespace tessary
