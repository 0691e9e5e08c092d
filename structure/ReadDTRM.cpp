/*
 * Reads the form's parts in file order into the load's DTRM record and builds the hierarchy tree
 * alongside: joints first, then the ETSH, BURN, NAVL and BNDV runs. Each run looks at the next id
 * to decide whether it goes on, and all but the last step back so that the following run sees that
 * id again. Joints and the ETSH, BURN and BNDV entries add tree nodes, and the tree is refreshed
 * once at the end.
 */
#include "structure/ReadDTRM.h"

#include "core/DebugLog.h"
#include "core/Text.h"
#include "structure/HierarchyTree.h"
#include "structure/ReadNAVL.h"
#include "structure/StructureRead.h"

namespace tessary {

namespace {

// The smallest joint record: two counts and 51 bytes of transform.
constexpr int64_t kMinJointBytes = 59;
// Counted as the least a light takes when the table is sized: a count of 10 needs 460 bytes left
// in the file.
constexpr int64_t kMinLightBytes = 46;

// The ids that end the groups of an ETSH chunk. NRML stands for the form's
// NAVL chunk, which can follow an ETSH chunk directly.
bool EndsEtshGroups(const std::string& id) {
    // The groups carry no total, so the next four bytes are tested as an id although they may be a
    // point count. As a little-endian count, each of these ids would be above one billion, so
    // ordinary counts do not collide with them.
    return id == "ETSH" || id == "BURN" || id == "BNDV" || id == "FORM" || id == "NRML";
}

// The root node's text: the file name without folder and extension, in upper case.
std::string RootText(const std::string& hodPath) {
    // The folder goes first, so a dot in a folder name cannot cut the text. Only the last
    // extension is dropped: "C:\ships\hull.v2.hod" gives "HULL.V2".
    const size_t slash = hodPath.find_last_of("\\/");
    std::string name = slash == std::string::npos ? hodPath : hodPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return ToUpperAscii(name);
}

void LogCoord(LoadContext& ctx, int64_t number, const Coord& c) {
    DebugPrint(ctx, "#", number, "= ", c.x, " | ", c.y, " | ", c.z);
}

// Name and parent of an ETSH, BURN or BNDV chunk (32-bit counts).
void ReadNameAndParent(LoadContext& ctx, DetailEntry& e) {
    HodStream& in = ctx.fileNo;
    e.sName = ReadCountedName32(in, e.nNameLength, "nNameLength");
    e.sParent = ReadCountedName32(in, e.nParentLength, "nParentLength");
}

void LogNameAndParent(LoadContext& ctx, const DetailEntry& e) {
    DebugPrint(ctx, "Name Length=", e.nNameLength);
    DebugPrint(ctx, "Name=", e.sName);
    DebugPrint(ctx, "Parent Length=", e.nParentLength);
    DebugPrint(ctx, "Parent=", e.sParent);
}

void ReadCoords(HodStream& in, DetailEntry& e) {
    // A point is three 4-byte floats, hence 12 bytes. The assignment discards points from an
    // earlier call, and a count of 0 or less leaves the list empty.
    e.Coords.assign(TableSize(in, e.nNumCoords, 12, "nNumCoords"), Coord{});
    for (Coord& c : e.Coords) c = ReadCoord(in);
}

}  // namespace

void ReadDTRM(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadDTRM");
    HodStream& in = ctx.fileNo;
    DtrmRecord& dtrm = ctx.tables.structure.DTRM;
    HierarchyTree tree(ctx);

    // Back over the typed header the caller consumed, so that the form's own id, length and type
    // can be stored.
    in.StepBack(12);
    DebugPrint(ctx, in.Position());
    dtrm.sFORM = in.ReadId();
    dtrm.nFORMLength = in.ReadLong();
    dtrm.sDTRM = in.ReadId();
    dtrm.sHIER = in.ReadId();
    dtrm.nHIERLength = in.ReadLong();
    dtrm.nNumHIER = in.ReadLong();
    DebugPrint(ctx, dtrm.sFORM, " Length=", SwapLong(dtrm.nFORMLength));
    DebugPrint(ctx, dtrm.sDTRM);
    DebugPrint(ctx, dtrm.sHIER, " Length=", SwapLong(dtrm.nHIERLength));
    DebugPrint(ctx, "Num HIER=", dtrm.nNumHIER);

    // Joints: the first one's node is the root, named after the file.
    dtrm.HIER.assign(TableSize(in, dtrm.nNumHIER, kMinJointBytes, "nNumHIER"), HierJoint{});
    // Keys of the joint nodes, kept because the joints are expanded only after the later runs have
    // added their nodes.
    std::vector<std::string> jointKeys;
    for (size_t i = 0; i < dtrm.HIER.size(); ++i) {
        HierJoint& j = dtrm.HIER[i];
        j.sName = ReadCountedName32(in, j.nNameLength, "nNameLength");
        DebugPrint(ctx, "Name Length=", j.nNameLength);
        DebugPrint(ctx, "Name=", j.sName);
        j.nParentLength = in.ReadLong();
        DebugPrint(ctx, "Parent Length=", j.nParentLength);
        // A joint without a parent has no text bytes here, and its sParent stays empty.
        if (j.nParentLength > 0) {
            j.sParent = ReadText32(in, j.nParentLength, "nParentLength");
            DebugPrint(ctx, "Parent=", j.sParent);
        }
        // For the first joint, its own name and parent stay in the record only and do not reach
        // the tree.
        jointKeys.push_back(i == 0 ? tree.AddRoot(RootText(ctx.hodPath)) : tree.Add(j.sParent, j.sName));
        j.Offset = ReadCoord(in);
        j.Rotation = ReadCoord(in);
        j.Scale = ReadCoord(in);
        j.Shear = ReadCoord(in);
        for (uint8_t& b : j.ByteData) b = in.ReadByte();
        DebugPrint(ctx, "Offset= ", j.Offset.x, " | ", j.Offset.y, " | ", j.Offset.z);
        DebugPrint(ctx, "Rotation=  ", j.Rotation.x, " | ", j.Rotation.y, " | ", j.Rotation.z);
        DebugPrint(ctx, "Scale= ", j.Scale.x, " | ", j.Scale.y, " | ", j.Scale.z);
        DebugPrint(ctx, "Shear?= ", j.Shear.x, " | ", j.Shear.y, " | ", j.Shear.z);
        DebugPrint(ctx, "Byte Data= ", j.ByteData[0], " | ", j.ByteData[1], " | ", j.ByteData[2]);
    }

    // ETSH run: groups of points until the next chunk's id; only the last
    // group of a chunk is kept.
    DebugPrint(ctx, in.Position());
    dtrm.ETSH.clear();
    for (;;) {
        const std::string id = in.PeekReadId();
        if (id != "ETSH") {
            // Only the 4-byte id was read, so this puts the stream back on it for the BURN loop.
            in.StepBack(4);
            break;
        }
        DetailEntry& e = dtrm.ETSH.emplace_back();
        e.sId = id;
        e.nLength = in.ReadLong();
        ReadNameAndParent(ctx, e);
        DebugPrint(ctx, e.sId);
        DebugPrint(ctx, "ETSH Length=", SwapLong(e.nLength));
        LogNameAndParent(ctx, e);
        for (int64_t group = 1;; ++group) {
            const std::string next = in.PeekReadId();
            // Needed in both cases: the four bytes are either the next chunk's id or this group's
            // point count, which is read again below.
            in.StepBack(4);
            if (EndsEtshGroups(next)) break;
            e.nNumCoords = in.ReadLong();
            DebugPrint(ctx, "Group No=", group);
            DebugPrint(ctx, "Num Coords=", e.nNumCoords);
            // Each group overwrites the one before: groups of 4 and then 2 points leave nNumCoords
            // at 2 and two points in Coords, while the log shows all six.
            ReadCoords(in, e);
            for (size_t c = 0; c < e.Coords.size(); ++c) LogCoord(ctx, static_cast<int64_t>(c + 1), e.Coords[c]);
        }
        tree.Expand(tree.Add(e.sParent, e.sName));
    }

    DebugPrint(ctx, in.Position());
    dtrm.BURN.clear();
    for (;;) {
        const std::string id = in.PeekReadId();
        if (id != "BURN") {
            in.StepBack(4);
            break;
        }
        BurnEntry& e = dtrm.BURN.emplace_back();
        e.sId = id;
        e.nLength = in.ReadLong();
        ReadNameAndParent(ctx, e);
        e.nNumCoords = in.ReadLong();
        ReadCoords(in, e);
        // Unlike an ETSH chunk, a BURN chunk has a single group of points, followed by one float
        // that must be consumed before the next id.
        e.nUnknown1 = in.ReadSingle();
        DebugPrint(ctx, e.sId);
        DebugPrint(ctx, "BURN Length=", SwapLong(e.nLength));
        LogNameAndParent(ctx, e);
        DebugPrint(ctx, "Num Coords=", e.nNumCoords);
        DebugPrint(ctx, "Unknown1=", e.nUnknown1);
        for (size_t c = 0; c < e.Coords.size(); ++c) LogCoord(ctx, static_cast<int64_t>(c + 1), e.Coords[c]);
        tree.Expand(tree.Add(e.sParent, e.sName));
    }

    // NAVL run: the lights' records as the light reader reads them; no
    // header line and no tree nodes.
    DebugPrint(ctx, in.Position());
    for (;;) {
        const TypedHeader h = in.PeekReadTypedHeader();
        if (!h.Is("NRML", "NAVL")) {
            // NRML alone does not identify the chunk, so the type was read too and 12 bytes go
            // back, not 4. The BNDV loop then starts on the id.
            in.StepBack(12);
            break;
        }
        DebugPrint(ctx, "-------NRML NAVL---------");
        dtrm.nNAVLUnknown1 = in.ReadLong();
        dtrm.nNumNAVL = in.ReadLong();
        // A further NAVL chunk replaces this table, so the lights of the last one remain.
        dtrm.NAVL.assign(TableSize(in, dtrm.nNumNAVL, kMinLightBytes, "nNumNAVL"), NavLight{});
        for (NavLight& light : dtrm.NAVL) ReadNavLight(ctx, light);
    }

    // BNDV run: ends on the first other id, which stays read.
    DebugPrint(ctx, in.Position());
    // Declared outside the loop because the id that ends the run is logged after it.
    std::string id;
    for (;;) {
        id = in.PeekReadId();
        if (id != "BNDV") break;
        BndvEntry& e = dtrm.BNDV;
        // One record serves the whole run and is reset for each chunk, so the last BNDV remains,
        // although each one adds its own tree node.
        e = BndvEntry{};
        e.sId = id;
        e.nLength = in.ReadLong();
        ReadNameAndParent(ctx, e);
        e.nNumCoords = in.ReadLong();
        ReadCoords(in, e);
        // The closing value is read as a 32-bit integer here, where BURN ends with a float.
        e.nUnknown1 = in.ReadLong();
        DebugPrint(ctx, e.sId);
        DebugPrint(ctx, "BNDV Length=", SwapLong(e.nLength));
        LogNameAndParent(ctx, e);
        DebugPrint(ctx, "Num Coords=", e.nNumCoords);
        for (size_t c = 0; c < e.Coords.size(); ++c) LogCoord(ctx, static_cast<int64_t>(c + 1), e.Coords[c]);
        DebugPrint(ctx, "Unknown1=", e.nUnknown1);
        tree.Expand(tree.Add(e.sParent, e.sName));
    }
    DebugPrint(ctx, in.Position(), " - ", id);

    // Runs after the last node has been added, so the expansion covers joints whose children came
    // from the later runs.
    for (const std::string& key : jointKeys) tree.Expand(key);
    tree.Refresh();
}

}  // namespace tessary
