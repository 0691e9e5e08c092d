#include "writer/Edits.h"

#include <string>

#include "model/ChunkOrder.h"

namespace tessary {

namespace {

// The zero bytes after the owner name: those of the name as read, one when
// there is none to go by.
size_t TrailingZeros(const InfoRecord& info, bool hasName) {
    if (!hasName) return 1;
    size_t n = 0;
    for (auto it = info.nameBytes.rbegin(); it != info.nameBytes.rend() && *it == 0; ++it) ++n;
    if (info.nameBytes.empty() && info.nNameLength > static_cast<int32_t>(info.sName.size()))
        n = static_cast<size_t>(info.nNameLength) - info.sName.size();
    return n;
}

// The entry of the model's FORM INFO in its chunk list, when it reads whole.
const ChunkEntry* WholeInfoEntry(const HodModel& model) {
    const int64_t size = model.fileBytes ? static_cast<int64_t>(model.fileBytes->size()) : 0;
    for (const ChunkEntry& e : model.chunks)
        if (e.parent < 0 && e.kind == ChunkKind::INFO && e.index != kNoRecord)
            return e.failed || (e.FromFile() && e.chunk.end > size) ? nullptr : &e;
    return nullptr;
}

}  // namespace

void SetOwner(HodModel& model, std::string_view owner) {
    StructureTables& s = model.structure;
    const bool inList = !model.chunks.empty();
    if (!s.hasINFO || (inList && !WholeInfoEntry(model))) {
        // A new form, after the model's last chunk.
        InfoRecord info;
        info.sFORM = "FORM";
        info.sINFO = "INFO";
        info.offset = -1;
        s.INFO = std::move(info);
        s.hasINFO = true;
        if (inList) {
            // The entry of the one the model held says no more.
            for (ChunkEntry& e : model.chunks)
                if (e.kind == ChunkKind::INFO) e.index = kNoRecord;
            AddChunk(model, ChunkKind::INFO, 0, -1);
        }
    }
    InfoRecord& info = s.INFO;
    bool hasOwner = false;
    for (const FormChunk& inner : info.innerChunks) hasOwner = hasOwner || inner.kind == "OWNR";
    const bool hadName = hasOwner || (info.innerChunks.empty() && (!info.sOWNR.empty() || !info.sName.empty()));
    const size_t zeros = TrailingZeros(info, hadName);
    if (!info.innerChunks.empty() && !hasOwner) {
        FormChunk inner;
        inner.kind = "OWNR";
        info.innerChunks.push_back(std::move(inner));
    }
    if (info.sOWNR.empty()) info.sOWNR = "OWNR";
    info.sName = std::string(owner);
    info.nNameLength = static_cast<int32_t>(owner.size() + zeros);
    info.nameBytes = {};
}

}  // namespace tessary
