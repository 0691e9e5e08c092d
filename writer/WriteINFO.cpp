#include "writer/ChunkWriters.h"

namespace tessary {

namespace {

void WriteWARN(ByteWriter& w, int32_t nCount, const std::string& text, Rest textBytes, Rest rest,
               const FormChunk* asRead = nullptr) {
    const size_t at = w.Open("WARN");
    w.CountedText(nCount, text, textBytes);
    w.Raw(rest);
    if (asRead)
        w.CloseKeeping(at, asRead->nLength, asRead->lengthAsRead);
    else
        w.Close(at);
}

void WriteOWNR(ByteWriter& w, const InfoRecord& info, Rest rest, const FormChunk* asRead = nullptr) {
    const size_t at = w.Open(IdOr(info.sOWNR, "OWNR"));
    // The owner name is read up to its chunk's end: a count past that end,
    // which took the bytes standing there, is written as read while they
    // still end the chunk and give the name.
    const bool countPastTheEnd = asRead && info.nNameLength > 0 &&
                                 static_cast<size_t>(info.nNameLength) > info.nameBytes.size();
    if (countPastTheEnd && rest.empty() && GivesText(info.nameBytes, info.sName)) {
        w.Long(info.nNameLength);
        w.Raw(info.nameBytes);
    } else {
        w.CountedText(info.nNameLength, info.sName, info.nameBytes);
    }
    w.Raw(rest);
    if (asRead)
        w.CloseKeeping(at, asRead->nLength, asRead->lengthAsRead);
    else
        w.Close(at);
}

}  // namespace

void WriteINFO(ByteWriter& w, const InfoRecord& info, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(info.sFORM, "FORM"), IdOr(info.sINFO, "INFO"));
    if (info.innerChunks.empty()) {
        // A form built in code: its warnings, then the owner.
        for (const std::string& warning : info.warnings)
            WriteWARN(w, static_cast<int32_t>(warning.size()), warning, {}, {});
        if (!info.sOWNR.empty() || !info.sName.empty()) WriteOWNR(w, info, {});
    } else {
        // The record holds the name of the last OWNR chunk only.
        size_t lastOwner = info.innerChunks.size();
        for (size_t i = 0; i < info.innerChunks.size(); ++i)
            if (info.innerChunks[i].kind == "OWNR") lastOwner = i;
        for (size_t i = 0; i < info.innerChunks.size(); ++i) {
            const FormChunk& inner = info.innerChunks[i];
            if (inner.kind == "WARN") {
                const std::string& text = inner.first < info.warnings.size() ? info.warnings[inner.first] : std::string();
                WriteWARN(w, inner.nCount, text, inner.textBytes, inner.rest, &inner);
            } else if (inner.kind == "OWNR") {
                if (i == lastOwner)
                    WriteOWNR(w, info, inner.rest, &inner);
                else
                    w.notes.push_back("FORM INFO: an OWNR chunk whose name a later one replaced");
            } else {
                WriteRawChunk(w, inner.chunk);
            }
        }
    }
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
