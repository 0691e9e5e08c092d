/*
 * Reads a GOBG mesh, which holds a single level of detail, into a new record and optionally
 * exports it as an OBJ file. The names come first because the output file is named after them;
 * then come the level header and the texture groups, each made of a short header, vertices and
 * index groups. Vertex numbers run on through the groups by way of a running base. The export is
 * committed only after the last group has been read.
 */
#include "meshes/ReadGOBG.h"

#include <memory>

#include "core/DebugLog.h"
#include "meshes/IndexGroups.h"
#include "meshes/MeshVertices.h"
#include "meshes/ObjExport.h"

namespace tessary {

void ReadGOBG(LoadContext& ctx, const TypedHeader& header) {
    ReaderScope scope(ctx, "ReadGOBG");
    HodStream& in = ctx.fileNo;
    MeshTables& meshes = ctx.tables.meshes;
    const auto& textures = ctx.tables.textures;
    const bool hasTextures = textures.nNumLMIP > 0;

    meshes.nNumGOBG += 1;
    // Growing the table can move earlier records, so a reference to one does not survive this
    // call.
    meshes.GOBG.resize(static_cast<size_t>(meshes.nNumGOBG));
    GOBGRecord& gobg = meshes.GOBG.back();
    gobg = GOBGRecord{};
    gobg.sNRML = header.sId;
    gobg.nLength = header.nLength;
    gobg.sGOBG = header.sType;

    gobg.nGOBGLength = in.ReadLong();
    gobg.sGOBGName = in.ReadCountedName(gobg.nGOBGNameLength, "nGOBGNameLength");
    gobg.sName = in.ReadCountedName(gobg.nNameLength, "nNameLength");

    std::unique_ptr<ObjWriter> obj;
    // The file is opened before the level is known, so a mesh whose level is not chosen still gets
    // a file with just the header lines.
    if (ctx.options.ExtractObjects()) {
        obj = std::make_unique<ObjWriter>(ctx, GobgObjName(ctx, gobg.sName));
        obj->Header();
        // Names the material file that a MULT mesh of the same name writes.
        if (hasTextures) obj->MaterialLibrary(MultMtlName(ctx, gobg.sName, ctx.options.LoDText()));
    }
    MeshExportOptions exportOptions(ctx);

    // Lengths are swapped for the log only; the record keeps them as read.
    DebugPrint(ctx, gobg.sNRML, " Length=", SwapLong(gobg.nLength));
    DebugPrint(ctx, gobg.sGOBG, " Length=", SwapLong(gobg.nGOBGLength));
    DebugPrint(ctx, "GOBG Name Length=", gobg.nGOBGNameLength);
    DebugPrint(ctx, gobg.sGOBGName);
    DebugPrint(ctx, "Name Length=", gobg.nNameLength);
    DebugPrint(ctx, gobg.sName);

    gobg.sLevelId = in.ReadId();
    gobg.nLevelLength = in.ReadLong();
    gobg.sLevelType = in.ReadId();
    gobg.nLevelValue = in.ReadLong();
    DebugPrint(ctx, gobg.sLevelId, " Length=", SwapLong(gobg.nLevelLength));
    DebugPrint(ctx, gobg.sLevelType, " Length=", SwapLong(gobg.nLevelValue));

    gobg.nLoD = in.ReadLong();
    gobg.nTextureGroups = in.ReadLong();
    // Comes before the mesh row is added, so a level that does not fit is not listed.
    const int16_t nLoD = LoDNumber(ctx, gobg.nLoD);
    DebugPrint(ctx, "LoD=", gobg.nLoD, " | ", "Texture Groups=", gobg.nTextureGroups);
    ctx.sink.AddMeshRow({gobg.sName, FormatInt(gobg.nLoD), gobg.sGOBG});

    const int32_t numGroups = in.CheckCount16(gobg.nTextureGroups > 0 ? gobg.nTextureGroups : 0, "nTextureGroups");
    // The smallest texture group takes 14 bytes: three 32-bit fields and the 16-bit index-group
    // count.
    in.RequireRecords(numGroups, 14, "nTextureGroups");
    int32_t nVertexBase = 0;
    bool chosen = false;
    for (int32_t g = 1; g <= numGroups; ++g) {
        gobg.nTexture = in.ReadLong();
        gobg.nUnknown = in.ReadLong();
        gobg.nNumVertices = in.ReadLong();
        // A file without textures has an empty table, and no last index to take off.
        const int64_t last = static_cast<int64_t>(textures.groups.size()) - 1;
        if (!textures.groups.empty() && gobg.nTexture > last) gobg.nTexture -= static_cast<int32_t>(last);
        // Asked once, at the first group; a mesh with no groups never parses the level text.
        if (g == 1) chosen = obj && exportOptions.IsChosen(nLoD);
        if (chosen) {
            obj->Group(g);
            // Without textures there is no material to name.
            if (hasTextures)
                obj->UseMaterial(PickTextureGroup(ctx, gobg.nTexture - exportOptions.StartWith()).Name);
        }
        DebugPrint(ctx, "Texture=", gobg.nTexture, " | ", gobg.nUnknown, " | ", "Vertex Indexes=",
                   gobg.nNumVertices);
        // A null writer makes both calls below read their data without writing lines, so the
        // stream advances the same either way.
        ObjWriter* vertexLines = chosen ? obj.get() : nullptr;
        gobg.Vertices = ReadMeshVertices(ctx, gobg.nUnknown, gobg.nNumVertices, vertexLines, ctx.options.ReverseUV());
        const IndexGroupsRead read = ReadIndexGroups(ctx, nVertexBase, vertexLines);
        // If the largest index was 99, the base grows by 100 and the next group's index 0 becomes
        // one more than this group's last number.
        nVertexBase += read.nMaxIndex + 1;
    }

    if (obj) obj->Commit();
}

}  // namespace tessary
