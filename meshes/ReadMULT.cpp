/*
 * Reads a MULT mesh, a name followed by several levels of detail, and optionally exports the
 * chosen level as an OBJ file with its materials. Every level is read and listed whether or not it
 * is chosen, since the next one begins where it ends. Within a level, each texture group's header
 * is followed by its vertices and index groups, and a running base joins the groups into one
 * vertex numbering. Both export files are committed at the very end, so a failure on the way skips
 * the commits.
 */
#include "meshes/ReadMULT.h"

#include <memory>

#include "core/DebugLog.h"
#include "meshes/IndexGroups.h"
#include "meshes/MeshVertices.h"
#include "meshes/ObjExport.h"

namespace tessary {

void ReadMULT(LoadContext& ctx, const TypedHeader& header) {
    ReaderScope scope(ctx, "ReadMULT");
    HodStream& in = ctx.fileNo;
    MeshTables& meshes = ctx.tables.meshes;
    const auto& textures = ctx.tables.textures;
    const bool hasTextures = textures.nNumLMIP > 0;

    meshes.nNumMULT += 1;
    // May move the records of earlier meshes; the reference taken below holds because the table
    // does not grow again in this reader.
    meshes.MULT.resize(static_cast<size_t>(meshes.nNumMULT));
    MULTRecord& mult = meshes.MULT.back();
    mult = MULTRecord{};
    mult.sNRML = header.sId;
    mult.nLength = header.nLength;
    mult.sMULT = header.sType;

    mult.nMULTLength = in.ReadLong();
    mult.sMULTName = in.ReadCountedName(mult.nMULTNameLength, "nMULTNameLength");
    mult.sName = in.ReadCountedName(mult.nNameLength, "nNameLength");

    const bool extract = ctx.options.ExtractObjects();
    std::unique_ptr<ObjWriter> obj;
    std::unique_ptr<MtlWriter> mtl;
    if (extract) {
        const std::string lodText = ctx.options.LoDText();
        const std::string mtlName = MultMtlName(ctx, mult.sName, lodText);
        obj = std::make_unique<ObjWriter>(ctx, MultObjName(ctx, mult.sName, meshes.nNumMULT, lodText));
        // Exists exactly when objects are extracted and the file has textures; the material entry
        // further down relies on this when it uses mtl unchecked.
        if (hasTextures) mtl = std::make_unique<MtlWriter>(ctx, mtlName);
        obj->Header();
        if (hasTextures) obj->MaterialLibrary(mtlName);
        if (mtl) mtl->Header();
    }
    MeshExportOptions exportOptions(ctx);

    DebugPrint(ctx, mult.sNRML, " Length=", SwapLong(mult.nLength));
    DebugPrint(ctx, mult.sMULT, " Length=", SwapLong(mult.nMULTLength));
    DebugPrint(ctx, "MULT Name Length=", mult.nMULTNameLength);
    DebugPrint(ctx, mult.sMULTName);
    DebugPrint(ctx, "Name Length=", mult.nNameLength);
    DebugPrint(ctx, mult.sName);

    mult.nNumBMSH = in.ReadLong();
    DebugPrint(ctx, "Num BMSH=", mult.nNumBMSH);
    const int32_t numBMSH = in.CheckCount16(mult.nNumBMSH > 0 ? mult.nNumBMSH : 0, "nNumBMSH");
    // A level takes at least 24 bytes: two four-byte ids and four 32-bit fields.
    in.RequireRecords(numBMSH, 24, "nNumBMSH");
    // Sized once before the loop, so the references to its levels stay valid.
    mult.BMSH.resize(static_cast<size_t>(numBMSH));
    int32_t nVertexBase = 0;

    for (BMSHRecord& bmsh : mult.BMSH) {
        bmsh.sNRML = in.ReadId();
        bmsh.nLength = in.ReadLong();
        bmsh.sBMSH = in.ReadId();
        bmsh.nBMSHLength = in.ReadLong();
        DebugPrint(ctx, bmsh.sNRML, " Length=", SwapLong(bmsh.nLength));
        DebugPrint(ctx, bmsh.sBMSH, " Length=", SwapLong(bmsh.nBMSHLength));
        bmsh.nLoD = in.ReadLong();
        bmsh.nTextureGroups = in.ReadLong();
        const int16_t nLoD = LoDNumber(ctx, bmsh.nLoD);
        DebugPrint(ctx, "LoD=", bmsh.nLoD, " | ", "Texture Groups=", bmsh.nTextureGroups);
        ctx.sink.AddMeshRow({mult.sName, FormatInt(bmsh.nLoD), mult.sMULT});

        const int32_t numGroups =
            in.CheckCount16(bmsh.nTextureGroups > 0 ? bmsh.nTextureGroups : 0, "nTextureGroups");
        in.RequireRecords(numGroups, 14, "nTextureGroups");
        // Starts afresh for each level, so one level's choice does not carry over to the next.
        bool chosen = false;
        for (int32_t g = 1; g <= numGroups; ++g) {
            bmsh.nTexture = in.ReadLong();
            bmsh.nUnknown = in.ReadLong();
            bmsh.nNumVertices = in.ReadLong();
            if (bmsh.nTexture > bmsh.nTextureGroups) bmsh.nTexture = bmsh.nTextureGroups - 1;
            DebugPrint(ctx, "g group", g);
            // The option text is parsed at the first group of the first level that has one; later
            // levels compare with the kept number. Without an OBJ writer it is not parsed at all.
            if (g == 1) chosen = obj && exportOptions.IsChosen(nLoD);
            if (chosen) {
                obj->Group(g);
                if (hasTextures) {
                    const int64_t last = static_cast<int64_t>(textures.groups.size()) - 1;
                    // A number past the table falls back to its last entry before "Start With" is
                    // taken off. With five entries and a start of 1, texture 7 becomes 4 and picks
                    // entry 3.
                    const double number = bmsh.nTexture <= last ? static_cast<double>(bmsh.nTexture)
                                                                : static_cast<double>(last);
                    const TextureGroupEntry& entry = PickTextureGroup(ctx, number - exportOptions.StartWith());
                    obj->UseMaterial(entry.Name);
                    // The OBJ names the material and the MTL defines it under the same name, so
                    // the two calls belong together.
                    mtl->Entry(entry.Name, entry.FileName);
                }
            }
            DebugPrint(ctx, "Texture=", bmsh.nTexture, " | ", bmsh.nUnknown, " | ", "Vertex Indexes=",
                       bmsh.nNumVertices);
            // Null for a level that is not chosen: its vertices and indices are read and kept, but
            // no lines are written.
            ObjWriter* vertexLines = chosen ? obj.get() : nullptr;
            bmsh.Vertices =
                ReadMeshVertices(ctx, bmsh.nUnknown, bmsh.nNumVertices, vertexLines, ctx.options.ReverseUV());
            const IndexGroupsRead read = ReadIndexGroups(ctx, nVertexBase, vertexLines);
            DebugPrint(ctx, "nIndexGroup=", read.nIndexGroupAfter);
            // After a first group whose largest index is 99 the base is 100, so index 0 of the
            // second group is written as 101.
            nVertexBase += read.nMaxIndex + 1;
        }
        // Each level numbers its vertices from 1 again. Levels that are not chosen write no
        // vertices, so counting them would shift the chosen level's face numbers.
        nVertexBase = 0;
    }

    if (obj) obj->Commit();
    if (mtl) mtl->Commit();
}

}  // namespace tessary
