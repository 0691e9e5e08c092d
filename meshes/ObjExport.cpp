/*
 * Writes the text of Wavefront OBJ and MTL exports, builds their file names and answers which
 * level and texture entry an export uses. Geometry lines are formatted in a stack buffer and
 * appended to the output in one go, because they are written once per vertex or triangle; headers
 * and material lines go through WriteLine. A mesh reader calls Header first, then the material
 * library, groups and geometry. The option helpers parse their text on first use and keep the
 * number.
 */
#include "meshes/ObjExport.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/NumberFormat.h"
#include "core/Text.h"
#include "core/Version.h"

namespace tessary {

// Writes up to seven significant digits and returns the new end, without a terminating zero. The
// caller must leave room for 32 characters. For example, 12345678 becomes "1.234568E+07".
char* PutExportFloat(char* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The mask drops the sign bit, so both zeros match; to_chars would write "-0" for the negative
    // one.
    if ((bits & 0x7FFFFFFFu) == 0) {  // 0 and -0 both write "0"
        *out = '0';
        return out + 1;
    }
    if ((bits & 0x7F800000u) == 0x7F800000u) {  // NaN and infinities: rare, keep one spelling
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

namespace {

// Like the other Put helpers, returns the position after the text, so calls chain; it neither
// checks for room nor ends the string.
char* PutText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// An int64_t takes at most 20 characters with its sign, so 24 is enough.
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

// With the stem "ship", mesh "hull", ordinal 3 and level text "0" the name is
// "ship_hull_3_lod0.obj". The ordinal keeps meshes that share a name apart.
std::string MultObjName(const LoadContext& ctx, std::string_view sName, int32_t ordinal, std::string_view lodText) {
    return ctx.HodStem() + "_" + SafeFileName(sName) + "_" + FormatInt(ordinal) + "_lod" + SafeFileName(lodText) +
           ".obj";
}

// Has no ordinal, so the GOBG reader can build the same name from the mesh name and level text
// alone.
std::string MultMtlName(const LoadContext& ctx, std::string_view sName, std::string_view lodText) {
    return ctx.HodStem() + "_" + SafeFileName(sName) + "_lod" + SafeFileName(lodText) + ".mtl";
}

std::string GobgObjName(const LoadContext& ctx, std::string_view sName) {
    return ctx.HodStem() + "_" + SafeFileName(sName) + "_gobg.obj";
}

std::string VaryObjName(const LoadContext& ctx, std::string_view sName) {
    return ctx.HodStem() + "_" + SafeFileName(sName) + ".obj";
}

std::string VaryMtlName(const LoadContext& ctx, std::string_view sName) {
    return ctx.HodStem() + "_" + SafeFileName(sName) + ".mtl";
}

ObjWriter::ObjWriter(const LoadContext& ctx, const std::string& fileName) : file_(ctx.OutputPath(fileName)) {}

void ObjWriter::Header() {
    file_.WriteLine("#");
    file_.WriteLine("# Wavefront OBJ File");
    file_.WriteLine(CreatedByLine());
    file_.WriteLine(std::string("# ") + kWebAddress);
    file_.WriteLine("#");
    file_.WriteLine("");
}

void ObjWriter::MaterialLibrary(std::string_view mtlFileName) {
    file_.WriteLine(std::string("mtllib ").append(mtlFileName));
    file_.WriteLine("");
}

void ObjWriter::Group(int32_t g) { file_.WriteLine("g group" + FormatInt(g)); }

void ObjWriter::UseMaterial(std::string_view name) { file_.WriteLine(std::string("usemtl ").append(name)); }

// Writes position, normal and texture coordinate together, so all three share one number in the
// file and a face can repeat it. The w and nw fields are not written.
void ObjWriter::Vertex(const MeshVertex& v, bool reverseUV) {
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
    // Reversing turns a v of 0.25 into 0.75.
    p = PutExportFloat(p, reverseUV ? 1.0f - v.v : v.v);  // single-precision difference
    p = PutText(p, "\r\n");
    file_.Buffer().append(buf, p);
    file_.MaybeFlush();
}

// Together with NormalAndUV, lets positions be numbered apart from normals and texture
// coordinates; the six-number Face joins the two numberings.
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

// Writes v as given: unlike Vertex it has no reversal, so a caller that wants one applies it
// first.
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

// The triangle {1, 2, 3} becomes "f 1/1/1 2/2/2 3/3/3", which fits the numbering Vertex produces.
void ObjWriter::Face(const Triangle& t) {
    char buf[64];
    char* p = PutText(buf, "f ");
    for (int16_t n : {t.a, t.b, t.c}) {
        char* start = p;
        p = PutInt(p, n);
        const auto len = static_cast<size_t>(p - start);
        *p++ = '/';
        // The digits are converted once and copied for the other two slots; the source ends before
        // the slash, so the ranges do not overlap.
        p = PutText(p, std::string_view(start, len));
        *p++ = '/';
        p = PutText(p, std::string_view(start, len));
        *p++ = ' ';
    }
    // Replaces the space after the last corner with the carriage return.
    p[-1] = '\r';
    *p++ = '\n';
    file_.Buffer().append(buf, p);
    file_.MaybeFlush();
}

// Each corner is position/texture/normal. The second number fills both later slots because
// NormalAndUV writes one vn and one vt per call.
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

MtlWriter::MtlWriter(const LoadContext& ctx, const std::string& fileName) : file_(ctx.OutputPath(fileName)) {}

void MtlWriter::Header() {
    file_.WriteLine("#");
    file_.WriteLine("# Wavefront MTL File");
    file_.WriteLine(CreatedByLine());
    file_.WriteLine(std::string("# ") + kWebAddress);
    file_.WriteLine("#");
    file_.WriteLine("");
}

// The colours are the same for every material; only the name and the texture file differ.
void MtlWriter::Entry(std::string_view name, std::string_view fileName) {
    file_.WriteLine(std::string("newmtl ").append(name));
    file_.WriteLine("Ka 0.200000 0.200000 0.200000");
    file_.WriteLine("Kd 0.800000 0.800000 0.800000");
    file_.WriteLine("Ks 0.000000 0.000000 0.000000");
    file_.WriteLine("Ns 0.000000");
    file_.WriteLine(std::string("map_Kd ").append(fileName));
    file_.WriteLine("");
}

// The level text is parsed only when objects are extracted. The comparison is made in double, so a
// text of 1.5 matches no level instead of being rounded to one.
bool MeshExportOptions::IsChosen(int16_t nLoD) {
    if (!ctx_.options.ExtractObjects()) return false;
    if (!lod_) lod_ = ParseOptionNumber(ctx_.options.LoDText(), "LoD to Extract", ctx_.fileNo.Offset());
    return *lod_ == static_cast<double>(nLoD);
}

double MeshExportOptions::StartWith() {
    if (!startWith_)
        startWith_ = ParseOptionNumber(ctx_.options.StartWithText(), "Start With", ctx_.fileNo.Offset());
    return *startWith_;
}

// Entries are 0-based. A half rounds to the even neighbour: 2.5 picks entry 2 and 3.5 picks entry
// 4. The result refers into the texture table, so it must not outlive a change to that table.
const TextureGroupEntry& PickTextureGroup(LoadContext& ctx, double number) {
    const auto& groups = ctx.tables.textures.groups;
    const double entry = RoundHalfEven(number);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(entry >= 0 && entry < static_cast<double>(groups.size())))
        ctx.fileNo.Fail("texture-group entry " + FormatDouble(entry) + " is outside the texture-group table of " +
                        FormatInt(static_cast<int64_t>(groups.size())) + " entries");
    return groups[static_cast<size_t>(entry)];
}

// Refuses a level outside 16 bits: a plain cast would turn 65536 into 0 and could match the wrong
// level.
int16_t LoDNumber(const LoadContext& ctx, int32_t nLoD) {
    if (nLoD > INT16_MAX || nLoD < INT16_MIN)
        ctx.fileNo.Fail("overflow: nLoD=" + FormatInt(nLoD) + " does not fit the 16-bit level number");
    return static_cast<int16_t>(nLoD);
}

}  // namespace tessary
