#include "load/LoadHOD.h"

#include <algorithm>
#include <new>
#include <optional>

#include "base/DebugLog.h"
#include "base/HodError.h"
#include "base/LoadContext.h"
#include "base/NumberFormat.h"
#include "export/BackgroundObj.h"
#include "export/ExtractTexture.h"
#include "export/GltfExport.h"
#include "export/ObjExport.h"
#include "readers/Chunks.h"
#include "readers/HierarchyTree.h"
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
#include "readers/ReadNAVL.h"
#include "readers/ReadSTAT.h"
#include "readers/ReadStars.h"
#include "readers/ReadVARY.h"
#include "readers/TopLevel.h"

namespace tessary {

namespace {

thread_local bool tLoadRunning = false;

class RunningFlag {
public:
    RunningFlag() { tLoadRunning = true; }
    ~RunningFlag() { tLoadRunning = false; }
};

std::string ErrorReport(const char* reader, int64_t offset, const std::string& what) {
    return std::string(reader) + " failed at offset " + std::to_string(offset) + ": " + what;
}

// Runs `body`; any failure comes out as a HodError (running out of memory,
// another exception of the library), so one handler reports them all.
template <typename Body>
void AsHodError(Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        throw HodError("out of memory", -1);
    } catch (const HodError&) {
        throw;
    } catch (const std::exception& e) {
        throw HodError(e.what(), -1);
    }
}

// The chunks of FORM DTRM stand in runs, in this order; a run may be empty.
// The readers of the hierarchy's own runs log the position where each run
// starts, and the runs after it log what ends them: the header found there.
enum Slot { kEtsh, kBurn, kNavlInHierarchy, kBndv, kGlow, kNavl1, kDock1, kNavl2, kDock2, kMrkr, kCold, kBsrm, kEnd };

// The version chunk: FORM VERS as the files hold it, or the normal chunk NRML
// VERS of the same layout.
bool IsVersion(const Chunk& c) { return c.Is("FORM", "VERS") || c.Is("NRML", "VERS"); }

// The chunks whose runs follow the hierarchy's own: inside FORM DTRM, where
// the files hold them, or after it at the top level.
bool AfterHierarchy(const Chunk& c) {
    return c.Is("FORM", "GLOW") || c.Is("NRML", "NAVL") || c.IsPlain("DOCK") || c.Is("FORM", "MRKR") ||
           c.Is("FORM", "COLD") || c.Is("FORM", "BSRM");
}

bool Accepts(int slot, const Chunk& c) {
    switch (slot) {
        case kEtsh: return c.IsPlain("ETSH");
        case kBurn: return c.IsPlain("BURN");
        case kNavlInHierarchy:
        case kNavl1:
        case kNavl2: return c.Is("NRML", "NAVL");
        case kBndv: return c.IsPlain("BNDV");
        case kGlow: return c.Is("FORM", "GLOW");
        case kDock1:
        case kDock2: return c.IsPlain("DOCK");
        case kMrkr: return c.Is("FORM", "MRKR");
        case kCold: return c.Is("FORM", "COLD");
        case kBsrm: return c.Is("FORM", "BSRM");
        default: return false;
    }
}

// A walk over the chunks of one file, filling `model`.
class Walk {
public:
    Walk(LoadContext& ctx, HodModel& model, LoadOutcome& outcome, const std::atomic<bool>* cancel)
        : ctx_(ctx),
          in_(ctx.stream),
          model_(model),
          outcome_(outcome),
          size_(in_.Size()),
          cancel_(cancel),
          textureCache_(ctx.options.extractGltf) {}

    void Run();

private:
    // Runs `body` on a chunk inside its extent; an error is logged and the
    // walk goes on at the chunk's end. Returns false when the body failed.
    template <typename Body>
    bool Read(const Chunk& c, int parent, const char* reader, Body&& body, bool quiet = false);
    // An export or other step after a chunk's reader: an error is logged, at
    // `offset` when it names none.
    template <typename Body>
    void Step(Body&& body, int64_t offset = -1);
    void Failed(const char* reader, int64_t offset, const std::string& what, bool inCutChunk);

    // The children of a form, each handed to `child` with the form's entry.
    template <typename Child>
    void Children(const Chunk& form, int entry, Child&& child);

    // True, once and for all, when the load is asked to stop.
    bool CancelledAt(int64_t offset);
    void TopLevel(const Chunk& c);
    void Skip(const Chunk& c, int parent);
    void WalkHVMD(const Chunk& form, int entry);
    void EndTextures(int64_t nextOffset);
    void ExtractTextures(size_t from);
    void WalkBGMS(const Chunk& form, int entry);
    // A background's star fields (NRML STRF, FORM BGSG): true when `c` is one.
    bool ReadStars(const Chunk& c, int parent);
    void WalkDTRM(const Chunk& form, int entry);
    void Finish();

    // The hierarchy's runs.
    void EnterSlot(int slot, int64_t next);
    void LeaveSlot(int slot, int64_t next);
    void ReadInSlot(const Chunk& c, int entry);
    void ReadOutOfOrder(const Chunk& c, int entry);
    // A chunk of the runs: in the run that takes it, ending the runs before;
    // where it stands when its run has passed.
    void ReadInRuns(const Chunk& c, int entry);
    // The runs after the hierarchy's own stay open past the end of FORM DTRM
    // for chunks that follow the form; the first other chunk (at `next`), or
    // the end of the file, ends them.
    void CloseRuns(int64_t next);

    // The file's 4 bytes at `offset` as an id, empty past the end; and a typed
    // header's id and type, empty when it is not whole.
    std::string IdAt(int64_t offset) const;
    std::pair<std::string, std::string> TypedAt(int64_t offset) const;

    LoadContext& ctx_;
    HodStream& in_;
    HodModel& model_;
    LoadOutcome& outcome_;
    const int64_t size_;
    const std::atomic<bool>* cancel_;
    // The textures decoded and compressed once for the PNG files and the glTF.
    TextureCache textureCache_;

    int64_t walkedTo_ = 0;
    bool stopped_ = false;  // the file ended inside a chunk, or the load was cancelled: nothing more to read
    bool cancelled_ = false;
    std::optional<Chunk> cutChunk_;  // the innermost chunk the file cuts
    int64_t cutMissing_ = 0;
    std::string firstError_;
    std::string firstReader_, cutReader_;
    int64_t firstOffset_ = -1;
    bool sawHVMD_ = false, sawBGMS_ = false, sawINFO_ = false;
    std::string lastTopLevel_;

    // The mesh run of FORM HVMD.
    bool texturesListed_ = false;
    int32_t multOrdinal_ = 0;

    // The hierarchy's runs of FORM DTRM.
    std::optional<HierarchyTree> tree_;
    std::vector<std::string> jointKeys_;
    int slot_ = kEtsh;
    bool slotTouched_ = false;
    int markersInRun_ = 0;
    bool runsOpen_ = false;
};

template <typename Body>
bool Walk::Read(const Chunk& c, int parent, const char* reader, Body&& body, bool quiet) {
    const int entry = static_cast<int>(model_.chunks.size());
    model_.chunks.push_back({c, parent, reader, false, {}});
    const int64_t previous = in_.Limit();
    const bool cut = c.end > size_;
    if (cut && (!cutChunk_ || c.start >= cutChunk_->start)) cutChunk_ = c;
    EnterChunk(in_, c);
    try {
        AsHodError([&] { body(entry); });
        ctx_.reader = "LoadHOD";
        model_.chunks[static_cast<size_t>(entry)].rest = RestOfChunk(in_, c);
        LeaveChunk(ctx_, c, previous, reader, quiet);
        return true;
    } catch (const HodError& e) {
        const int64_t offset = e.offset() >= 0 ? e.offset() : in_.Offset();
        model_.chunks[static_cast<size_t>(entry)].failed = true;
        // Running out of bytes inside a chunk the file cuts is the cut itself.
        Failed(ctx_.reader, offset, e.what(), cut || stopped_);
        if (cut || stopped_) {
            stopped_ = true;
            walkedTo_ = std::min(offset, size_);
        }
        ctx_.reader = "LoadHOD";
        in_.SetLimit(previous);
        in_.Seek(std::min(c.end, previous) + 1);
        return false;
    }
}

template <typename Body>
void Walk::Step(Body&& body, int64_t offset) {
    try {
        AsHodError(body);
    } catch (const HodError& e) {
        const int64_t at = e.offset() >= 0 ? e.offset() : offset >= 0 ? offset : in_.Offset();
        Failed(ctx_.reader, at, e.what(), false);
    }
    ctx_.reader = "LoadHOD";
}

void Walk::Failed(const char* reader, int64_t offset, const std::string& what, bool inCutChunk) {
    DebugPrintLine(ctx_, ErrorReport(reader, offset, what));
    if (inCutChunk) {
        if (cutReader_.empty()) cutReader_ = reader;
        return;
    }
    if (outcome_.failedChunks++ == 0) {
        firstError_ = ErrorReport(reader, offset, what);
        firstReader_ = reader;
        firstOffset_ = offset;
    }
}

template <typename Child>
void Walk::Children(const Chunk& form, int entry, Child&& child) {
    const int64_t end = std::min(form.end, size_);
    for (int64_t at = form.Payload(); at < end && !stopped_;) {
        if (CancelledAt(at)) return;
        const std::optional<Chunk> c = ChunkInside(in_, at, end);
        if (!c || (c->end > end && end < size_)) {
            // Not a chunk, or one that claims more than its form holds: the
            // rest of the form cannot be placed.
            const std::string what =
                c ? c->Name() + " Length=" + std::to_string(c->Length()) + " runs past the end of " + form.Name() +
                        " at offset " + std::to_string(end)
                  : "the bytes here do not begin a chunk";
            Failed("LoadHOD", at,
                   what + "; the " + std::to_string(end - at) + " bytes to the end of " + form.Name() + " are not read",
                   false);
            in_.Seek(end + 1);
            return;
        }
        child(*c, entry);
        at = std::min(c->end, end);
        in_.Seek(at + 1);
        ctx_.sink.SetProgress(at, size_);
        ctx_.sink.ProcessEvents();
    }
}

bool Walk::CancelledAt(int64_t offset) {
    if (!cancel_ || !cancel_->load(std::memory_order_relaxed)) return false;
    if (!cancelled_) {
        cancelled_ = stopped_ = true;
        walkedTo_ = offset;
    }
    return true;
}

std::string Walk::IdAt(int64_t offset) const {
    if (offset < 0 || size_ - offset < 4) return std::string();
    return std::string(reinterpret_cast<const char*>(in_.Buffer()->data() + offset), 4);
}

std::pair<std::string, std::string> Walk::TypedAt(int64_t offset) const {
    if (offset < 0 || size_ - offset < 12) return {};
    return {IdAt(offset), IdAt(offset + 8)};
}

void Walk::Skip(const Chunk& c, int parent) {
    Read(c, parent, "", [&](int) {
        LogSkipped(ctx_, c);
        model_.unread.push_back({c.sId, c.nLength, c.sType, c.start, in_.ReadBytes(in_.Remaining())});
    });
    model_.chunks.back().reader = {};
}

void Walk::Run() {
    const std::optional<Chunk> first = ChunkInside(in_, 0, size_);
    if (!first || !IsVersion(*first)) {
        outcome_.end = LoadEnd::NotHod;
        outcome_.error = "not a HOD file: it does not begin with FORM VERS";
        outcome_.errorOffset = 0;
        DebugPrintLine(ctx_, outcome_.error);
        return;
    }
    int64_t at = 0;
    while (at < size_ && !stopped_) {
        if (CancelledAt(at)) break;
        const std::optional<Chunk> c = ChunkInside(in_, at, size_);
        if (!c) break;
        in_.SetLimit(size_);
        TopLevel(*c);
        if (!stopped_) walkedTo_ = std::min(c->end, size_);
        if (c->end > size_) {
            cutMissing_ = c->end - size_;
            stopped_ = true;
        }
        at = std::min(c->end, size_);
        in_.Seek(at + 1);
        ctx_.sink.SetProgress(at, size_);
        ctx_.sink.ProcessEvents();
    }
    if (!stopped_) CloseRuns(std::min(at, size_));
    if (!stopped_ && at < size_) {
        outcome_.bytesLeft = size_ - at;
        model_.trailing = {in_.Buffer()->data() + at, static_cast<size_t>(size_ - at)};
    }
    // The whole model as one file, from what was read (after FORM INFO).
    if (ctx_.options.extractGltf && !cancelled_) Step([&] { ExportGltf(ctx_, model_, &textureCache_); }, walkedTo_);
    textureCache_.Wait();
    Finish();
}

void Walk::TopLevel(const Chunk& c) {
    lastTopLevel_ = c.Name();
    if (runsOpen_ && AfterHierarchy(c)) {
        ReadInRuns(c, -1);
        return;
    }
    CloseRuns(c.start);
    if (IsVersion(c)) {
        Read(c, -1, "ReadVERS", [&](int) { model_.version = ReadVERS(ctx_, c); });
    } else if (c.typed && c.sType == "NAME") {
        Read(c, -1, "ReadNAME", [&](int) { model_.name = ReadNAME(ctx_, c); });
    } else if (c.Is("NRML", "BGLT")) {
        Read(c, -1, "ReadBGLT", [&](int) { model_.backgroundLight = ReadBGLT(ctx_, c); });
    } else if (c.Is("FORM", "HVMD")) {
        sawHVMD_ = true;
        Read(c, -1, "ReadHVMD", [&](int entry) { WalkHVMD(c, entry); }, true);
    } else if (c.Is("FORM", "BGMS")) {
        sawBGMS_ = true;
        Read(c, -1, "ReadBGMS", [&](int entry) { WalkBGMS(c, entry); }, true);
    } else if (c.Is("NRML", "STRF") || c.Is("FORM", "BGSG")) {
        ReadStars(c, -1);
    } else if (c.Is("FORM", "DTRM")) {
        Read(c, -1, "ReadDTRM", [&](int entry) { WalkDTRM(c, entry); }, true);
    } else if (c.Is("FORM", "INFO")) {
        sawINFO_ = true;
        Read(c, -1, "ReadINFO", [&](int) {
            model_.structure.INFO = ReadINFO(ctx_, c);
            model_.structure.hasINFO = true;
        });
    } else {
        Skip(c, -1);
    }
}

// FORM HVMD: materials, textures, then the meshes. After the last texture the
// textures are listed and grouped, and their files written.
void Walk::WalkHVMD(const Chunk& form, int entry) {
    DebugPrint(ctx_, form.sId, " Length=", form.Length());
    DebugPrint(ctx_, form.sType);
    Children(form, entry, [&](const Chunk& c, int parent) {
        if (c.Is("NRML", "STAT") || c.IsPlain("STAT")) {
            Read(c, parent, "ReadSTAT", [&](int) { ReadSTAT(ctx_, c, model_.materials); });
            return;
        }
        if (c.IsPlain("LMIP")) {
            const size_t before = model_.textures.LMIP.size();
            textureCache_.Wait();  // its threads hold the textures read before
            Read(c, parent, "ReadLMIP", [&](int) {
                const int32_t number = in_.CheckCount16(static_cast<int64_t>(before) + 1, "nNumLMIP");
                model_.textures.LMIP.push_back(ReadLMIP(ctx_, c, number));
            });
            // A texture after the meshes began is listed and written on its own.
            if (texturesListed_ && model_.textures.LMIP.size() > before) {
                model_.textures.nNumLMIP = static_cast<int32_t>(model_.textures.LMIP.size());
                ListTextures(ctx_, model_.textures, model_.materials, before);
                ExtractTextures(before);
            }
            return;
        }
        if (!texturesListed_) EndTextures(c.start);
        if (c.Is("NRML", "MULT")) {
            const int32_t ordinal = ++multOrdinal_;
            if (Read(c, parent, "ReadMULT",
                     [&](int) { model_.meshes.MULT.push_back(ReadMULT(ctx_, c, ordinal)); }))
                Step([&] { ExportMULT(ctx_, model_.meshes.MULT.back(), model_.textures, &model_.materials); });
        } else if (c.Is("NRML", "GOBG")) {
            if (Read(c, parent, "ReadGOBG", [&](int) {
                    model_.meshes.GOBG.push_back(ReadGOBG(ctx_, c, model_.textures.groups.size()));
                }))
                Step([&] { ExportGOBG(ctx_, model_.meshes.GOBG.back(), model_.textures, &model_.materials); });
        } else if (c.IsPlain("VARY")) {
            // Its collapse and SetUVS data stay unread by design.
            if (Read(c, parent, "ReadVARY", [&](int) { model_.meshes.VARY.push_back(ReadVARY(ctx_, c)); }, true))
                Step([&] { ExportVARY(ctx_, model_.meshes.VARY.back(), model_.textures, &model_.materials); });
        } else if (c.IsPlain("LITE")) {
            Read(c, parent, "ReadLITE", [&](int) { model_.lights.push_back(ReadLITE(ctx_, c)); });
        } else {
            Skip(c, parent);
        }
    });
    if (!texturesListed_ && !stopped_) EndTextures(std::min(form.end, size_));
}

void Walk::EndTextures(int64_t nextOffset) {
    texturesListed_ = true;
    model_.textures.nNumLMIP = static_cast<int32_t>(model_.textures.LMIP.size());
    ListTextures(ctx_, model_.textures, model_.materials);
    ExtractTextures(0);
    DebugPrint(ctx_, nextOffset + 1);
}

void Walk::ExtractTextures(size_t from) {
    // The PNG files' images made side by side, then written in order; the
    // glTF's made meanwhile, while the meshes are read and written.
    std::vector<size_t> files, gltf;
    if (ctx_.options.extractTextures && ctx_.options.WritesPngTextures())
        for (size_t k = from; k < model_.textures.LMIP.size(); ++k) files.push_back(k);
    if (ctx_.options.extractGltf)
        for (const size_t k : GltfImageTextures(model_))
            if (k >= from) gltf.push_back(k);
    textureCache_.Prepare(model_.textures.LMIP, files, gltf);
    if (!ctx_.options.extractTextures) return;
    for (size_t k = from; k < model_.textures.LMIP.size(); ++k) {
        const LMIPRecord& t = model_.textures.LMIP[k];
        Step([&] { ExtractTexture(ctx_, t, textureCache_, k); }, t.offset);
    }
}

void Walk::WalkBGMS(const Chunk& form, int entry) {
    DebugPrint(ctx_, form.sId, " Length=", form.Length());
    DebugPrint(ctx_, form.sType);
    Children(form, entry, [&](const Chunk& c, int parent) {
        if (c.Is("NRML", "BMSH")) {
            if (Read(c, parent, "ReadBGMS", [&](int) { model_.backgroundMeshes.push_back(ReadBackgroundMesh(ctx_, c)); }))
                Step([&] {
                    ExportBackgroundMesh(ctx_, model_.backgroundMeshes.back(),
                                         static_cast<int32_t>(model_.backgroundMeshes.size()), model_.textures);
                });
        } else if (!ReadStars(c, parent))
            Skip(c, parent);
    });
}

bool Walk::ReadStars(const Chunk& c, int parent) {
    if (c.Is("NRML", "STRF"))
        Read(c, parent, "ReadSTRF", [&](int) { model_.starFields.push_back(ReadSTRF(ctx_, c)); });
    else if (c.Is("FORM", "BGSG"))
        Read(c, parent, "ReadBGSG", [&](int) { model_.starGroups.push_back(ReadBGSG(ctx_, c)); });
    else
        return false;
    return true;
}

// FORM DTRM: the joints, then the runs. A chunk that comes where a later run
// expects it ends the runs before; one whose run has passed is read where it
// stands.
void Walk::WalkDTRM(const Chunk& form, int entry) {
    DtrmRecord& dtrm = model_.structure.DTRM;
    ReadDTRMHead(ctx_, form, dtrm);
    tree_.emplace(ctx_, &model_.structure.tree);
    slot_ = kEtsh;
    slotTouched_ = false;
    markersInRun_ = 0;
    bool first = true;
    Children(form, entry, [&](const Chunk& c, int parent) {
        if (first) {
            first = false;
            if (c.IsPlain("HIER")) {
                Read(c, parent, "ReadDTRM", [&](int) { jointKeys_ = ReadHIER(ctx_, c, dtrm, *tree_); });
                EnterSlot(kEtsh, std::min(c.end, size_));
                return;
            }
            EnterSlot(kEtsh, c.start);
        }
        ReadInRuns(c, parent);
    });
    if (stopped_) return;
    const int64_t next = std::min(form.end, size_);
    if (first) EnterSlot(kEtsh, next);
    // The hierarchy's own runs end with the form.
    while (slot_ <= kBndv) {
        LeaveSlot(slot_, next);
        EnterSlot(++slot_, next);
    }
    runsOpen_ = true;
}

void Walk::ReadInRuns(const Chunk& c, int parent) {
    int target = slot_;
    while (target < kEnd && !Accepts(target, c)) ++target;
    if (target < kEnd) {
        while (slot_ < target) {
            LeaveSlot(slot_, c.start);
            EnterSlot(++slot_, c.start);
        }
        ReadInSlot(c, parent);
    } else {
        ReadOutOfOrder(c, parent);
    }
}

void Walk::CloseRuns(int64_t next) {
    if (!runsOpen_) return;
    runsOpen_ = false;
    while (slot_ < kEnd) {
        LeaveSlot(slot_, next);
        EnterSlot(++slot_, next);
    }
}

void Walk::EnterSlot(int slot, int64_t next) {
    slotTouched_ = false;
    if (slot == kEtsh || slot == kBurn || slot == kNavlInHierarchy || slot == kBndv) DebugPrint(ctx_, next + 1);
}

void Walk::LeaveSlot(int slot, int64_t next) {
    switch (slot) {
        case kBndv:
            // The hierarchy's own runs end here: its reader has read the next id.
            DebugPrint(ctx_, next + 5, " - ", IdAt(next));
            for (const std::string& key : jointKeys_) tree_->Expand(key);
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

void Walk::ReadInSlot(const Chunk& c, int parent) {
    slotTouched_ = true;
    if (slot_ == kNavl1 || slot_ == kNavl2) DebugPrint(ctx_, "ReadNAVL: ", c.sId, " | ", c.sType);
    if (slot_ == kCold) DebugPrint(ctx_, "ReadCOLD: ", c.sId, " | ", c.sType);
    if (slot_ == kNavlInHierarchy) {
        Read(c, parent, "ReadDTRM", [&](int) {
            model_.structure.NAVL.push_back(ReadNAVL(ctx_, c, NavlStyle::InHierarchy));
        });
    } else if (slot_ == kMrkr) {
        // After the first marker of a run, its label is the key-frame form
        // that stood before it.
        const char* label = markersInRun_++ == 0 ? "FORMMRKR" : "FORMKEYF";
        Read(c, parent, "ReadMRKR", [&](int) { model_.structure.MRKR.push_back(ReadMRKR(ctx_, c, label)); });
    } else {
        ReadOutOfOrder(c, parent);
    }
}

void Walk::ReadOutOfOrder(const Chunk& c, int parent) {
    StructureTables& s = model_.structure;
    if (slot_ == kMrkr) slotTouched_ = true;
    if (c.IsPlain("ETSH")) {
        Read(c, parent, "ReadDTRM", [&](int) { ReadETSH(ctx_, c, s.DTRM, *tree_); });
    } else if (c.IsPlain("BURN")) {
        Read(c, parent, "ReadDTRM", [&](int) { ReadBURN(ctx_, c, s.DTRM, *tree_); });
    } else if (c.IsPlain("BNDV")) {
        Read(c, parent, "ReadDTRM", [&](int) { ReadBNDV(ctx_, c, s.DTRM, *tree_); });
    } else if (c.IsPlain("HIER")) {
        Read(c, parent, "ReadDTRM", [&](int) {
            const auto keys = ReadHIER(ctx_, c, s.DTRM, *tree_);
            jointKeys_.insert(jointKeys_.end(), keys.begin(), keys.end());
        });
    } else if (c.Is("NRML", "NAVL")) {
        Read(c, parent, "ReadNAVL", [&](int) { s.NAVL.push_back(ReadNAVL(ctx_, c, NavlStyle::Lights)); });
    } else if (c.IsPlain("DOCK")) {
        Read(c, parent, "ReadDOCK", [&](int) { s.DOCK.push_back(ReadDOCK(ctx_, c)); });
    } else if (c.Is("FORM", "GLOW")) {
        Read(c, parent, "ReadGLOW", [&](int) { s.GLOW.push_back(ReadGLOW(ctx_, c)); });
    } else if (c.Is("FORM", "MRKR")) {
        Read(c, parent, "ReadMRKR", [&](int) { s.MRKR.push_back(ReadMRKR(ctx_, c, "FORMMRKR")); });
    } else if (c.Is("FORM", "COLD")) {
        Read(c, parent, "ReadCOLD", [&](int) { s.COLD.push_back(ReadCOLD(ctx_, c)); });
    } else if (c.Is("FORM", "BSRM")) {
        Read(c, parent, "ReadBSRM", [&](int) { s.BSRM.push_back(ReadBSRM(ctx_, c)); });
    } else {
        Skip(c, parent);
    }
}

void Walk::Finish() {
    const bool hasMeshes =
        !model_.meshes.MULT.empty() || !model_.meshes.GOBG.empty() || !model_.meshes.VARY.empty();
    model_.kind = sawBGMS_                                        ? HodKind::Background
                  : sawHVMD_ && !hasMeshes && !model_.lights.empty() ? HodKind::Lights
                  : sawHVMD_                                      ? HodKind::Ship
                                                                  : HodKind::Unknown;
    if (model_.kind == HodKind::Background || model_.kind == HodKind::Lights)
        DebugPrint(ctx_, "File kind: ", HodKindText(model_.kind));

    outcome_.walked = walkedTo_;
    if (cancelled_) {
        outcome_.end = LoadEnd::Cancelled;
        outcome_.error = "cancelled at offset " + std::to_string(walkedTo_);
        outcome_.errorOffset = walkedTo_;
    } else if (cutChunk_) {
        outcome_.end = LoadEnd::CutShort;
        outcome_.bytesLeft = cutMissing_;
        outcome_.cutChunk = cutChunk_->Name();
        outcome_.errorOffset = cutChunk_->start;
        outcome_.error = "cut short: the file ends inside " + cutChunk_->Name() + " (at offset " +
                         std::to_string(cutChunk_->start) + "), " + std::to_string(cutMissing_) +
                         (cutMissing_ == 1 ? " byte is" : " bytes are") + " missing";
        outcome_.errorReader = cutReader_;
        outcome_.errorOffset = cutChunk_->start;
    } else if (!sawINFO_ && outcome_.bytesLeft > 0 && outcome_.bytesLeft < 12) {
        // The owner chunk is optional, but a file that ends inside the header
        // of a next chunk is cut short.
        outcome_.end = LoadEnd::CutShort;
        outcome_.error = "cut short: the file ends inside the header of the chunk at offset " +
                         std::to_string(walkedTo_);
        outcome_.bytesLeft = 0;
        outcome_.errorOffset = walkedTo_;
    } else if (outcome_.failedChunks > 0) {
        outcome_.end = LoadEnd::Failed;
        outcome_.error = firstError_;
        outcome_.errorReader = firstReader_;
        outcome_.errorOffset = firstOffset_;
        if (outcome_.failedChunks > 1)
            outcome_.error += " (and " + std::to_string(outcome_.failedChunks - 1) + " more)";
    } else if (outcome_.bytesLeft > 0) {
        outcome_.end = LoadEnd::LeftOver;
        outcome_.error = std::to_string(outcome_.bytesLeft) + (outcome_.bytesLeft == 1 ? " byte" : " bytes") +
                         " left over after the last chunk, at offset " + std::to_string(walkedTo_);
        outcome_.errorOffset = walkedTo_;
    } else {
        // Backgrounds, their lights and some models end after their last
        // whole chunk with no FORM INFO: every byte is read.
        if (!sawINFO_) DebugPrint(ctx_, "No owner chunk: the file ends after ", lastTopLevel_, " with no FORM INFO");
        outcome_.end = LoadEnd::EndOfFile;
        outcome_.completed = true;
    }
    if (outcome_.end == LoadEnd::Failed)
        DebugPrintLine(ctx_, "Not read completely: " + outcome_.error);
    else if (!outcome_.completed)
        DebugPrintLine(ctx_, outcome_.error);
}

}  // namespace

bool IsLoadRunning() { return tLoadRunning; }

std::string LoadOutcome::Summary() const {
    return "walked " + std::to_string(walked) + " of " + std::to_string(fileSize) + " bytes, " +
           (completed ? std::string("EOF") : error);
}

int LoadOutcome::ExitStatus() const {
    if (completed) return 0;
    return end == LoadEnd::LeftOver ? 3 : 1;
}

LoadOutcome LoadHOD(const LoadRequest& request, const LoadOptions& options, LoadSink& sink) {
    LoadOutcome outcome;
    if (tLoadRunning) {
        outcome.error = "a load is already running";
        return outcome;
    }
    // A number box that holds no number is refused before anything is read.
    if (options.extractObjects || (options.extractGltf && !options.allLevels)) {
        try {
            ParseOptionNumber(options.lodText, "LoD to Extract", 0);
            if (options.extractObjects) ParseOptionNumber(options.startWithText, "Start With", 0);
        } catch (const HodError& e) {
            outcome.error = e.what();
            return outcome;
        }
    }
    RunningFlag running;
    outcome.started = true;

    // The window forgets the previous file.
    sink.ResetOutputs();

    HodStream stream{Bytes{}};
    DebugFile debugFile;
    LoadContext ctx(stream, request.hodPath, options, sink);
    ctx.logDecimalPoint = request.logDecimalPoint;
    ctx.written = &outcome.written;
    ctx.debugFile = &debugFile;
    bool logCleared = false;
    try {
        AsHodError([&] {
            stream = request.bytes ? HodStream(request.bytes) : HodStream::Open(request.hodPath);
            outcome.fileSize = stream.Size();
            outcome.model->fileBytes = stream.Buffer();
            ctx.outputDir = request.outputDir.empty() ? std::filesystem::path(request.hodPath).parent_path()
                                                      : request.outputDir;
            if (options.debugToFile) debugFile.Open(ctx.OutputPath(ctx.HodStem() + "_debug.txt"), &outcome.written);
            sink.ClearLog();
            logCleared = true;
            sink.SetStatusText(request.hodPath);
            sink.ResetProgress();

            Walk(ctx, *outcome.model, outcome, request.cancel).Run();
            if (outcome.completed) DebugPrint(ctx, "EOF");
            debugFile.Close();
        });
    } catch (const HodError& e) {
        // The file could not be read, or the debug file not written.
        const int64_t offset = e.offset() >= 0 ? e.offset() : stream.Offset();
        outcome.completed = false;
        if (outcome.end == LoadEnd::NotStarted || outcome.end == LoadEnd::EndOfFile)
            outcome.end = logCleared ? LoadEnd::Failed : LoadEnd::NotOpened;
        outcome.error = ErrorReport(ctx.reader, offset, e.what());
        outcome.errorReader = ctx.reader;
        outcome.errorOffset = offset;
        if (logCleared) {
            try {
                DebugPrintLine(ctx, outcome.error);
            } catch (...) {
                // the debug file failed; the report still reaches the front end below
            }
        }
        try {
            debugFile.Close();
        } catch (...) {
        }
    }
    if (outcome.walked < 0) outcome.walked = 0;
    return outcome;
}

}  // namespace tessary
