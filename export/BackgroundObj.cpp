/*
 * Turns one background mesh into OBJ text, with an MTL file beside it when there are textures to
 * name. For each texture group, ExportBackgroundMesh takes the vertices and triangles from
 * BackgroundGroupPart and writes the material, then the vertices, then the faces. A running vertex
 * base joins the groups, because OBJ numbers vertices through the whole file. Both writers are
 * committed only after the last group.
 */
#include "export/BackgroundObj.h"

#include <optional>

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "export/ObjExport.h"
#include "export/PngFile.h"
#include "model/Background.h"

namespace tessary {

namespace {

void Put(std::string& line, float v) {
    char buf[40];
    line += ' ';
    line.append(buf, PutExportFloat(buf, v));
}

}  // namespace

std::string BackgroundObjName(const LoadContext& ctx, int32_t ordinal) {
    return ctx.HodStem() + "_background" + FormatInt(ordinal) + "_lod" + SafeFileName(ctx.options.lodText) + ".obj";
}

std::string BackgroundMtlName(const LoadContext& ctx, int32_t ordinal) {
    return ctx.HodStem() + "_background" + FormatInt(ordinal) + "_lod" + SafeFileName(ctx.options.lodText) + ".mtl";
}

void ExportBackgroundMesh(LoadContext& ctx, const BMSHRecord& mesh, int32_t ordinal, const TextureTables& textures) {
    MeshExportOptions exportOptions(ctx);
    // Stands before the writers are made, so a mesh whose level is not chosen opens no file.
    if (!exportOptions.IsChosen(static_cast<int16_t>(mesh.nLoD))) return;
    ReaderScope scope(ctx, "ReadBGMS");
    const bool hasTextures = textures.nNumLMIP > 0 && !textures.groups.empty();
    const std::string mtlName = BackgroundMtlName(ctx, ordinal);
    ObjWriter obj(ctx, BackgroundObjName(ctx, ordinal));
    // Holds a writer exactly when hasTextures is true, so the group loop can use mtl under that
    // flag alone.
    std::optional<MtlWriter> mtl;
    if (hasTextures) mtl.emplace(ctx, mtlName);
    obj.Header();
    if (hasTextures) obj.MaterialLibrary(mtlName);
    if (mtl) mtl->Header();

    size_t base = 0, dropped = 0;
    std::string line;
    for (size_t k = 0; k < mesh.groups.size(); ++k) {
        const TextureGroupRecord& group = mesh.groups[k];
        const BackgroundPart part = BackgroundGroupPart(group);
        obj.Group(static_cast<int32_t>(k) + 1);
        if (hasTextures) {
            const int64_t last = static_cast<int64_t>(textures.groups.size()) - 1;
            // A texture number past the table is held to its last group: with 3 groups last is 2,
            // so nTexture 7 becomes 2. The start number is taken off after that.
            const double number = group.nTexture <= last ? static_cast<double>(group.nTexture) : static_cast<double>(last);
            const TextureGroupEntry& entry = PickTextureGroup(ctx, textures, number - exportOptions.StartWith());
            obj.UseMaterial(entry.Name);
            // As for a MULT mesh: the PNG file when the textures are written as PNG.
            const bool png = ctx.options.extractTextures && ctx.options.WritesPngTextures();
            mtl->Entry(entry.Name, png ? TexturePngFileName(entry.fileStem.empty() ? entry.sDDSLongName : entry.fileStem) : entry.FileName);
        }
        const size_t n = part.positions.size();
        // An attribute is written only when it has one entry per vertex, which keeps the [i] reads
        // below in range; one of another length is left out for the whole group.
        const bool colours = part.colours.size() == n, uvs = part.uvs.size() == n, normals = part.normals.size() == n;
        for (size_t i = 0; i < n; ++i) {
            line = "v";
            for (float c : part.positions[i]) Put(line, c);
            if (colours)
                for (int c = 0; c < 3; ++c) Put(line, static_cast<float>(part.colours[i][static_cast<size_t>(c)]) / 255.0f);
            obj.Line(line);
            if (uvs) {
                line = "vt";
                Put(line, part.uvs[i][0]);
                Put(line, ObjTextureV(part.uvs[i][1], ctx.options.reverseUV));
                obj.Line(line);
            }
            if (normals) {
                line = "vn";
                for (float c : part.normals[i]) Put(line, c);
                obj.Line(line);
            }
        }
        // Written as t + 2 < size because size - 2 would wrap round on an empty list. One or two
        // indices left over at the end make no face.
        for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            line = "f";
            for (size_t c = 0; c < 3; ++c) {
                // Indices start at 0 in each group, OBJ numbers at 1 in the file: after a first
                // group of 4 vertices, index 0 of the second group becomes 4 + 0 + 1 = 5.
                const std::string v = FormatInt(static_cast<int64_t>(base + part.indices[t + c] + 1));
                line += ' ';
                line += v;
                if (uvs || normals) line += "/" + (uvs ? v : std::string()) + (normals ? "/" + v : std::string());
            }
            obj.Line(line);
        }
        dropped += part.dropped;
        // Must come after the faces, which need the count of vertices before this group.
        base += n;
    }
    if (dropped > 0)
        DebugPrint(ctx, ctx.reader, ": background mesh ", ordinal, ": ", dropped, dropped == 1 ? " triangle" : " triangles",
                   " with a corner past its texture group's vertices ", dropped == 1 ? "is" : "are",
                   " left out of its OBJ file");
    if (mtl) mtl->Commit();
    obj.Commit();
}

}  // namespace tessary
