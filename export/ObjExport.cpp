#include "export/ObjExport.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/Version.h"
#include "base/WorkPool.h"
#include "export/PngFile.h"
#include "model/Geometry.h"
#include "readers/IndexGroups.h"
#include "readers/TextureNames.h"

namespace tessary {

namespace {

constexpr uint64_t kPow10[] = {1,          10,          100,          1000,          10000,          100000,
                               1000000,    10000000,    100000000,    1000000000,    10000000000,    100000000000};

// The general 7-digit form through the library: every value outside the
// plain-notation range of the fast path, and NaN and infinities.
char* PutFloatGeneral(char* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        std::string s;
        AppendFloat(s, value);
        std::memcpy(out, s.data(), s.size());
        return out + s.size();
    }
    char* end = std::to_chars(out, out + 32, value, std::chars_format::general, 7).ptr;
    // Only the exponent form holds a letter; it is written in upper case.
    if (char* e = static_cast<char*>(std::memchr(out, 'e', static_cast<size_t>(end - out)))) *e = 'E';
    return end;
}

}  // namespace

// The 7 significant digits are found exactly in integers: a float of at least
// 1E-05 and below 2^24 is m * 2^-s with a 24-bit m and s <= 40, so
// m * 10^(6-k) fits 64 bits for the decimal exponents k from -5 to 6.
char* PutExportFloat(char* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude == 0) {  // 0 and -0 both write "0"
        *out = '0';
        return out + 1;
    }
    const int biased = static_cast<int>(magnitude >> 23);
    // 2^-17 < 1E-05 and 1E+07 < 2^24: outside these binades the library writes it.
    if (biased < 127 - 17 || biased >= 127 + 24) return PutFloatGeneral(out, value);
    const uint64_t m = (magnitude & 0x7FFFFFu) | 0x800000u;
    const int shift = 150 - biased;  // value = m / 2^shift, shift from 0 to 40
    float a;
    std::memcpy(&a, &magnitude, sizeof a);
    int k = a >= 1e6f ? 6 : a >= 1e5f ? 5 : a >= 1e4f ? 4 : a >= 1e3f ? 3 : a >= 100.0f ? 2 : a >= 10.0f ? 1
            : a >= 1.0f ? 0 : a >= 0.1f ? -1 : a >= 0.01f ? -2 : a >= 0.001f ? -3 : a >= 0.0001f ? -4 : -5;
    // The float comparisons may be off by one decade next to a power of ten: settle k exactly.
    uint64_t scaled = 0;
    for (;;) {
        if (k < -5) return PutFloatGeneral(out, value);
        scaled = m * kPow10[6 - k];
        const uint64_t whole = scaled >> shift;
        if (whole < 1000000 && k > -5) {
            --k;
        } else if (whole >= 10000000 && k < 6) {
            ++k;
        } else {
            break;
        }
    }
    uint64_t n = scaled >> shift;
    if (n < 1000000 || n >= 10000000) return PutFloatGeneral(out, value);
    if (shift > 0) {
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (n & 1))) ++n;  // halves to even, as the library rounds
    }
    if (n == 10000000) {
        n = 1000000;
        ++k;
    }
    if (k < -4 || k > 6) return PutFloatGeneral(out, value);

    char digits[7];
    for (int i = 6; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    int last = 6;  // trailing zeros are not written
    while (last > 0 && digits[last] == '0') --last;
    char* p = out;
    if (bits & 0x80000000u) *p++ = '-';
    if (k >= 0) {
        for (int i = 0; i <= k; ++i) *p++ = digits[i];
        if (last > k) {
            *p++ = '.';
            for (int i = k + 1; i <= last; ++i) *p++ = digits[i];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > k; --i) *p++ = '0';
        for (int i = 0; i <= last; ++i) *p++ = digits[i];
    }
    return p;
}

namespace {

}  // namespace

float ObjTextureV(float v, bool reverseUV) {
    return reverseUV ? v : 1.0f - v;  // a single-precision difference
}

namespace {

char* PutText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* PutInt(char* out, int64_t value) { return std::to_chars(out, out + 24, value).ptr; }

std::string CreatedByLine() {
    std::string line = std::string("# Created by ") + kProgramName + " v";
    AppendInt(line, kVersionMajor);
    line += '.';
    AppendInt(line, kVersionMinor);
    line += '.';
    AppendInt(line, kVersionRevision);
    return line;
}

}  // namespace

std::string MultObjStem(const LoadContext& ctx, std::string_view sName, int32_t ordinal, std::string_view lodText) {
    return ctx.HodStem() + "_" + SafeFileName(sName) + "_" + FormatInt(ordinal) + "_lod" + SafeFileName(lodText);
}

std::string GobgObjStem(const LoadContext& ctx, std::string_view sName) {
    return ctx.HodStem() + "_" + SafeFileName(sName) + "_gobg";
}

std::string VaryObjStem(const LoadContext& ctx, std::string_view sName) {
    return ctx.HodStem() + "_" + SafeFileName(sName);
}

ObjWriter::ObjWriter(const LoadContext& ctx, const std::string& fileName) : file_(ctx.OutputPath(fileName), ctx.written) {}

void ObjWriter::Header() {
    file_.WriteLine("#");
    file_.WriteLine("# Wavefront OBJ File");
    file_.WriteLine(CreatedByLine());
    file_.WriteLine(std::string("# ") + kWebAddress);
    file_.WriteLine("#");
    file_.WriteLine("");
}

void ObjWriter::MaterialLibrary(std::string_view mtlFileName) {
    file_.WriteLine(std::string("mtllib ").append(SafeLineText(mtlFileName)));
    file_.WriteLine("");
}

void ObjWriter::Group(int32_t g) { file_.WriteLine("g group" + FormatInt(g)); }

void ObjWriter::GroupName(std::string_view name) { file_.WriteLine(std::string("g ").append(SafeLineText(name))); }

void ObjWriter::UseMaterial(std::string_view name) { file_.WriteLine(std::string("usemtl ").append(SafeLineText(name))); }

void ObjWriter::Vertex(const MeshVertex& v, bool reverseUV) {
    AppendVertex(file_.Buffer(), v, reverseUV);
    file_.MaybeFlush();
}

void ObjWriter::AppendVertex(std::string& out, const MeshVertex& v, bool reverseUV) {
    char buf[3 * (4 + 3 * 33)];
    char* p = PutText(buf, "v ");
    p = PutExportFloat(p, v.x);
    *p++ = ' ';
    p = PutExportFloat(p, v.y);
    *p++ = ' ';
    p = PutExportFloat(p, v.z);
    p = PutText(p, "\r\nvn ");
    p = PutExportFloat(p, v.nx);
    *p++ = ' ';
    p = PutExportFloat(p, v.ny);
    *p++ = ' ';
    p = PutExportFloat(p, v.nz);
    p = PutText(p, "\r\nvt ");
    p = PutExportFloat(p, v.u);
    *p++ = ' ';
    p = PutExportFloat(p, ObjTextureV(v.v, reverseUV));
    p = PutText(p, "\r\n");
    out.append(buf, p);
}

void ObjWriter::Position(float x, float y, float z) {
    char buf[4 + 3 * 33];
    char* p = PutText(buf, "v ");
    p = PutExportFloat(p, x);
    *p++ = ' ';
    p = PutExportFloat(p, y);
    *p++ = ' ';
    p = PutExportFloat(p, z);
    p = PutText(p, "\r\n");
    file_.Buffer().append(buf, p);
    file_.MaybeFlush();
}

void ObjWriter::NormalAndUV(float nx, float ny, float nz, float u, float v) {
    char buf[2 * (5 + 3 * 33)];
    char* p = PutText(buf, "vn ");
    p = PutExportFloat(p, nx);
    *p++ = ' ';
    p = PutExportFloat(p, ny);
    *p++ = ' ';
    p = PutExportFloat(p, nz);
    p = PutText(p, "\r\nvt ");
    p = PutExportFloat(p, u);
    *p++ = ' ';
    p = PutExportFloat(p, v);
    p = PutText(p, "\r\n");
    file_.Buffer().append(buf, p);
    file_.MaybeFlush();
}

void ObjWriter::Face(const Triangle& t) {
    char buf[2 + 3 * (3 * 6 + 3) + 1];  // "f ", three corners of "-32768/-32768/-32768 ", CR LF
    char* p = PutText(buf, "f ");
    for (int16_t n : {t.a, t.b, t.c}) {
        char* start = p;
        p = PutInt(p, n);
        const auto len = static_cast<size_t>(p - start);
        *p++ = '/';
        p = PutText(p, std::string_view(start, len));
        *p++ = '/';
        p = PutText(p, std::string_view(start, len));
        *p++ = ' ';
    }
    p[-1] = '\r';
    *p++ = '\n';
    file_.Buffer().append(buf, p);
    file_.MaybeFlush();
}

void ObjWriter::Face(int64_t p1, int64_t t1, int64_t p2, int64_t t2, int64_t p3, int64_t t3) {
    char buf[3 * 3 * 24 + 16];
    char* p = PutText(buf, "f ");
    const int64_t corners[3][2] = {{p1, t1}, {p2, t2}, {p3, t3}};
    for (const auto& c : corners) {
        p = PutInt(p, c[0]);
        *p++ = '/';
        p = PutInt(p, c[1]);
        *p++ = '/';
        p = PutInt(p, c[1]);
        *p++ = ' ';
    }
    p[-1] = '\r';
    *p++ = '\n';
    file_.Buffer().append(buf, p);
    file_.MaybeFlush();
}

MtlWriter::MtlWriter(const LoadContext& ctx, const std::string& fileName) : file_(ctx.OutputPath(fileName), ctx.written) {}

void MtlWriter::Header() {
    file_.WriteLine("#");
    file_.WriteLine("# Wavefront MTL File");
    file_.WriteLine(CreatedByLine());
    file_.WriteLine(std::string("# ") + kWebAddress);
    file_.WriteLine("#");
    file_.WriteLine("");
}

void MtlWriter::Entry(std::string_view name, std::string_view fileName) {
    file_.WriteLine(std::string("newmtl ").append(SafeLineText(name)));
    file_.WriteLine("Ka 0.200000 0.200000 0.200000");
    file_.WriteLine("Kd 0.800000 0.800000 0.800000");
    file_.WriteLine("Ks 0.000000 0.000000 0.000000");
    file_.WriteLine("Ns 0.000000");
    file_.WriteLine(std::string("map_Kd ").append(SafeLineText(fileName)));
    file_.WriteLine("");
}

bool MeshExportOptions::IsChosen(int16_t nLoD) {
    if (!ctx_.options.extractObjects) return false;
    if (!lod_) lod_ = ParseOptionNumber(ctx_.options.lodText, "LoD to Extract", ctx_.stream.Offset());
    return *lod_ == static_cast<double>(nLoD);
}

double MeshExportOptions::StartWith() {
    if (!startWith_) startWith_ = ParseOptionNumber(ctx_.options.startWithText, "Start With", ctx_.stream.Offset());
    return *startWith_;
}

const TextureGroupEntry& PickTextureGroup(LoadContext& ctx, const TextureTables& textures, double number) {
    const auto& groups = textures.groups;
    const double entry = RoundHalfEven(number);
    if (!(entry >= 0 && entry < static_cast<double>(groups.size())))
        ctx.stream.Fail("texture-group entry " + FormatDouble(entry) + " is outside the texture-group table of " +
                        FormatInt(static_cast<int64_t>(groups.size())) + " entries");
    return groups[static_cast<size_t>(entry)];
}

namespace {

// The file a material's map_Kd line names: when the textures are written as
// PNG (beside the MTL file), the PNG file of the diffuse layer of the
// material the triangles are drawn with (`material`, as the file holds it),
// else the group's own; otherwise the group's bitmap.
std::string MapFileName(const LoadContext& ctx, const TextureTables& textures, const MaterialTables* materials,
                        const TextureGroupEntry& entry, int32_t material) {
    if (!(ctx.options.extractTextures && ctx.options.WritesPngTextures())) return entry.FileName;
    if (materials) {
        const int diffuse = TexturesOfMaterial(*materials, textures.LMIP.size(), material).diffuse;
        if (diffuse >= 0) return TexturePngFileName(TextureFileStem(textures.LMIP[static_cast<size_t>(diffuse)]));
    }
    return TexturePngFileName(entry.fileStem.empty() ? entry.sDDSLongName : entry.fileStem);
}

// Whether a stored 16-bit index names one of `count` vertices.
bool IndexInRange(int16_t index, size_t count) { return VertexNumber(index) < count; }

// The face lines of one texture group's index groups, its vertices numbered
// from nVertexBase + 1. A triangle with a corner past the group's vertices is
// left out and counted in `dropped`.
void WriteFaces(LoadContext& ctx, ObjWriter& obj, const TextureGroupRecord& group, int64_t nVertexBase,
                size_t& dropped) {
    const size_t count = group.Vertices.size();
    for (const IndexGroup& g : group.indexGroups) {
        if (!IsTriangleGroup(g.nType)) continue;
        int32_t groupMax = -1;
        for (size_t i = 0; i < g.IndexCount(); ++i)
            if (IndexInRange(g.Index(i), count)) groupMax = std::max<int32_t>(groupMax, VertexNumber(g.Index(i)));
        if (groupMax >= 0 && groupMax + nVertexBase + 1 > INT16_MAX)
            ctx.stream.Fail("overflow: vertex number " + std::to_string(groupMax + nVertexBase + 1) + " (index " +
                            std::to_string(groupMax) + " + " + std::to_string(nVertexBase) +
                            " + 1) exceeds 32767");
        const auto number = [nVertexBase](int16_t index) {
            return static_cast<int16_t>(VertexNumber(index) + nVertexBase + 1);
        };
        ForEachTriangle(g, [&](int16_t a, int16_t b, int16_t c) {
            if (!KeepTriangle({VertexNumber(a), VertexNumber(b), VertexNumber(c)}, count)) {
                ++dropped;
                return;
            }
            obj.Face(Triangle{number(a), number(b), number(c)});
        });
    }
}

// The one log line of a mesh whose triangles were left out.
void LogDropped(LoadContext& ctx, std::string_view what, std::string_view name, size_t dropped, std::string_view past) {
    if (dropped == 0) return;
    DebugPrint(ctx, ctx.reader, ": ", what, " \"", name, "\": ", dropped, dropped == 1 ? " triangle" : " triangles",
               " with a corner past ", past, (dropped == 1 ? " is" : " are"), " left out of its OBJ file");
}

void WriteVertices(ObjWriter& obj, const MeshVertexRecords& vertices, bool reverseUV) {
    // Many vertices are written in blocks, each made into text by a worker,
    // the blocks in their order.
    constexpr size_t kBlock = 4096;
    const size_t n = vertices.size();
    if (n < 2 * kBlock) {
        for (size_t i = 0; i < n; ++i) obj.Vertex(vertices[i], reverseUV);
        return;
    }
    const auto text = [&](std::string& out, size_t block) {
        out.reserve(kBlock * 96);
        for (size_t i = block * kBlock, end = std::min(n, i + kBlock); i < end; ++i)
            ObjWriter::AppendVertex(out, vertices[i], reverseUV);
    };
    const size_t count = (n + kBlock - 1) / kBlock;
    std::vector<std::string> blocks(count);
    const std::unique_ptr<std::atomic<bool>[]> ended(new std::atomic<bool>[count]);
    for (size_t b = 0; b < count; ++b) ended[b] = false;
    TaskGroup tasks;
    for (size_t b = 1; b < count; ++b)
        tasks.Run(
            [&, b] {
                try {
                    text(blocks[b], b);
                } catch (...) {
                    ended[b] = true;
                    throw;
                }
                ended[b] = true;
            },
            b);
    text(blocks[0], 0);
    obj.Text(blocks[0]);
    for (size_t b = 1; b < count; ++b) {
        tasks.WaitUntil([&] { return ended[b].load(); }, b);
        if (blocks[b].empty()) break;  // failed: the error comes out below
        obj.Text(blocks[b]);
        std::string().swap(blocks[b]);
    }
    tasks.Wait();
}

// The files of one mesh: its OBJ file and, when the model has textures, the
// MTL file beside it of the same stem, which holds the materials this OBJ
// file uses, each once, in the order of their first use. The stem is
// distinct within the load, so no mesh's files replace another's.
class MeshFiles {
public:
    MeshFiles(LoadContext& ctx, const std::string& stem, const TextureTables& textures, const MaterialTables* materials)
        : ctx_(ctx),
          textures_(textures),
          materials_(materials),
          stem_(ctx.TakeStem(stem, {".obj", ".mtl"})),
          hasTextures_(textures.nNumLMIP > 0),
          obj_(ctx, stem_ + ".obj") {
        obj_.Header();
        if (hasTextures_) obj_.MaterialLibrary(stem_ + ".mtl");
    }

    ObjWriter& Obj() { return obj_; }

    // "usemtl" for `entry`, which the MTL file will hold; `material` is the
    // number of the material the triangles are drawn with, as stored.
    void UseMaterial(const TextureGroupEntry& entry, int32_t material) {
        obj_.UseMaterial(entry.Name);
        if (std::none_of(used_.begin(), used_.end(), [&](const auto& u) { return u.first->Name == entry.Name; }))
            used_.push_back({&entry, material});
    }

    // The MTL file first: an OBJ file in place never names one that failed.
    void Commit() {
        if (hasTextures_) {
            MtlWriter mtl(ctx_, stem_ + ".mtl");
            mtl.Header();
            for (const auto& [entry, material] : used_)
                mtl.Entry(entry->Name, MapFileName(ctx_, textures_, materials_, *entry, material));
            mtl.Commit();
        }
        obj_.Commit();
    }

private:
    LoadContext& ctx_;
    const TextureTables& textures_;
    const MaterialTables* materials_;
    const std::string stem_;
    const bool hasTextures_;
    ObjWriter obj_;
    std::vector<std::pair<const TextureGroupEntry*, int32_t>> used_;
};

}  // namespace

void ExportMULT(LoadContext& ctx, const MULTRecord& mult, const TextureTables& textures,
                const MaterialTables* materials) {
    if (!ctx.options.extractObjects) return;
    ReaderScope scope(ctx, "ReadMULT");
    const bool hasTextures = textures.nNumLMIP > 0;
    MeshFiles files(ctx, MultObjStem(ctx, mult.sName, mult.nOrdinal, ctx.options.lodText), textures, materials);
    ObjWriter& obj = files.Obj();
    MeshExportOptions exportOptions(ctx);

    size_t dropped = 0;
    for (const BMSHRecord& bmsh : mult.BMSH) {
        if (bmsh.groups.empty() || !exportOptions.IsChosen(static_cast<int16_t>(bmsh.nLoD))) continue;
        int64_t nVertexBase = 0;
        for (size_t k = 0; k < bmsh.groups.size(); ++k) {
            const TextureGroupRecord& group = bmsh.groups[k];
            obj.Group(static_cast<int32_t>(k) + 1);
            if (hasTextures) {
                const int64_t last = static_cast<int64_t>(textures.groups.size()) - 1;
                const double number =
                    group.nTexture <= last ? static_cast<double>(group.nTexture) : static_cast<double>(last);
                files.UseMaterial(PickTextureGroup(ctx, textures, number - exportOptions.StartWith()), group.nMaterial);
            }
            WriteVertices(obj, group.Vertices, ctx.options.reverseUV);
            WriteFaces(ctx, obj, group, nVertexBase, dropped);
            nVertexBase += static_cast<int64_t>(group.Vertices.size());
        }
    }
    LogDropped(ctx, "mesh", mult.sName, dropped, "its texture group's vertices");
    files.Commit();
}

void ExportGOBG(LoadContext& ctx, const GOBGRecord& gobg, const TextureTables& textures,
                const MaterialTables* materials) {
    if (!ctx.options.extractObjects) return;
    ReaderScope scope(ctx, "ReadGOBG");
    const bool hasTextures = textures.nNumLMIP > 0;
    MeshFiles files(ctx, GobgObjStem(ctx, gobg.sName), textures, materials);
    ObjWriter& obj = files.Obj();
    MeshExportOptions exportOptions(ctx);
    size_t dropped = 0;
    if (!gobg.groups.empty() && exportOptions.IsChosen(static_cast<int16_t>(gobg.nLoD))) {
        int64_t nVertexBase = 0;
        for (size_t k = 0; k < gobg.groups.size(); ++k) {
            const TextureGroupRecord& group = gobg.groups[k];
            obj.Group(static_cast<int32_t>(k) + 1);
            // Without textures there is no material to name.
            if (hasTextures)
                files.UseMaterial(PickTextureGroup(ctx, textures, group.nTexture - exportOptions.StartWith()),
                                  group.nMaterial);
            WriteVertices(obj, group.Vertices, ctx.options.reverseUV);
            WriteFaces(ctx, obj, group, nVertexBase, dropped);
            nVertexBase += static_cast<int64_t>(group.Vertices.size());
        }
    }
    LogDropped(ctx, "mesh", gobg.sName, dropped, "its texture group's vertices");
    files.Commit();
}

void ExportVARY(LoadContext& ctx, const VARYRecord& vary, const TextureTables& textures,
                const MaterialTables* materials) {
    if (!ctx.options.extractObjects) return;
    ReaderScope scope(ctx, "ReadVARY");
    const bool hasTextures = textures.nNumLMIP > 0;
    MeshFiles files(ctx, VaryObjStem(ctx, vary.sName), textures, materials);
    ObjWriter& obj = files.Obj();
    obj.GroupName(vary.sName);
    for (const auto& position : vary.Vertices) obj.Position(position[0], position[1], position[2]);
    for (const VaryWedge& wedge : vary.Wedges)
        obj.NormalAndUV(wedge.Normal[0], wedge.Normal[1], wedge.Normal[2], wedge.UV[0],
                        ObjTextureV(wedge.UV[1], ctx.options.reverseUV));
    // A corner must name a wedge, and its wedge a vertex, that the mesh holds
    // (a negative number is past them all as an unsigned one).
    auto vertexOf = [&](uint32_t wedge) { return static_cast<uint32_t>(vary.Wedges[wedge].nVertex); };
    auto positionOf = [&](int32_t nWedge) -> int64_t {
        return static_cast<int64_t>(vary.Wedges[static_cast<size_t>(nWedge)].nVertex) + 1;
    };
    size_t dropped = 0;
    for (const VaryFace& face : vary.Faces) {
        const std::array<uint32_t, 3> wedges{static_cast<uint32_t>(face.nWedge1), static_cast<uint32_t>(face.nWedge2),
                                             static_cast<uint32_t>(face.nWedge3)};
        if (!KeepTriangle(wedges, vary.Wedges.size()) ||
            !KeepTriangle({vertexOf(wedges[0]), vertexOf(wedges[1]), vertexOf(wedges[2])}, vary.Vertices.size())) {
            ++dropped;
            continue;
        }
        // Without textures there is no material to name.
        if (hasTextures) files.UseMaterial(PickTextureGroup(ctx, textures, face.nMaterial), face.nMaterial);
        obj.Face(positionOf(face.nWedge1), int64_t{face.nWedge1} + 1, positionOf(face.nWedge2),
                 int64_t{face.nWedge2} + 1, positionOf(face.nWedge3), int64_t{face.nWedge3} + 1);
    }
    LogDropped(ctx, "mesh", vary.sName, dropped, "its wedges or vertices");
    files.Commit();
}

}  // namespace tessary
