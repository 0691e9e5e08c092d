/*
 * Writes a marker form in one of two ways. A marker built in code gets a HEAD chunk and, if it has
 * key frames, a KEYF form; one that was read is replayed from its list of inner chunks in their
 * order. Both ways share WriteHEAD and WriteKEYF, where `asRead` carries the recorded length for
 * closing and is null for a built marker.
 */
#include "writer/ChunkWriters.h"

#include <algorithm>

namespace tessary {

namespace {

void WriteHEAD(ByteWriter& w, const MarkerRecord& m, Rest rest, const FormChunk* asRead = nullptr) {
    const size_t at = w.OpenTyped(IdOr(m.sId2, "NRML"), IdOr(m.sType2, "HEAD"));
    w.Long(m.nUnknown1);
    w.CountedText(m.nNameLength, m.sName, m.nameBytes);
    w.CountedText(m.nParentLength, m.sParent, m.parentBytes);
    w.Raw(m.Block);
    w.Raw(rest);
    if (asRead)
        w.CloseKeeping(at, asRead->nLength, asRead->lengthAsRead);
    else
        w.Close(at);
}

void WriteKEYF(ByteWriter& w, const MarkerRecord& m, size_t first, size_t count, Rest rest,
               const FormChunk* asRead = nullptr) {
    const size_t at = w.OpenTyped("FORM", "KEYF");
    // Cuts the range to the frames that exist: first 2 and count 5 with 4 frames writes frames 2
    // and 3, and first 6 writes none.
    const size_t end = std::min(first + count, m.keyFrames.size());
    for (size_t k = std::min(first, end); k < end; ++k) WriteRawChunk(w, m.keyFrames[k]);
    w.Raw(rest);
    if (asRead)
        w.CloseKeeping(at, asRead->nLength, asRead->lengthAsRead);
    else
        w.Close(at);
}

}  // namespace

void WriteMRKR(ByteWriter& w, const MarkerRecord& m, Rest rest, bool read) {
    const size_t at = w.OpenTyped(IdOr(m.sHeaderId, "FORM"), IdOr(m.sType, "MRKR"));
    // A marker that was read without inner chunks takes the other branch, so no HEAD is added to
    // it.
    if (m.innerChunks.empty() && !read) {
        // A marker built in code: its HEAD chunk, then its key frames.
        WriteHEAD(w, m, {});
        if (m.hasKeyFrames) WriteKEYF(w, m, 0, m.keyFrames.size(), {});
    } else {
        // The record holds the fields of the last HEAD chunk only.
        size_t lastHead = m.innerChunks.size();
        for (size_t i = 0; i < m.innerChunks.size(); ++i)
            if (m.innerChunks[i].kind == "HEAD") lastHead = i;
        for (size_t i = 0; i < m.innerChunks.size(); ++i) {
            const FormChunk& inner = m.innerChunks[i];
            if (inner.kind == "HEAD") {
                if (i == lastHead)
                    WriteHEAD(w, m, inner.rest, &inner);
                else
                    w.notes.push_back("marker " + m.sName + ": a NRML HEAD chunk whose fields a later one replaced");
            } else if (inner.kind == "KEYF") {
                // Each KEYF writes only its own slice of the key frames, which all the KEYF forms
                // of the marker share.
                WriteKEYF(w, m, inner.first, inner.count, inner.rest, &inner);
            } else {
                WriteRawChunk(w, inner.chunk);
            }
        }
    }
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
