/*
 * Builds one table with a row per chunk kind and answers lookups in it by kind or by a chunk's id,
 * type and place. Each row carries plain function pointers that read a chunk into the model, write
 * it back from its record, count the records and erase one. Kinds that may repeat live in vectors
 * and are addressed by the entry's index, while kinds kept once have a single field and ignore it.
 * Readers share the state in ChunkReading, so what a chunk gets can depend on the chunks read
 * before it.
 */
#include "model/ChunkKinds.h"

#include <array>

#include "base/HodError.h"
#include "readers/Chunks.h"
#include "readers/ReadBSRM.h"
#include "readers/ReadBackground.h"
#include "readers/ReadCOLD.h"
#include "readers/ReadDOCK.h"
#include "readers/ReadDTRM.h"
#include "readers/ReadGLOW.h"
#include "readers/ReadGOBG.h"
#include "readers/ReadINFO.h"
#include "readers/ReadLMIP.h"
#include "readers/ReadMRKR.h"
#include "readers/ReadMULT.h"
#include "readers/ReadSTAT.h"
#include "readers/ReadStars.h"
#include "readers/ReadVARY.h"
#include "readers/TopLevel.h"
#include "writer/ChunkWriters.h"

namespace tessary {

namespace {

// The hierarchy's tree, which the readers of FORM DTRM's chunks add to.
HierarchyTree& Tree(const ChunkReading& r, const Chunk& c) {
    // The tree is a pointer that may be null, while the hierarchy readers take a reference, so the
    // test has to come first. As the call stands among a reader's arguments, it throws before that
    // reader starts on the chunk.
    if (!r.tree) throw HodError(c.Name() + " stands outside FORM DTRM", c.start);
    return *r.tree;
}

// An index past the end is ignored, which covers kNoRecord, the largest size_t. Later records move
// down by one: after erasing 1 of three, the record that was 2 is 1, so whoever erases must also
// lower the indexes that entries hold into the same vector.
template <typename Vector>
void EraseAt(Vector& v, size_t index) {
    if (index < v.size()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
}

// For kinds kept once the field is part of the model itself, so the count is 1 even when no such
// chunk was read or its record has been emptied.
size_t One(const HodModel&) { return 1; }
// For forms without a record of their own; the records of the chunks inside them stay in their
// tables.
void Keep(HodModel&, size_t) {}

// The lambdas capture nothing, which is what lets them convert to the function pointers of
// ChunkKindRow; a reader or writer here can only work with its arguments.
std::array<ChunkKindRow, static_cast<size_t>(ChunkKind::Count)> MakeTable() {
    using K = ChunkKind;
    std::array<ChunkKindRow, static_cast<size_t>(ChunkKind::Count)> t{};
    // Stores a copy in the slot numbered by the kind, so a row must be complete before this call:
    // a field set afterwards would not reach the table.
    auto row = [&](ChunkKindRow r) { t[static_cast<size_t>(r.kind)] = r; };

    // No place bits are set, so RowFor cannot return this row; it is reached through
    // RowOf(ChunkKind::Unread).
    ChunkKindRow unread{K::Unread, "", "", "", false, 0, ""};
    unread.read = [](ChunkReading& r, const Chunk& c) {
        LogSkipped(r.ctx, c);
        HodStream& in = r.ctx.stream;
        // Takes the header fields along with all the remaining bytes, so the writer needs nothing
        // but this record, and the entry's rest is not passed on.
        r.model.unread.push_back({c.sId, c.nLength, c.sType, c.start, in.ReadBytes(in.Remaining())});
    };
    unread.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) { WriteRawChunk(w, m.unread[e.index]); };
    unread.count = [](const HodModel& m) { return m.unread.size(); };
    unread.erase = [](HodModel& m, size_t i) { EraseAt(m.unread, i); };
    row(unread);

    // The top level.
    ChunkKindRow vers{K::VERS, "FORM", "VERS", "NRML", false, kAtTop, "ReadVERS"};
    vers.once = true;
    vers.read = [](ChunkReading& r, const Chunk& c) { r.model.version = ReadVERS(r.ctx, c); };
    vers.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) { WriteVERS(w, m.version, e.rest); };
    vers.count = One;
    // Kinds kept once are emptied by assigning a default value, and the index is not looked at.
    vers.erase = [](HodModel& m, size_t) { m.version = {}; };
    row(vers);

    // The true is anyId: a typed chunk of type NAME matches whatever its id, and FORM only serves
    // for the row's own name.
    ChunkKindRow name{K::NAME, "FORM", "NAME", "", true, kAtTop, "ReadNAME"};
    name.once = true;
    name.read = [](ChunkReading& r, const Chunk& c) { r.model.name = ReadNAME(r.ctx, c); };
    name.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) { WriteNAME(w, m.name, e.rest); };
    name.count = One;
    name.erase = [](HodModel& m, size_t) { m.name = {}; };
    row(name);

    ChunkKindRow bglt{K::BGLT, "NRML", "BGLT", "", false, kAtTop, "ReadBGLT"};
    bglt.once = true;
    bglt.read = [](ChunkReading& r, const Chunk& c) { r.model.backgroundLight = ReadBGLT(r.ctx, c); };
    bglt.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteBGLT(w, m.backgroundLight, e.rest);
    };
    bglt.count = One;
    bglt.erase = [](HodModel& m, size_t) { m.backgroundLight = {}; };
    row(bglt);

    for (ChunkKindRow form : {ChunkKindRow{K::HVMD, "FORM", "HVMD", "", false, kAtTop, "ReadHVMD"},
                              ChunkKindRow{K::BGMS, "FORM", "BGMS", "", false, kAtTop, "ReadBGMS"}}) {
        // The loop variable is a copy because the elements of a braced list are const. Neither
        // read nor write is set for these rows, so a caller has to test form before calling
        // through them.
        form.form = form.once = form.quiet = true;
        form.count = One;
        form.erase = Keep;
        row(form);
    }

    ChunkKindRow dtrm{K::DTRM, "FORM", "DTRM", "", false, kAtTop, "ReadDTRM"};
    dtrm.form = dtrm.once = dtrm.quiet = true;
    dtrm.count = One;
    // Empties the hierarchy's joints and its ETSH, BURN and BNDV records in one go. The NAVL,
    // DOCK, GLOW, MRKR, COLD and BSRM records are kept beside DTRM in the structure and stay.
    dtrm.erase = [](HodModel& m, size_t) { m.structure.DTRM = {}; };
    row(dtrm);

    ChunkKindRow info{K::INFO, "FORM", "INFO", "", false, kAtTop, "ReadINFO"};
    info.once = true;
    // The flag is set after ReadINFO has returned, so a reader that throws does not mark the
    // record as present.
    info.read = [](ChunkReading& r, const Chunk& c) {
        r.model.structure.INFO = ReadINFO(r.ctx, c);
        r.model.structure.hasINFO = true;
    };
    info.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) { WriteINFO(w, m.structure.INFO, e.rest); };
    // Unlike the other kinds kept once, INFO can count as 0: the flag tells a model without the
    // chunk from one whose record is merely empty.
    info.count = [](const HodModel& m) -> size_t { return m.structure.hasINFO ? 1 : 0; };
    info.erase = [](HodModel& m, size_t) {
        m.structure.INFO = {};
        m.structure.hasINFO = false;
    };
    row(info);

    // FORM HVMD: materials and textures, then the meshes.
    ChunkKindRow stat{K::STAT, "NRML", "STAT", "", false, kInHVMD, "ReadSTAT"};
    // The reader is handed the whole materials record and not one table, since the plain STAT goes
    // through it too.
    stat.read = [](ChunkReading& r, const Chunk& c) { ReadSTAT(r.ctx, c, r.model.materials); };
    stat.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteSTAT(w, m.materials.materials[e.index], e.rest);
    };
    stat.count = [](const HodModel& m) { return m.materials.materials.size(); };
    stat.erase = [](HodModel& m, size_t i) { EraseAt(m.materials.materials, i); };
    row(stat);

    // Shares the id text STAT with the row above but not the match: here STAT is the id of a plain
    // chunk, there it is the type of a NRML chunk. Reading is shared, while writing, counting and
    // erasing use the elite table.
    ChunkKindRow elite{K::EliteSTAT, "STAT", "", "", false, kInHVMD, "ReadSTAT"};
    elite.read = stat.read;
    elite.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteEliteSTAT(w, m.materials.elite[e.index], e.rest);
    };
    elite.count = [](const HodModel& m) { return m.materials.elite.size(); };
    elite.erase = [](HodModel& m, size_t i) { EraseAt(m.materials.elite, i); };
    row(elite);

    ChunkKindRow lmip{K::LMIP, "LMIP", "", "", false, kInHVMD, "ReadLMIP"};
    lmip.read = [](ChunkReading& r, const Chunk& c) {
        std::vector<LMIPRecord>& table = r.model.textures.LMIP;
        // Numbers start at 1, so with two records in the table the next one is 3. The number is
        // checked before the chunk is read, and the record is added only after its reader returns.
        const int32_t number = r.ctx.stream.CheckCount16(static_cast<int64_t>(table.size()) + 1, "nNumLMIP");
        table.push_back(ReadLMIP(r.ctx, c, number));
    };
    lmip.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteLMIP(w, m.textures.LMIP[e.index], e.rest);
    };
    lmip.count = [](const HodModel& m) { return m.textures.LMIP.size(); };
    lmip.erase = [](HodModel& m, size_t i) { EraseAt(m.textures.LMIP, i); };
    row(lmip);

    ChunkKindRow mult{K::MULT, "NRML", "MULT", "", false, kInHVMD, "ReadMULT"};
    mult.read = [](ChunkReading& r, const Chunk& c) {
        // The ordinal goes up before the read, so a chunk whose reader throws still uses its
        // number. If the second of three fails, the third is read as number 3 but stored at index
        // 1.
        r.model.meshes.MULT.push_back(ReadMULT(r.ctx, c, ++r.multOrdinal));
    };
    mult.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteMULT(w, m.meshes.MULT[e.index], e.rest);
    };
    mult.count = [](const HodModel& m) { return m.meshes.MULT.size(); };
    mult.erase = [](HodModel& m, size_t i) { EraseAt(m.meshes.MULT, i); };
    row(mult);

    ChunkKindRow gobg{K::GOBG, "NRML", "GOBG", "", false, kInHVMD, "ReadGOBG"};
    gobg.read = [](ChunkReading& r, const Chunk& c) {
        // Passes the number of texture groups known at this moment, so the groups have to be in
        // the model before the first GOBG is read.
        r.model.meshes.GOBG.push_back(ReadGOBG(r.ctx, c, r.model.textures.groups.size()));
    };
    gobg.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteGOBG(w, m.meshes.GOBG[e.index], e.rest);
    };
    gobg.count = [](const HodModel& m) { return m.meshes.GOBG.size(); };
    gobg.erase = [](HodModel& m, size_t i) { EraseAt(m.meshes.GOBG, i); };
    row(gobg);

    // Its collapse and SetUVS data stay unread by design.
    ChunkKindRow vary{K::VARY, "VARY", "", "", false, kInHVMD, "ReadVARY"};
    vary.quiet = true;
    vary.read = [](ChunkReading& r, const Chunk& c) { r.model.meshes.VARY.push_back(ReadVARY(r.ctx, c)); };
    vary.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteVARY(w, m.meshes.VARY[e.index], e.rest);
    };
    vary.count = [](const HodModel& m) { return m.meshes.VARY.size(); };
    vary.erase = [](HodModel& m, size_t i) { EraseAt(m.meshes.VARY, i); };
    row(vary);

    ChunkKindRow lite{K::LITE, "LITE", "", "", false, kInHVMD, "ReadLITE"};
    lite.read = [](ChunkReading& r, const Chunk& c) { r.model.lights.push_back(ReadLITE(r.ctx, c)); };
    lite.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) { WriteLITE(w, m.lights[e.index], e.rest); };
    lite.count = [](const HodModel& m) { return m.lights.size(); };
    lite.erase = [](HodModel& m, size_t i) { EraseAt(m.lights, i); };
    row(lite);

    // FORM BGMS; the star fields also stand at the top level.
    ChunkKindRow bmsh{K::BMSH, "NRML", "BMSH", "", false, kInBGMS, "ReadBGMS"};
    // The log and the reports name this reader ReadBGMS, after the form, though the function
    // called is ReadBackgroundMesh.
    bmsh.read = [](ChunkReading& r, const Chunk& c) {
        r.model.backgroundMeshes.push_back(ReadBackgroundMesh(r.ctx, c));
    };
    bmsh.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteBackgroundMesh(w, m.backgroundMeshes[e.index], e.rest);
    };
    bmsh.count = [](const HodModel& m) { return m.backgroundMeshes.size(); };
    bmsh.erase = [](HodModel& m, size_t i) { EraseAt(m.backgroundMeshes, i); };
    row(bmsh);

    // The places are bits, here 4 | 1 = 5. Both places fill the same vector, so an index counts
    // star fields in reading order wherever they stood.
    ChunkKindRow strf{K::STRF, "NRML", "STRF", "", false, kInBGMS | kAtTop, "ReadSTRF"};
    strf.read = [](ChunkReading& r, const Chunk& c) { r.model.starFields.push_back(ReadSTRF(r.ctx, c)); };
    strf.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteSTRF(w, m.starFields[e.index], e.rest);
    };
    strf.count = [](const HodModel& m) { return m.starFields.size(); };
    strf.erase = [](HodModel& m, size_t i) { EraseAt(m.starFields, i); };
    row(strf);

    // Its id is FORM, yet the form flag stays false: one reader takes the chunk whole and the walk
    // does not go into it. The same holds for GLOW, MRKR, COLD and BSRM below.
    ChunkKindRow bgsg{K::BGSG, "FORM", "BGSG", "", false, kInBGMS | kAtTop, "ReadBGSG"};
    bgsg.read = [](ChunkReading& r, const Chunk& c) { r.model.starGroups.push_back(ReadBGSG(r.ctx, c)); };
    bgsg.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteBGSG(w, m.starGroups[e.index], e.rest);
    };
    bgsg.count = [](const HodModel& m) { return m.starGroups.size(); };
    bgsg.erase = [](HodModel& m, size_t i) { EraseAt(m.starGroups, i); };
    row(bgsg);

    // FORM DTRM: the hierarchy's own chunks, then the runs that may also
    // follow the form (load/HierarchyRuns.h).
    ChunkKindRow hier{K::HIER, "HIER", "", "", false, kInDTRM, "ReadDTRM"};
    hier.once = true;
    hier.read = [](ChunkReading& r, const Chunk& c) {
        const std::vector<std::string> keys = ReadHIER(r.ctx, c, r.model.structure.DTRM, Tree(r, c));
        // The list is optional: without one the keys are dropped, though the joints have been
        // read. New keys go at the end, after those already there.
        if (r.jointKeys) r.jointKeys->insert(r.jointKeys->end(), keys.begin(), keys.end());
    };
    hier.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteHIER(w, m.structure.DTRM, e.rest);
    };
    hier.count = One;
    // Clears the joints alone; the other lists in DTRM keep their records.
    hier.erase = [](HodModel& m, size_t) { m.structure.DTRM.HIER.clear(); };
    row(hier);

    ChunkKindRow etsh{K::ETSH, "ETSH", "", "", false, kInDTRM, "ReadDTRM"};
    // ReadETSH, ReadBURN and ReadBNDV get the whole DTRM record and the tree in place of returning
    // a record to be added here, so they too are refused where there is no tree.
    etsh.read = [](ChunkReading& r, const Chunk& c) { ReadETSH(r.ctx, c, r.model.structure.DTRM, Tree(r, c)); };
    etsh.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteETSH(w, m.structure.DTRM.ETSH[e.index], e.rest);
    };
    etsh.count = [](const HodModel& m) { return m.structure.DTRM.ETSH.size(); };
    etsh.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.DTRM.ETSH, i); };
    row(etsh);

    ChunkKindRow burn{K::BURN, "BURN", "", "", false, kInDTRM, "ReadDTRM"};
    burn.read = [](ChunkReading& r, const Chunk& c) { ReadBURN(r.ctx, c, r.model.structure.DTRM, Tree(r, c)); };
    burn.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteBURN(w, m.structure.DTRM.BURN[e.index], e.rest);
    };
    burn.count = [](const HodModel& m) { return m.structure.DTRM.BURN.size(); };
    burn.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.DTRM.BURN, i); };
    row(burn);

    ChunkKindRow bndv{K::BNDV, "BNDV", "", "", false, kInDTRM, "ReadDTRM"};
    bndv.read = [](ChunkReading& r, const Chunk& c) { ReadBNDV(r.ctx, c, r.model.structure.DTRM, Tree(r, c)); };
    bndv.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteBNDV(w, m.structure.DTRM.BNDV[e.index], e.rest);
    };
    bndv.count = [](const HodModel& m) { return m.structure.DTRM.BNDV.size(); };
    bndv.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.DTRM.BNDV, i); };
    row(bndv);

    // 8 | 16 = 24: the rows from here on are taken inside the form and in the runs after it. Their
    // readers do not ask for the tree, which may be null by then.
    constexpr uint8_t kRuns = kInDTRM | kAfterDTRM;
    ChunkKindRow navl{K::NAVL, "NRML", "NAVL", "", false, kRuns, "ReadNAVL"};
    // The same chunk is read in one of two styles, and the walk must set r.navl to the right one
    // beforehand, since nothing here tests where the chunk stands.
    navl.read = [](ChunkReading& r, const Chunk& c) { r.model.structure.NAVL.push_back(ReadNAVL(r.ctx, c, r.navl)); };
    navl.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteNAVL(w, m.structure.NAVL[e.index], e.rest);
    };
    navl.count = [](const HodModel& m) { return m.structure.NAVL.size(); };
    navl.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.NAVL, i); };
    row(navl);

    ChunkKindRow dock{K::DOCK, "DOCK", "", "", false, kRuns, "ReadDOCK"};
    dock.read = [](ChunkReading& r, const Chunk& c) { r.model.structure.DOCK.push_back(ReadDOCK(r.ctx, c)); };
    dock.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteDOCK(w, m.structure.DOCK[e.index], e.rest);
    };
    dock.count = [](const HodModel& m) { return m.structure.DOCK.size(); };
    dock.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.DOCK, i); };
    row(dock);

    ChunkKindRow glow{K::GLOW, "FORM", "GLOW", "", false, kRuns, "ReadGLOW"};
    glow.read = [](ChunkReading& r, const Chunk& c) { r.model.structure.GLOW.push_back(ReadGLOW(r.ctx, c)); };
    glow.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteGLOW(w, m.structure.GLOW[e.index], e.rest);
    };
    glow.count = [](const HodModel& m) { return m.structure.GLOW.size(); };
    glow.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.GLOW, i); };
    row(glow);

    ChunkKindRow mrkr{K::MRKR, "FORM", "MRKR", "", false, kRuns, "ReadMRKR"};
    mrkr.read = [](ChunkReading& r, const Chunk& c) {
        r.model.structure.MRKR.push_back(ReadMRKR(r.ctx, c, r.markerLabel));
    };
    mrkr.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        // This writer is also told whether the entry came from a file; no other row passes that
        // on.
        WriteMRKR(w, m.structure.MRKR[e.index], e.rest, e.FromFile());
    };
    mrkr.count = [](const HodModel& m) { return m.structure.MRKR.size(); };
    mrkr.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.MRKR, i); };
    row(mrkr);

    ChunkKindRow cold{K::COLD, "FORM", "COLD", "", false, kRuns, "ReadCOLD"};
    cold.read = [](ChunkReading& r, const Chunk& c) { r.model.structure.COLD.push_back(ReadCOLD(r.ctx, c)); };
    cold.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteCOLD(w, m.structure.COLD[e.index], e.rest);
    };
    cold.count = [](const HodModel& m) { return m.structure.COLD.size(); };
    cold.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.COLD, i); };
    row(cold);

    ChunkKindRow bsrm{K::BSRM, "FORM", "BSRM", "", false, kRuns, "ReadBSRM"};
    bsrm.read = [](ChunkReading& r, const Chunk& c) { r.model.structure.BSRM.push_back(ReadBSRM(r.ctx, c)); };
    bsrm.write = [](ByteWriter& w, const HodModel& m, const ChunkEntry& e) {
        WriteBSRM(w, m.structure.BSRM[e.index], e.rest);
    };
    bsrm.count = [](const HodModel& m) { return m.structure.BSRM.size(); };
    bsrm.erase = [](HodModel& m, size_t i) { EraseAt(m.structure.BSRM, i); };
    row(bsrm);
    return t;
}

// Built on the first call and kept until the program ends, so the references and pointers that
// RowOf and RowFor hand out stay valid. C++ runs the initialiser of a local static once, even if
// several threads arrive together.
const std::array<ChunkKindRow, static_cast<size_t>(ChunkKind::Count)>& Table() {
    static const auto table = MakeTable();
    return table;
}

}  // namespace

std::string ChunkKindRow::Name() const {
    return type.empty() ? std::string(id) : std::string(id) + " " + std::string(type);
}

// Looks at the id and type only; whether the chunk may stand where it was found is for RowFor to
// test.
bool ChunkKindRow::Matches(const Chunk& c) const {
    if (id.empty()) return false;  // the row of chunks no reader knows
    if (type.empty()) return c.IsPlain(id);
    // The type has to agree first, then one of three ways to accept the id. NRML VERS fails on the
    // row's id, FORM, and passes through otherId; the test for an empty otherId keeps rows without
    // a second id from comparing against it.
    return c.typed && c.sType == type && (anyId || c.sId == id || (!otherId.empty() && c.sId == otherId));
}

// The slot is the kind's own number, as stored when the table was built. With at, a value such as
// ChunkKind::Count throws std::out_of_range and does not read past the table.
const ChunkKindRow& RowOf(ChunkKind kind) { return Table().at(static_cast<size_t>(kind)); }

// Goes through the rows in the order of the enum, and the first match wins, so two rows that share
// a place must not both match one chunk. A STRF row has places 5: 5 & kInHVMD is 0 and it is
// passed over there, while 5 & kAtTop is 1.
const ChunkKindRow* RowFor(const Chunk& c, ChunkPlace place) {
    for (const ChunkKindRow& row : Table())
        if ((row.places & place) && row.Matches(c)) return &row;
    return nullptr;
}

// A LITE is read in the same form but is not part of the run, so one standing between two LMIP
// chunks gives false here.
bool InTextureRun(ChunkKind kind) {
    return kind == ChunkKind::STAT || kind == ChunkKind::EliteSTAT || kind == ChunkKind::LMIP;
}

}  // namespace tessary
