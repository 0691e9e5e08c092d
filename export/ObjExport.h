#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/LoadContext.h"
#include "base/OutputFile.h"
#include "readers/MaterialRecords.h"
#include "readers/MeshRecords.h"
#include "readers/TextureRecords.h"

namespace tessary {

// Writes `value` in the export form of AppendFloat (shortest text of at most
// 7 significant digits, "." always, "E+07" exponents) at `out` and returns the
// end. `out` needs room for 32 characters.
char* PutExportFloat(char* out, float value);

// The v an OBJ file's "vt" line holds. The model's textures hold their top row
// first, and its texture coordinates count v from that row, as the previews,
// the PNG files and glTF do; an OBJ file counts v from the picture's bottom
// row: 1 - v, so that the PNG files land where the game puts them. "Reverse
// UV" writes v as stored.
float ObjTextureV(float v, bool reverseUV);

// Export file names. `sName` and the "LoD to Extract" text are made safe here.
// A mesh's OBJ file and its MTL file share the stem (".obj", ".mtl"); a stem
// that an earlier mesh of the load took gets "_2", "_3", ... after it.
std::string MultObjStem(const LoadContext& ctx, std::string_view sName, int32_t ordinal, std::string_view lodText);
std::string GobgObjStem(const LoadContext& ctx, std::string_view sName);
std::string VaryObjStem(const LoadContext& ctx, std::string_view sName);

// An OBJ file being written: buffered lines, CR LF ends, numbers formatted
// straight into the file's buffer.
class ObjWriter {
public:
    ObjWriter(const LoadContext& ctx, const std::string& fileName);

    void Header();                         // the six comment lines
    void MaterialLibrary(std::string_view mtlFileName);  // "mtllib" + an empty line
    void Line(std::string_view line) { file_.WriteLine(line); }
    void Group(int32_t g);                 // "g group" + g
    // "g" + a name, "usemtl" + a name: names as SafeLineText leaves them, as
    // every name in the OBJ and MTL text is written.
    void GroupName(std::string_view name);
    void UseMaterial(std::string_view name);
    // "v", "vn", "vt" of one vertex, its v as ObjTextureV gives it.
    void Vertex(const MeshVertex& v, bool reverseUV);
    static void AppendVertex(std::string& out, const MeshVertex& v, bool reverseUV);
    void Text(std::string_view text) { file_.Write(text); }
    void Position(float x, float y, float z);
    void NormalAndUV(float nx, float ny, float nz, float u, float v);
    void Face(const Triangle& t);
    // "f p1/t1/t1 p2/t2/t2 p3/t3/t3"
    void Face(int64_t p1, int64_t t1, int64_t p2, int64_t t2, int64_t p3, int64_t t3);
    void Commit() { file_.Commit(); }

private:
    OutputFile file_;
};

// An MTL file being written.
class MtlWriter {
public:
    MtlWriter(const LoadContext& ctx, const std::string& fileName);
    void Header();
    // "newmtl", the fixed colour lines, "map_Kd" and an empty line.
    void Entry(std::string_view name, std::string_view fileName);
    void Commit() { file_.Commit(); }

private:
    OutputFile file_;
};

// Each export writes the mesh's OBJ file and, when the file has textures,
// its MTL file holding the materials that OBJ file uses. With the textures
// written as PNG, a material's map_Kd names the PNG file of the diffuse layer
// (the model's rule) of the material of its number in `materials`, when that
// material has one, else that of the texture group's own texture.
// The OBJ file of a MULT mesh: its level "LoD to Extract".
void ExportMULT(LoadContext& ctx, const MULTRecord& mult, const TextureTables& textures,
                const MaterialTables* materials = nullptr);
// The OBJ file of a GOBG mesh.
void ExportGOBG(LoadContext& ctx, const GOBGRecord& gobg, const TextureTables& textures,
                const MaterialTables* materials = nullptr);
// The OBJ file of a VARY mesh.
// In each export a triangle with a corner past its mesh's vertices (or a VARY
// face's wedges, or a wedge's vertices) is left out, and one log line says
// how many were; the records keep what the file holds.
void ExportVARY(LoadContext& ctx, const VARYRecord& vary, const TextureTables& textures,
                const MaterialTables* materials = nullptr);

// The options a mesh export consults, each read once, when first needed.
class MeshExportOptions {
public:
    explicit MeshExportOptions(LoadContext& ctx) : ctx_(ctx) {}
    // "Extract Objects" ticked and the "LoD to Extract" number equals `nLoD`.
    bool IsChosen(int16_t nLoD);
    double StartWith();

private:
    LoadContext& ctx_;
    std::optional<double> lod_;
    std::optional<double> startWith_;
};

// The texture-group table entry for `number` ("Start With" already taken off,
// halves rounded to even); an entry outside the table is an error.
const TextureGroupEntry& PickTextureGroup(LoadContext& ctx, const TextureTables& textures, double number);

}  // namespace tessary
