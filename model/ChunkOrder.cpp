/*
 * Keeps a model's flat list of chunks in step with the record tables its entries index. A form
 * stands before the chunks inside it, and they name it by its position in `parent`, so putting an
 * entry in or taking one out has to renumber parents, and erasing a record has to renumber later
 * entries of its kind. AddChunk picks a position and leaves the checks and the shifting to
 * InsertChunk; FormEntry finds a form or adds one through AddChunk. RemoveRecord goes through
 * RemoveChunk when an entry names the record. CanonicalOrder leaves the model alone and builds a
 * fresh list from its tables.
 */
#include "model/ChunkOrder.h"

#include <algorithm>
#include <string>

#include "base/HodError.h"
#include "model/ChunkKinds.h"

namespace tessary {

namespace {

// An entry of a chunk added in memory: its kind's id and type, no place in a file.
ChunkEntry Built(ChunkKind kind, size_t index, int parent) {
    const ChunkKindRow& row = RowOf(kind);
    ChunkEntry e;
    e.kind = kind;
    e.index = index;
    e.parent = parent;
    e.chunk.sId = std::string(row.id);
    e.chunk.sType = std::string(row.type);
    e.chunk.typed = !row.type.empty();
    e.chunk.start = e.chunk.end = -1;
    e.reader = row.reader;
    return e;
}

// True when entry `j` stands inside entry `i` (at any depth).
bool Inside(const std::vector<ChunkEntry>& chunks, size_t j, size_t i) {
    // A parent stands before its child, which InsertChunk checks, so the numbers fall at each step
    // and the climb ends at -1. It begins at the parent, so an entry is not inside itself.
    for (int p = chunks[j].parent; p >= 0; p = chunks[static_cast<size_t>(p)].parent)
        if (static_cast<size_t>(p) == i) return true;
    return false;
}

}  // namespace

// The checks come before the first change, so a call they refuse leaves the order as it was.
// Whether the table holds record `index` is not checked; the caller sees to that.
size_t InsertChunk(HodModel& model, size_t at, ChunkKind kind, size_t index, int parent) {
    std::vector<ChunkEntry>& chunks = model.chunks;
    if (at > chunks.size())
        throw HodError("no place " + std::to_string(at) + " in an order of " + std::to_string(chunks.size()) +
                           " chunks", -1);
    if (parent >= static_cast<int>(at))
        throw HodError("the form of a chunk added at " + std::to_string(at) + " stands after it", -1);
    if (parent >= 0 && !RowOf(chunks[static_cast<size_t>(parent)].kind).form)
        throw HodError("chunk " + std::to_string(parent) + " is no form the walk goes through: " +
                           RowOf(kind).Name() + " cannot stand in it",
                       -1);
    // Done before the insertion, while the numbers still mean the old places. With `at` 2, a
    // parent of 3 becomes 4 and a parent of 1 stays. The new entry's own parent lies below `at`
    // and needs no shift.
    for (ChunkEntry& e : chunks)
        if (e.parent >= static_cast<int>(at)) ++e.parent;
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at), Built(kind, index, parent));
    return at;
}

// With HVMD at 0, its MULT at 1 and DTRM at 2, a chunk added to HVMD gets place 2 and DTRM moves
// to 3. A `parent` past the end leads to a place past the end, which InsertChunk refuses.
size_t AddChunk(HodModel& model, ChunkKind kind, size_t index, int parent) {
    const std::vector<ChunkEntry>& chunks = model.chunks;
    size_t at = chunks.size();
    if (parent >= 0) {
        // After the form's last chunk, at any depth.
        at = static_cast<size_t>(parent) + 1;
        while (at < chunks.size() && Inside(chunks, at, static_cast<size_t>(parent))) ++at;
    } else if (kind != ChunkKind::INFO) {
        for (size_t i = 0; i < chunks.size(); ++i)
            if (chunks[i].parent < 0 && chunks[i].kind == ChunkKind::INFO) {
                at = i;
                break;
            }
    }
    return InsertChunk(model, at, kind, index, parent);
}

// The number returned holds only until an entry is put in or taken out before it. A form added
// here may land before FORM INFO, so numbers the caller already had can be out of date.
int FormEntry(HodModel& model, ChunkKind form) {
    if (!RowOf(form).form) throw HodError(RowOf(form).Name() + " is not a form whose chunks are entries", -1);
    for (size_t i = 0; i < model.chunks.size(); ++i)
        if (model.chunks[i].parent < 0 && model.chunks[i].kind == form) return static_cast<int>(i);
    return static_cast<int>(AddChunk(model, form, 0, -1));
}

// Works in three steps: mark the entry and what is inside it, erase the marked records while the
// list keeps its old places, then close up the list and renumber the parents. An `entry` past the
// end does nothing.
void RemoveChunk(HodModel& model, size_t entry) {
    std::vector<ChunkEntry>& chunks = model.chunks;
    if (entry >= chunks.size()) return;
    std::vector<bool> gone(chunks.size(), false);
    gone[entry] = true;
    // One pass forward is enough, since a parent's mark is settled before its children are
    // reached: with 1 gone, 2 inside 1 and 3 inside 2, all three go.
    for (size_t j = entry + 1; j < chunks.size(); ++j)
        gone[j] = chunks[j].parent >= 0 && gone[static_cast<size_t>(chunks[j].parent)];
    // The records, each with the entries after it in its table moving up.
    for (size_t j = entry; j < chunks.size(); ++j) {
        if (!gone[j] || chunks[j].index == kNoRecord) continue;
        const ChunkKind kind = chunks[j].kind;
        const size_t index = chunks[j].index;
        const ChunkKindRow& row = RowOf(kind);
        // An entry that names a record its table does not hold is taken out alone.
        if (index >= row.count(model)) continue;
        row.erase(model, index);
        // Marked entries are renumbered along with the kept ones, so later turns erase the right
        // record: with MULT 0, 1 and 2 all going, erasing 0 turns the others into 0 and 1, and 0
        // is erased again.
        if (row.once) continue;
        for (ChunkEntry& e : chunks)
            if (e.kind == kind && e.index != kNoRecord && e.index > index) --e.index;
        chunks[j].index = kNoRecord;
    }
    // Old place to new place, -1 for an entry that goes. Taking out entry 1 of four, with nothing
    // inside it, gives 0, -1, 1, 2.
    std::vector<int> moved(chunks.size(), -1);
    std::vector<ChunkEntry> kept;
    kept.reserve(chunks.size());
    for (size_t j = 0; j < chunks.size(); ++j) {
        if (gone[j]) continue;
        moved[j] = static_cast<int>(kept.size());
        ChunkEntry e = std::move(chunks[j]);
        // A kept entry's parent is kept too and was moved earlier in this loop, so its new place
        // is already known.
        if (e.parent >= 0) e.parent = moved[static_cast<size_t>(e.parent)];
        kept.push_back(std::move(e));
    }
    chunks = std::move(kept);
}

// When the record is a form's, the chunks inside its entry go as well, with their records. A
// record that no entry names is erased here, and the entries of later records are still counted
// down.
void RemoveRecord(HodModel& model, ChunkKind kind, size_t index) {
    const int entry = EntryOf(model, kind, index);
    if (entry >= 0) return RemoveChunk(model, static_cast<size_t>(entry));
    const ChunkKindRow& row = RowOf(kind);
    if (index >= row.count(model)) return;
    row.erase(model, index);
    if (row.once) return;
    for (ChunkEntry& e : model.chunks)
        if (e.kind == kind && e.index != kNoRecord && e.index > index) --e.index;
}

int EntryOf(const HodModel& model, ChunkKind kind, size_t index) {
    for (size_t i = 0; i < model.chunks.size(); ++i)
        if (model.chunks[i].kind == kind && model.chunks[i].index == index) return static_cast<int>(i);
    return -1;
}

// Entries are appended without InsertChunk's checks. Each form is added before its chunks, and its
// number is passed on to them as their parent.
std::vector<ChunkEntry> CanonicalOrder(const HodModel& m) {
    using K = ChunkKind;
    std::vector<ChunkEntry> order;
    auto add = [&](K kind, size_t index, int parent) {
        order.push_back(Built(kind, index, parent));
        return static_cast<int>(order.size() - 1);
    };
    auto all = [&](K kind, size_t count, int parent) {
        for (size_t k = 0; k < count; ++k) add(kind, k, parent);
    };
    const StructureTables& s = m.structure;
    add(K::VERS, 0, -1);
    if (!m.name.sId.empty() || !m.name.sName.empty()) add(K::NAME, 0, -1);
    if (!m.backgroundLight.sId.empty()) add(K::BGLT, 0, -1);
    const MaterialTables& mt = m.materials;
    // A Ship or Lights model gets the form even when there is nothing to put in it.
    const bool hvmd = !mt.materials.empty() || !mt.elite.empty() || !m.textures.LMIP.empty() ||
                      !m.meshes.MULT.empty() || !m.meshes.GOBG.empty() || !m.meshes.VARY.empty() ||
                      !m.lights.empty() || m.kind == HodKind::Ship || m.kind == HodKind::Lights;
    if (hvmd) {
        const int form = add(K::HVMD, 0, -1);
        // Materials by their number: each number is a NRML STAT or an elite one.
        for (size_t k = 0; k < std::max(mt.materials.size(), mt.elite.size()); ++k) {
            // A number filled in both tables goes to the NRML one. One filled in neither keeps a
            // STAT entry if `materials` has a slot for it, otherwise it gets none. With 2
            // materials and 3 elite ones, number 2 can only become an EliteSTAT.
            if (k < mt.materials.size() && !mt.materials[k].sNRML.empty())
                add(K::STAT, k, form);
            else if (k < mt.elite.size() && !mt.elite[k].sSTAT.empty())
                add(K::EliteSTAT, k, form);
            else if (k < mt.materials.size())
                add(K::STAT, k, form);
        }
        all(K::LMIP, m.textures.LMIP.size(), form);
        all(K::MULT, m.meshes.MULT.size(), form);
        all(K::GOBG, m.meshes.GOBG.size(), form);
        all(K::VARY, m.meshes.VARY.size(), form);
        all(K::LITE, m.lights.size(), form);
    }
    // The form is added while the arguments are evaluated, so it stands before the meshes that
    // `all` then appends.
    if (!m.backgroundMeshes.empty() || m.kind == HodKind::Background)
        all(K::BMSH, m.backgroundMeshes.size(), add(K::BGMS, 0, -1));
    // After the meshes' form, as real files hold them: the textured stars, then the point stars.
    all(K::BGSG, m.starGroups.size(), -1);
    all(K::STRF, m.starFields.size(), -1);
    const DtrmRecord& d = s.DTRM;
    const bool dtrm = !d.sFORM.empty() || !d.HIER.empty() || !d.ETSH.empty() || !d.BURN.empty() || !d.BNDV.empty() ||
                      !s.NAVL.empty() || !s.DOCK.empty() || !s.MRKR.empty() || !s.GLOW.empty() || !s.COLD.empty() ||
                      !s.BSRM.empty();
    if (dtrm) {
        const int form = add(K::DTRM, 0, -1);
        // The last entry is still the DTRM form: the record's own id and type, where it has them,
        // replace those that Built took from the table of kinds.
        order.back().chunk.sId = d.sFORM.empty() ? "FORM" : d.sFORM;
        order.back().chunk.sType = d.sDTRM.empty() ? "DTRM" : d.sDTRM;
        if (!d.HIER.empty() || !d.sHIER.empty()) add(K::HIER, 0, form);
        all(K::ETSH, d.ETSH.size(), form);
        all(K::BURN, d.BURN.size(), form);
        all(K::BNDV, d.BNDV.size(), form);
        all(K::GLOW, s.GLOW.size(), form);
        all(K::NAVL, s.NAVL.size(), form);
        all(K::DOCK, s.DOCK.size(), form);
        all(K::MRKR, s.MRKR.size(), form);
        all(K::COLD, s.COLD.size(), form);
        all(K::BSRM, s.BSRM.size(), form);
    }
    if (s.hasINFO) add(K::INFO, 0, -1);
    return order;
}

}  // namespace tessary
