/*
 * Turns a model into file bytes by walking its chunk list, or a canonical one when that list is
 * empty. Run groups the entries under their parents, then writes the top-level ones; Entry
 * recurses through forms and hands other chunks to the writer of their kind, or notes why one is
 * left out. Everything is appended to one ByteWriter, so siblings keep their list order.
 */
#include "writer/HodWriter.h"

#include <cstring>

#include "base/HodError.h"
#include "model/ChunkKinds.h"
#include "model/ChunkOrder.h"
#include "writer/ChunkWriters.h"

namespace tessary {

namespace {

class ModelWriter {
public:
    explicit ModelWriter(const HodModel& model) : m_(model) {}

    WrittenHod Run() {
        if (m_.fileBytes) w_.Reserve(m_.fileBytes->size());
        // Declared out here because order_ may point at it for the whole walk.
        std::vector<ChunkEntry> canonical;
        if (m_.chunks.empty()) canonical = CanonicalOrder(m_);
        order_ = m_.chunks.empty() ? &canonical : &m_.chunks;
        Index();
        for (size_t i = 0; i < order_->size(); ++i)
            if ((*order_)[i].parent < 0) Entry(i);
        // A HOD file begins with FORM VERS (or NRML VERS): without it nothing is written.
        if (w_.Size() < 12 ||
            (std::memcmp(w_.Bytes().data(), "FORM", 4) != 0 && std::memcmp(w_.Bytes().data(), "NRML", 4) != 0) ||
            std::memcmp(w_.Bytes().data() + 8, "VERS", 4) != 0) {
            w_.notes.push_back("FORM VERS did not read whole; without it nothing is written");
            return {Bytes(), std::move(w_.notes)};
        }
        w_.Raw(m_.trailing);
        // Take moves the buffer out, so a ModelWriter is good for one Run.
        return {w_.Take(), std::move(w_.notes)};
    }

private:
    void Index() {
        children_.resize(order_->size());
        for (size_t i = 0; i < order_->size(); ++i) {
            const int parent = (*order_)[i].parent;
            // A parent must stand before its children. This rules out cycles and an entry that is
            // its own parent, so the recursion in Entry ends.
            if (parent >= static_cast<int>(i))
                throw HodError("the chunk list names a later chunk as the parent of chunk " + std::to_string(i), -1);
            if (parent >= 0) children_[static_cast<size_t>(parent)].push_back(i);
        }
    }

    void Note(const ChunkEntry& e, const std::string& why) {
        const std::string where = e.FromFile() ? " at offset " + std::to_string(e.chunk.start) : " added in memory";
        w_.notes.push_back(e.chunk.Name() + where + ": " + why + "; not written");
    }

    void Entry(size_t i) {
        const ChunkEntry& e = (*order_)[i];
        const Chunk& c = e.chunk;
        const ChunkKindRow& row = RowOf(e.kind);
        if (row.form) {
            // Written with the chunks it holds whole, also when the file or a
            // reader cut the walk through it short.
            const size_t at = w_.OpenTyped(IdOr(c.sId, row.id), IdOr(c.sType, row.type));
            // The children come after the type id and before the rest, and Close runs last so that
            // the form's length counts them all; a child left out simply makes it shorter.
            for (size_t child : children_[i]) Entry(child);
            w_.Raw(e.rest);
            w_.Close(at);
            return;
        }
        // The order of these checks decides the reason noted: a chunk the file cuts short is
        // reported as that even when its reader failed too.
        if (e.FromFile() && m_.fileBytes && c.end > static_cast<int64_t>(m_.fileBytes->size()))
            return Note(e, "the file ends inside it");
        if (e.failed) return Note(e, "its reader failed");
        if (e.index == kNoRecord && row.once) return Note(e, "a later chunk of its kind replaced its record");
        if (e.index == kNoRecord || e.index >= row.count(m_)) return Note(e, "the model holds no record of it");
        row.write(w_, m_, e);
    }

    const HodModel& m_;
    const std::vector<ChunkEntry>* order_ = nullptr;
    ByteWriter w_;
    std::vector<std::vector<size_t>> children_;
};

}  // namespace

WrittenHod WriteHOD(const HodModel& model) { return ModelWriter(model).Run(); }

}  // namespace tessary
