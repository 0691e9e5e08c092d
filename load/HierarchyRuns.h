#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/LoadContext.h"
#include "model/ChunkKind.h"
#include "readers/HierarchyTree.h"
#include "readers/ReadNAVL.h"

namespace tessary {

// The order of the chunks of FORM DTRM and what the log says as it goes.
// After the hierarchy's joints (HIER) its chunks stand in runs, in this
// order; a run may be empty:
//     ETSH, BURN, NAVL (the hierarchy's own lights), BNDV,
//     GLOW, NAVL, DOCK, NAVL, DOCK, MRKR, COLD, BSRM.
// The readers of the hierarchy's own runs (up to BNDV) log the position where
// each run starts, and the runs after them log what ends them: the header
// found there. A chunk that comes where a later run expects it ends the runs
// before; one whose run has passed (and HIER) is read where it stands. The
// runs after the hierarchy's own stay open past the end of FORM DTRM for
// chunks that follow the form; the first other chunk, or the end of the file,
// ends them. When the hierarchy's own runs end, its joints' nodes are
// expanded in the tree.
class HierarchyRuns {
public:
    HierarchyRuns(LoadContext& ctx, const HodStream& in) : ctx_(ctx), in_(in) {}

    // How a chunk of the runs is read: its reader's name, and for NRML NAVL
    // and FORM MRKR what their readers take from the run.
    struct HowRead {
        const char* reader = nullptr;  // null: the kind's own
        NavlStyle navl = NavlStyle::Lights;
        std::string_view markerLabel = "FORMMRKR";
    };

    // FORM DTRM begins, with its tree and the keys of its joints' nodes
    // (which HIER fills); the first run opens where the first chunk after
    // HIER stands (`next`).
    void Start(HierarchyTree& tree, const std::vector<std::string>& jointKeys);
    void OpenAt(int64_t next);
    // Before a chunk of `kind` (Unread when no reader knows it) is read in
    // the form or after it: hands over to the run that takes it.
    HowRead Before(ChunkKind kind, const Chunk& c);
    // The end of FORM DTRM, at `next`: the hierarchy's own runs end.
    void EndForm(int64_t next);
    // True while the later runs stay open after the form.
    bool IsOpen() const { return open_; }
    // The first other chunk (at `next`), or the end of the file: the runs end.
    void Close(int64_t next);

private:
    enum Slot { kEtsh, kBurn, kNavlInHierarchy, kBndv, kGlow, kNavl1, kDock1, kNavl2, kDock2, kMrkr, kCold, kBsrm, kEnd };
    static bool Accepts(int slot, ChunkKind kind);
    void Enter(int slot, int64_t next);
    void Leave(int slot, int64_t next);
    void MoveTo(int slot, int64_t next);
    // The file's 4 bytes at `offset` as an id, empty past the end; and a typed
    // header's id and type, empty when it is not whole.
    std::string IdAt(int64_t offset) const;
    std::pair<std::string, std::string> TypedAt(int64_t offset) const;

    LoadContext& ctx_;
    const HodStream& in_;
    HierarchyTree* tree_ = nullptr;
    const std::vector<std::string>* jointKeys_ = nullptr;
    int slot_ = kEtsh;
    bool slotTouched_ = false;
    int markersInRun_ = 0;
    bool open_ = false;
};

}  // namespace tessary
