/*
 * Reads the chunks that build the hierarchy, filling the tables of a DtrmRecord and adding
 * matching nodes to a HierarchyTree. A node refers to its record by kind and index, so a record's
 * place in its table must not change once its node is added. Joints come in one list whose first
 * entry becomes the root, while the other chunks hold a single entry that names its parent. Those
 * three share the helpers for names and points, then add the node and store the entry last.
 */
#include "readers/ReadDTRM.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

// The smallest joint record: two counts and 51 bytes of transform.
constexpr int64_t kMinJointBytes = 59;

// The root node's text: the file name without folder and extension, in upper case.
std::string RootText(const std::string& hodPath) {
    // Either kind of slash ends the folder part. It is cut off before the dot is looked for, so a
    // dot in a folder name does not count: "a.b/ship.v2.hod" gives "SHIP.V2".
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
void ReadNameAndParent(LoadContext& ctx, const Chunk& chunk, DetailEntry& e) {
    // BURN and BNDV entries come through here as their DetailEntry part. The stream must stand at
    // the name's count, and is left just after the parent's text.
    HodStream& in = ctx.stream;
    e.sId = chunk.sId;
    e.nLength = chunk.nLength;
    e.offset = chunk.start;
    e.sName = ReadCountedName32(in, e.nNameLength, "nNameLength");
    e.nameBytes = in.JustRead(e.nNameLength);
    e.sParent = ReadCountedName32(in, e.nParentLength, "nParentLength");
    e.parentBytes = in.JustRead(e.nParentLength);
}

void LogNameAndParent(LoadContext& ctx, const DetailEntry& e) {
    DebugPrint(ctx, "Name Length=", e.nNameLength);
    DebugPrint(ctx, "Name=", e.sName);
    DebugPrint(ctx, "Parent Length=", e.nParentLength);
    DebugPrint(ctx, "Parent=", e.sParent);
}

void ReadCoords(HodStream& in, DetailEntry& e) {
    // A point is three 4-byte values, 12 bytes. The assign drops points from an earlier call,
    // which ReadETSH relies on when it reads group after group into one entry.
    e.Coords.assign(TableSize(in, e.nNumCoords, 12, "nNumCoords"), Coord{});
    for (Coord& c : e.Coords) c = ReadCoord(in);
}

void LogCoords(LoadContext& ctx, const DetailEntry& e) {
    // Points are numbered from 1 in the log.
    for (size_t c = 0; c < e.Coords.size(); ++c) LogCoord(ctx, static_cast<int64_t>(c + 1), e.Coords[c]);
}

}  // namespace

void ReadDTRMHead(LoadContext& ctx, const Chunk& form, DtrmRecord& dtrm) {
    dtrm.sFORM = form.sId;
    dtrm.nFORMLength = form.nLength;
    dtrm.sDTRM = form.sType;
    // The position is logged counting from 1, so a form at offset 0 shows as 1.
    DebugPrint(ctx, form.start + 1);
    DebugPrint(ctx, dtrm.sFORM, " Length=", SwapLong(dtrm.nFORMLength));
    DebugPrint(ctx, dtrm.sDTRM);
}

std::vector<std::string> ReadHIER(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree) {
    ReaderScope scope(ctx, "ReadDTRM");
    HodStream& in = ctx.stream;
    dtrm.sHIER = chunk.sId;
    dtrm.nHIERLength = chunk.nLength;
    dtrm.hierOffset = chunk.start;
    dtrm.nNumHIER = in.ReadLong();
    DebugPrint(ctx, dtrm.sHIER, " Length=", SwapLong(dtrm.nHIERLength));
    DebugPrint(ctx, "Num HIER=", dtrm.nNumHIER);

    // The chunk's table replaces an earlier HIER chunk's: the nodes of
    // that one's joints stay in the tree, standing for no joint now. Joints
    // go into the table as each is read whole; a node stands for the joint
    // at the table's end.
    const size_t count = TableSize(in, dtrm.nNumHIER, kMinJointBytes, "nNumHIER");
    // Nodes hold indexes into HIER, so the old ones must be cut loose before the table is emptied
    // and its indexes are used again.
    if (!dtrm.HIER.empty()) tree.ForgetRecords(TreeNodeKind::Joint);
    dtrm.HIER.clear();
    dtrm.HIER.reserve(count);
    std::vector<std::string> jointKeys;
    for (size_t i = 0; i < count; ++i) {
        HierJoint j;
        j.sName = ReadCountedName32(in, j.nNameLength, "nNameLength");
        j.nameBytes = in.JustRead(j.nNameLength);
        DebugPrint(ctx, "Name Length=", j.nNameLength);
        DebugPrint(ctx, "Name=", j.sName);
        j.nParentLength = in.ReadLong();
        DebugPrint(ctx, "Parent Length=", j.nParentLength);
        // A count of zero or less means no parent: no text is read and sParent stays empty.
        if (j.nParentLength > 0) {
            j.sParent = ReadText32(in, j.nParentLength, "nParentLength");
            j.parentBytes = in.JustRead(j.nParentLength);
            DebugPrint(ctx, "Parent=", j.sParent);
        }
        // The place this joint takes when it is pushed at the end of the loop body, so nothing
        // else may be added to HIER in between.
        const size_t index = dtrm.HIER.size();
        // The first joint's own name and parent stay in its record but play no part in its node,
        // which is named after the file. Later joints are hung up by their parent's name.
        jointKeys.push_back(i == 0 ? tree.AddRoot(RootText(ctx.hodPath), index)
                                   : tree.Add(j.sParent, j.sName, TreeNodeKind::Joint, index));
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
        dtrm.HIER.push_back(std::move(j));
    }
    return jointKeys;
}

void ReadETSH(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree) {
    ReaderScope scope(ctx, "ReadDTRM");
    HodStream& in = ctx.stream;
    DetailEntry e;
    ReadNameAndParent(ctx, chunk, e);
    DebugPrint(ctx, e.sId);
    DebugPrint(ctx, "ETSH Length=", SwapLong(e.nLength));
    LogNameAndParent(ctx, e);
    // Groups of points to the chunk's end; the last one stays in Coords.
    for (int64_t group = 1; !in.AtEnd(); ++group) {
        e.nNumCoords = in.ReadLong();
        // The entry has one nNumCoords, overwritten by the next group, so the counts are also kept
        // here in file order.
        e.groupCounts.push_back(e.nNumCoords);
        DebugPrint(ctx, "Group No=", group);
        DebugPrint(ctx, "Num Coords=", e.nNumCoords);
        ReadCoords(in, e);
        LogCoords(ctx, e);
        // A copy, because Coords is filled anew for the next group. With groups of 4 and 6 points,
        // groups holds both and Coords ends with the 6. A chunk that ends after the parent leaves
        // both empty.
        e.groups.push_back(e.Coords);
    }
    // The size before the push is the index the entry will have, and the entry's names are needed
    // here, so the node is added before the entry is moved away.
    tree.Expand(tree.Add(e.sParent, e.sName, TreeNodeKind::EngineShape, dtrm.ETSH.size()));
    dtrm.ETSH.push_back(std::move(e));
}

void ReadBURN(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree) {
    ReaderScope scope(ctx, "ReadDTRM");
    HodStream& in = ctx.stream;
    BurnEntry e;
    ReadNameAndParent(ctx, chunk, e);
    e.nNumCoords = in.ReadLong();
    ReadCoords(in, e);
    // In the file the float follows the points, though the log shows it before them.
    e.nUnknown1 = in.ReadSingle();
    DebugPrint(ctx, e.sId);
    DebugPrint(ctx, "BURN Length=", SwapLong(e.nLength));
    LogNameAndParent(ctx, e);
    DebugPrint(ctx, "Num Coords=", e.nNumCoords);
    DebugPrint(ctx, "Unknown1=", e.nUnknown1);
    LogCoords(ctx, e);
    // Added only after the whole chunk has been read, so a failed read leaves neither a node nor
    // an entry.
    tree.Expand(tree.Add(e.sParent, e.sName, TreeNodeKind::EngineBurn, dtrm.BURN.size()));
    dtrm.BURN.push_back(std::move(e));
}

void ReadBNDV(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree) {
    ReaderScope scope(ctx, "ReadDTRM");
    HodStream& in = ctx.stream;
    BndvEntry e;
    ReadNameAndParent(ctx, chunk, e);
    e.nNumCoords = in.ReadLong();
    ReadCoords(in, e);
    // Read as an integer, where a BURN chunk has a float in the same place.
    e.nUnknown1 = in.ReadLong();
    DebugPrint(ctx, e.sId);
    DebugPrint(ctx, "BNDV Length=", SwapLong(e.nLength));
    LogNameAndParent(ctx, e);
    DebugPrint(ctx, "Num Coords=", e.nNumCoords);
    LogCoords(ctx, e);
    DebugPrint(ctx, "Unknown1=", e.nUnknown1);
    // Must run before the push, as the current size is the new entry's index.
    tree.Expand(tree.Add(e.sParent, e.sName, TreeNodeKind::BoundingPoints, dtrm.BNDV.size()));
    dtrm.BNDV.push_back(std::move(e));
}

}  // namespace tessary
