#include "writer/HodWriter.h"

#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/HodError.h"
#include "writer/ChunkWriters.h"

namespace tessary {

namespace {

// The records of one table by the offset where their chunks start.
template <typename T>
std::unordered_map<int64_t, const T*> ByOffset(const std::vector<T>& table) {
    std::unordered_map<int64_t, const T*> map;
    map.reserve(table.size());
    for (const T& record : table) map[record.offset] = &record;
    return map;
}

template <typename T>
const T* Find(const std::unordered_map<int64_t, const T*>& map, int64_t offset) {
    const auto it = map.find(offset);
    return it == map.end() ? nullptr : it->second;
}

class ModelWriter {
public:
    explicit ModelWriter(const HodModel& model) : m_(model) {}

    WrittenHod Run() {
        if (m_.fileBytes) w_.Reserve(m_.fileBytes->size());
        if (m_.chunks.empty()) {
            Canonical();
        } else {
            Index();
            for (size_t i = 0; i < m_.chunks.size(); ++i)
                if (m_.chunks[i].parent < 0) Entry(i);
            // A HOD file begins with FORM VERS (or NRML VERS): without it nothing is written.
            if (w_.Size() < 12 ||
                (std::memcmp(w_.Bytes().data(), "FORM", 4) != 0 && std::memcmp(w_.Bytes().data(), "NRML", 4) != 0) ||
                std::memcmp(w_.Bytes().data() + 8, "VERS", 4) != 0) {
                w_.notes.push_back("FORM VERS did not read whole; without it nothing is written");
                return {Bytes(), std::move(w_.notes)};
            }
        }
        w_.Raw(m_.trailing);
        return {w_.Take(), std::move(w_.notes)};
    }

private:
    void Index() {
        children_.resize(m_.chunks.size());
        for (size_t i = 0; i < m_.chunks.size(); ++i) {
            const int parent = m_.chunks[i].parent;
            if (parent >= static_cast<int>(i))
                throw HodError("the chunk list names a later chunk as the parent of chunk " + std::to_string(i), -1);
            if (parent >= 0) children_[static_cast<size_t>(parent)].push_back(i);
        }
        materials_ = ByOffset(m_.materials.materials);
        elite_ = ByOffset(m_.materials.elite);
        lmip_ = ByOffset(m_.textures.LMIP);
        mult_ = ByOffset(m_.meshes.MULT);
        gobg_ = ByOffset(m_.meshes.GOBG);
        vary_ = ByOffset(m_.meshes.VARY);
        lite_ = ByOffset(m_.lights);
        bgms_ = ByOffset(m_.backgroundMeshes);
        strf_ = ByOffset(m_.starFields);
        bgsg_ = ByOffset(m_.starGroups);
        etsh_ = ByOffset(m_.structure.DTRM.ETSH);
        burn_ = ByOffset(m_.structure.DTRM.BURN);
        bndv_ = ByOffset(m_.structure.DTRM.BNDV);
        navl_ = ByOffset(m_.structure.NAVL);
        dock_ = ByOffset(m_.structure.DOCK);
        mrkr_ = ByOffset(m_.structure.MRKR);
        glow_ = ByOffset(m_.structure.GLOW);
        cold_ = ByOffset(m_.structure.COLD);
        bsrm_ = ByOffset(m_.structure.BSRM);
        unread_ = ByOffset(m_.unread);
    }

    void Note(const Chunk& c, const std::string& why) {
        w_.notes.push_back(c.Name() + " at offset " + std::to_string(c.start) + ": " + why + "; not written");
    }

    // The forms the walk goes through itself, whose chunks are entries of their own.
    static bool WalkedForm(const ChunkEntry& e) {
        const Chunk& c = e.chunk;
        return (e.reader == "ReadHVMD" && c.Is("FORM", "HVMD")) || (e.reader == "ReadBGMS" && c.Is("FORM", "BGMS")) ||
               (e.reader == "ReadDTRM" && c.Is("FORM", "DTRM"));
    }

    void Entry(size_t i) {
        const ChunkEntry& e = m_.chunks[i];
        const Chunk& c = e.chunk;
        if (WalkedForm(e)) {
            // Written with the chunks it holds whole, also when the file or a
            // reader cut the walk through it short.
            const size_t at = w_.OpenTyped(c.sId, c.sType);
            for (size_t child : children_[i]) Entry(child);
            w_.Raw(e.rest);
            w_.Close(at);
            return;
        }
        if (m_.fileBytes && c.end > static_cast<int64_t>(m_.fileBytes->size()))
            return Note(c, "the file ends inside it");
        if (e.failed) return Note(c, "its reader failed");
        if (const char* why = FromRecord(e)) Note(c, why);
    }

    // Writes the chunk of entry `e` from its record; when the model holds
    // none, says why.
    const char* FromRecord(const ChunkEntry& e) {
        const Chunk& c = e.chunk;
        const int64_t at = c.start;
        if (e.reader.empty()) return Write(Find(unread_, at), [&](const RawChunk& r) { WriteRawChunk(w_, r); });
        const StructureTables& s = m_.structure;
        if (c.Is("FORM", "VERS") || c.Is("NRML", "VERS")) return One(m_.version.offset == at, [&] { WriteVERS(w_, m_.version, e.rest); });
        if (c.typed && c.sType == "NAME") return One(m_.name.offset == at, [&] { WriteNAME(w_, m_.name, e.rest); });
        if (c.Is("NRML", "BGLT"))
            return One(m_.backgroundLight.offset == at, [&] { WriteBGLT(w_, m_.backgroundLight, e.rest); });
        if (c.Is("FORM", "INFO"))
            return One(s.hasINFO && s.INFO.offset == at, [&] { WriteINFO(w_, s.INFO, e.rest); });
        if (c.IsPlain("HIER")) return One(s.DTRM.hierOffset == at, [&] { WriteHIER(w_, s.DTRM, e.rest); });
        if (c.Is("NRML", "STAT")) return Write(Find(materials_, at), [&](auto& r) { WriteSTAT(w_, r, e.rest); });
        if (c.IsPlain("STAT")) return Write(Find(elite_, at), [&](auto& r) { WriteEliteSTAT(w_, r, e.rest); });
        if (c.IsPlain("LMIP")) return Write(Find(lmip_, at), [&](auto& r) { WriteLMIP(w_, r, e.rest); });
        if (c.Is("NRML", "MULT")) return Write(Find(mult_, at), [&](auto& r) { WriteMULT(w_, r, e.rest); });
        if (c.Is("NRML", "GOBG")) return Write(Find(gobg_, at), [&](auto& r) { WriteGOBG(w_, r, e.rest); });
        if (c.IsPlain("VARY")) return Write(Find(vary_, at), [&](auto& r) { WriteVARY(w_, r, e.rest); });
        if (c.IsPlain("LITE")) return Write(Find(lite_, at), [&](auto& r) { WriteLITE(w_, r, e.rest); });
        if (c.Is("NRML", "BMSH"))
            return Write(Find(bgms_, at), [&](auto& r) { WriteBackgroundMesh(w_, r, e.rest); });
        if (c.Is("NRML", "STRF")) return Write(Find(strf_, at), [&](auto& r) { WriteSTRF(w_, r, e.rest); });
        if (c.Is("FORM", "BGSG")) return Write(Find(bgsg_, at), [&](auto& r) { WriteBGSG(w_, r, e.rest); });
        if (c.IsPlain("ETSH")) return Write(Find(etsh_, at), [&](auto& r) { WriteETSH(w_, r, e.rest); });
        if (c.IsPlain("BURN")) return Write(Find(burn_, at), [&](auto& r) { WriteBURN(w_, r, e.rest); });
        if (c.IsPlain("BNDV")) return Write(Find(bndv_, at), [&](auto& r) { WriteBNDV(w_, r, e.rest); });
        if (c.Is("NRML", "NAVL")) return Write(Find(navl_, at), [&](auto& r) { WriteNAVL(w_, r, e.rest); });
        if (c.IsPlain("DOCK")) return Write(Find(dock_, at), [&](auto& r) { WriteDOCK(w_, r, e.rest); });
        if (c.Is("FORM", "MRKR")) return Write(Find(mrkr_, at), [&](auto& r) { WriteMRKR(w_, r, e.rest, true); });
        if (c.Is("FORM", "GLOW")) return Write(Find(glow_, at), [&](auto& r) { WriteGLOW(w_, r, e.rest); });
        if (c.Is("FORM", "COLD")) return Write(Find(cold_, at), [&](auto& r) { WriteCOLD(w_, r, e.rest); });
        if (c.Is("FORM", "BSRM")) return Write(Find(bsrm_, at), [&](auto& r) { WriteBSRM(w_, r, e.rest); });
        throw HodError(c.Name() + " at offset " + std::to_string(at) + ": read by " + std::string(e.reader) +
                           ", which the writer does not know",
                       -1);
    }

    // A record kept once per model: written when it is this chunk's.
    template <typename Body>
    static const char* One(bool itsRecord, Body&& body) {
        if (!itsRecord) return "a later chunk of its kind replaced its record";
        body();
        return nullptr;
    }

    // A record of a table: every chunk the walk read has one, unless it was
    // taken out of the model since.
    template <typename T, typename Body>
    static const char* Write(const T* record, Body&& body) {
        if (!record) return "the model holds no record of it";
        body(*record);
        return nullptr;
    }

    // The chunks of a model built in code, in the order real files hold them.
    void Canonical() {
        const StructureTables& s = m_.structure;
        WriteVERS(w_, m_.version);
        if (!m_.name.sId.empty() || !m_.name.sName.empty()) WriteNAME(w_, m_.name);
        if (!m_.backgroundLight.sId.empty()) WriteBGLT(w_, m_.backgroundLight);
        const MaterialTables& mt = m_.materials;
        const bool hvmd = !mt.materials.empty() || !mt.elite.empty() || !m_.textures.LMIP.empty() ||
                          !m_.meshes.MULT.empty() || !m_.meshes.GOBG.empty() || !m_.meshes.VARY.empty() ||
                          !m_.lights.empty() || m_.kind == HodKind::Ship || m_.kind == HodKind::Lights;
        if (hvmd) {
            const size_t at = w_.OpenTyped("FORM", "HVMD");
            // Materials by their counter: each number is a NRML STAT or an elite one.
            for (size_t k = 0; k < std::max(mt.materials.size(), mt.elite.size()); ++k) {
                if (k < mt.materials.size() && !mt.materials[k].sNRML.empty())
                    WriteSTAT(w_, mt.materials[k]);
                else if (k < mt.elite.size() && !mt.elite[k].sSTAT.empty())
                    WriteEliteSTAT(w_, mt.elite[k]);
                else if (k < mt.materials.size())
                    WriteSTAT(w_, mt.materials[k]);
            }
            for (const LMIPRecord& t : m_.textures.LMIP) WriteLMIP(w_, t);
            for (const MULTRecord& r : m_.meshes.MULT) WriteMULT(w_, r);
            for (const GOBGRecord& r : m_.meshes.GOBG) WriteGOBG(w_, r);
            for (const VARYRecord& r : m_.meshes.VARY) WriteVARY(w_, r);
            for (const LiteRecord& r : m_.lights) WriteLITE(w_, r);
            w_.Close(at);
        }
        if (!m_.backgroundMeshes.empty() || m_.kind == HodKind::Background) {
            const size_t at = w_.OpenTyped("FORM", "BGMS");
            for (const BMSHRecord& r : m_.backgroundMeshes) WriteBackgroundMesh(w_, r);
            w_.Close(at);
        }
        // After the meshes' form, as real files hold them: the textured stars, then the point stars.
        for (const BgsgRecord& r : m_.starGroups) WriteBGSG(w_, r);
        for (const StrfRecord& r : m_.starFields) WriteSTRF(w_, r);
        const DtrmRecord& d = s.DTRM;
        const bool dtrm = !d.sFORM.empty() || !d.HIER.empty() || !d.ETSH.empty() || !d.BURN.empty() ||
                          !d.BNDV.empty() || !s.NAVL.empty() || !s.DOCK.empty() || !s.MRKR.empty() ||
                          !s.GLOW.empty() || !s.COLD.empty() || !s.BSRM.empty();
        if (dtrm) {
            const size_t at = w_.OpenTyped(IdOr(d.sFORM, "FORM"), IdOr(d.sDTRM, "DTRM"));
            if (!d.HIER.empty() || !d.sHIER.empty()) WriteHIER(w_, d);
            for (const DetailEntry& e : d.ETSH) WriteETSH(w_, e);
            for (const BurnEntry& e : d.BURN) WriteBURN(w_, e);
            for (const BndvEntry& e : d.BNDV) WriteBNDV(w_, e);
            for (const GlowRecord& r : s.GLOW) WriteGLOW(w_, r);
            for (const NavlRecord& r : s.NAVL) WriteNAVL(w_, r);
            for (const DockRecord& r : s.DOCK) WriteDOCK(w_, r);
            for (const MarkerRecord& r : s.MRKR) WriteMRKR(w_, r);
            for (const ColdRecord& r : s.COLD) WriteCOLD(w_, r);
            for (const BsrmRecord& r : s.BSRM) WriteBSRM(w_, r);
            w_.Close(at);
        }
        if (s.hasINFO) WriteINFO(w_, s.INFO);
    }

    const HodModel& m_;
    ByteWriter w_;
    std::vector<std::vector<size_t>> children_;
    std::unordered_map<int64_t, const STATRecord*> materials_;
    std::unordered_map<int64_t, const EliteSTATRecord*> elite_;
    std::unordered_map<int64_t, const LMIPRecord*> lmip_;
    std::unordered_map<int64_t, const MULTRecord*> mult_;
    std::unordered_map<int64_t, const GOBGRecord*> gobg_;
    std::unordered_map<int64_t, const VARYRecord*> vary_;
    std::unordered_map<int64_t, const LiteRecord*> lite_;
    std::unordered_map<int64_t, const BMSHRecord*> bgms_;
    std::unordered_map<int64_t, const StrfRecord*> strf_;
    std::unordered_map<int64_t, const BgsgRecord*> bgsg_;
    std::unordered_map<int64_t, const DetailEntry*> etsh_;
    std::unordered_map<int64_t, const BurnEntry*> burn_;
    std::unordered_map<int64_t, const BndvEntry*> bndv_;
    std::unordered_map<int64_t, const NavlRecord*> navl_;
    std::unordered_map<int64_t, const DockRecord*> dock_;
    std::unordered_map<int64_t, const MarkerRecord*> mrkr_;
    std::unordered_map<int64_t, const GlowRecord*> glow_;
    std::unordered_map<int64_t, const ColdRecord*> cold_;
    std::unordered_map<int64_t, const BsrmRecord*> bsrm_;
    std::unordered_map<int64_t, const RawChunk*> unread_;
};

}  // namespace

WrittenHod WriteHOD(const HodModel& model) { return ModelWriter(model).Run(); }

}  // namespace tessary
