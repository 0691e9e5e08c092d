/*
 * Steps through a fixed sequence of slots, each accepting one kind of chunk, and prints debug
 * lines as slots are entered and left. Start resets the position, and OpenAt prints for the first
 * slot. Before then moves forward to the slot that takes the coming chunk, EndForm finishes the
 * slots through kBndv, and Close runs the rest to kEnd.
 */
#include "load/HierarchyRuns.h"

#include "base/DebugLog.h"

namespace tessary {

// Keeps pointers to both arguments, so they must outlive the walk: leaving kBndv reads them.
void HierarchyRuns::Start(HierarchyTree& tree, const std::vector<std::string>& jointKeys) {
    tree_ = &tree;
    jointKeys_ = &jointKeys;
    slot_ = kEtsh;
    slotTouched_ = false;
    markersInRun_ = 0;
}

void HierarchyRuns::OpenAt(int64_t next) { Enter(kEtsh, next); }

bool HierarchyRuns::Accepts(int slot, ChunkKind kind) {
    switch (slot) {
        case kEtsh: return kind == ChunkKind::ETSH;
        case kBurn: return kind == ChunkKind::BURN;
        case kNavlInHierarchy:
        case kNavl1:
        case kNavl2: return kind == ChunkKind::NAVL;
        case kBndv: return kind == ChunkKind::BNDV;
        case kGlow: return kind == ChunkKind::GLOW;
        case kDock1:
        case kDock2: return kind == ChunkKind::DOCK;
        case kMrkr: return kind == ChunkKind::MRKR;
        case kCold: return kind == ChunkKind::COLD;
        case kBsrm: return kind == ChunkKind::BSRM;
        default: return false;
    }
}

HierarchyRuns::HowRead HierarchyRuns::Before(ChunkKind kind, const Chunk& c) {
    // The search begins at the current slot, so a repeated kind stays where it is. A kind whose
    // slots all lie behind reaches kEnd and leaves the position unchanged.
    int target = slot_;
    while (target < kEnd && !Accepts(target, kind)) ++target;
    HowRead how;
    if (target == kEnd) {
        // Read where it stands.
        if (slot_ == kMrkr) slotTouched_ = true;
        return how;
    }
    MoveTo(target, c.start);
    // Set after MoveTo, because Enter clears the flag.
    slotTouched_ = true;
    if (slot_ == kNavl1 || slot_ == kNavl2) DebugPrint(ctx_, "ReadNAVL: ", c.sId, " | ", c.sType);
    if (slot_ == kCold) DebugPrint(ctx_, "ReadCOLD: ", c.sId, " | ", c.sType);
    if (slot_ == kNavlInHierarchy) {
        how.reader = "ReadDTRM";
        how.navl = NavlStyle::InHierarchy;
    } else if (slot_ == kMrkr) {
        // After the first marker of a run, its label is the key-frame form
        // that stood before it.
        how.markerLabel = markersInRun_++ == 0 ? "FORMMRKR" : "FORMKEYF";
    }
    return how;
}

// Leaves kBndv too, which expands the joints in the tree; does nothing to the slot if Before has
// already passed it.
void HierarchyRuns::EndForm(int64_t next) {
    while (slot_ <= kBndv) MoveTo(slot_ + 1, next);
    open_ = true;
}

void HierarchyRuns::Close(int64_t next) {
    // Only EndForm sets the flag here, so a Close without it, or a second one, prints nothing.
    if (!open_) return;
    open_ = false;
    MoveTo(kEnd, next);
}

// Skipped slots are left and entered too, so their lines appear even when they held no chunk, all
// with the same offset.
void HierarchyRuns::MoveTo(int slot, int64_t next) {
    while (slot_ < slot) {
        Leave(slot_, next);
        Enter(++slot_, next);
    }
}

void HierarchyRuns::Enter(int slot, int64_t next) {
    slotTouched_ = false;
    if (slot == kEtsh || slot == kBurn || slot == kNavlInHierarchy || slot == kBndv) DebugPrint(ctx_, next + 1);
}

void HierarchyRuns::Leave(int slot, int64_t next) {
    switch (slot) {
        case kBndv:
            // The hierarchy's own runs end here: its reader has read the next id.
            DebugPrint(ctx_, next + 5, " - ", IdAt(next));
            if (tree_)
                for (const std::string& key : *jointKeys_) tree_->Expand(key);
            break;
        case kNavl1:
        case kNavl2: {
            const auto [id, type] = TypedAt(next);
            DebugPrint(ctx_, "ReadNAVL: ", id, " | ", type);
            DebugPrint(ctx_, "ReadNAVL: ", next);
            break;
        }
        case kDock1:
        case kDock2: DebugPrint(ctx_, next); break;
        case kMrkr: {
            const auto [id, type] = TypedAt(next);
            // Printed only for a run that met no chunk.
            if (!slotTouched_ && id == "FORM") DebugPrint(ctx_, "ReadMRKR: ", id, " | ", type);
            DebugPrint(ctx_, "ReadMRKR: ", next + 1);
            break;
        }
        case kCold: {
            const auto [id, type] = TypedAt(next);
            DebugPrint(ctx_, "ReadCOLD: ", id, " | ", type);
            DebugPrint(ctx_, "ReadCOLD: ", next + 1);
            break;
        }
        case kBsrm: DebugPrint(ctx_, "ReadBSRM: ", next + 1); break;
        default: break;
    }
}

std::string HierarchyRuns::IdAt(int64_t offset) const {
    if (offset < 0 || in_.Size() - offset < 4) return std::string();
    return std::string(reinterpret_cast<const char*>(in_.Buffer()->data() + offset), 4);
}

std::pair<std::string, std::string> HierarchyRuns::TypedAt(int64_t offset) const {
    // The id is bytes 0 to 3 and the type bytes 8 to 11, so with 11 bytes left both come back
    // empty.
    if (offset < 0 || in_.Size() - offset < 12) return {};
    return {IdAt(offset), IdAt(offset + 8)};
}

}  // namespace tessary
