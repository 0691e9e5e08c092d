#pragma once

#include <cstddef>
#include <vector>

#include "model/HodModel.h"

namespace tessary {

// The model's order of chunks (HodModel::chunks) for a model built or
// changed in memory. Each entry names its record by {kind, index into the
// kind's table}; the writer writes the entries in order, each from its
// record, the forms with the entries inside them.
//
// Adding a record: put it into its table, then give it an entry:
//     model.meshes.MULT.push_back(std::move(mult));
//     AddChunk(model, ChunkKind::MULT, model.meshes.MULT.size() - 1, FormEntry(model, ChunkKind::HVMD));
// Taking one out: RemoveChunk (by entry) or RemoveRecord (by record); the
// records after it in its table move up by one, and so do their entries.

// Inserts an entry for record `index` of `kind` at position `at` of the
// order, inside the form entry `parent` (-1: the top level); the entries from
// `at` on move back by one. Returns `at`. Throws HodError when `parent` does
// not stand before `at`, is not a form (HVMD, BGMS, DTRM), or `at` lies past
// the end.
size_t InsertChunk(HodModel& model, size_t at, ChunkKind kind, size_t index, int parent = -1);

// Adds an entry for record `index` of `kind` as the last chunk of the form
// entry `parent`, after the chunks inside it; at the top level (-1) before the
// model's FORM INFO, which files hold last (FORM INFO itself goes last).
// Returns the new entry's index.
size_t AddChunk(HodModel& model, ChunkKind kind, size_t index, int parent = -1);

// The entry of the model's first form of `form` (HVMD, BGMS or DTRM) at the
// top level; when it has none, one is added as AddChunk adds it.
int FormEntry(HodModel& model, ChunkKind form);

// Takes out entry `entry`, the entries inside it, and their records: what
// follows in each table moves up by one, and its entries with it.
void RemoveChunk(HodModel& model, size_t entry);

// Takes out record `index` of `kind` with its entry (when it has one).
void RemoveRecord(HodModel& model, ChunkKind kind, size_t index);

// The first entry of record `index` of `kind`; -1 when none names it.
int EntryOf(const HodModel& model, ChunkKind kind, size_t index);

// The order real files hold the chunks of a model in, for every record it
// holds: FORM VERS, FORM NAME, NRML BGLT, FORM HVMD (materials by their
// number, textures, meshes, lights), FORM BGMS, the star fields, FORM DTRM
// (HIER, ETSH, BURN, BNDV, GLOW, NAVL, DOCK, MRKR, COLD, BSRM), FORM INFO.
// The writer takes it for a model whose order is empty.
std::vector<ChunkEntry> CanonicalOrder(const HodModel& model);

}  // namespace tessary
