/*
 * Turns the outcome of a load into the sentence and report shown to the user, and a list of
 * written files into a short count. MessageFor chooses by how the load ended, and takes the plain
 * names of chunks and readers from the two word tables. The functions keep no state between calls
 * apart from those constant tables.
 */
#include "ui/LoadMessages.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/Text.h"

namespace tessary {

namespace {

// The verb is left to the caller, which must make it agree: "1 byte is", "2 bytes are".
std::string ByteCount(int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// The keys must match the reader names exactly; a reader without an entry is shown under its own
// name, so a new one still gives a readable sentence.
std::string ReaderWords(const std::string& reader) {
    static const std::map<std::string, std::string> words = {
        {"ReadVERS", "the version chunk"},
        {"ReadNAME", "the name chunk"},
        {"ReadBGLT", "the background's light value"},
        {"ReadSTAT", "a material"},
        {"ReadLMIP", "a texture"},
        {"ReadMULT", "a mesh"},
        {"ReadGOBG", "a mesh"},
        {"ReadVARY", "a mesh"},
        {"ReadLITE", "the lights"},
        {"ReadBGMS", "a background mesh"},
        {"ReadDTRM", "the joint hierarchy"},
        {"ReadNAVL", "the navigation lights"},
        {"ReadDOCK", "the dock paths"},
        {"ReadMRKR", "a marker"},
        {"ReadGLOW", "a glow mesh"},
        {"ReadCOLD", "the collision mesh"},
        {"ReadBSRM", "a bounded part"},
        {"ReadINFO", "the owner chunk"},
        {"ExtractTexture", "a texture file"},
        {"LoadHOD", "the chunks"},
    };
    const auto it = words.find(reader);
    return it == words.end() ? reader : it->second;
}

// A chunk without an entry keeps its name behind a general word: "ABCD" gives "the chunk ABCD".
std::string ChunkWords(const std::string& chunkName) {
    static const std::map<std::string, std::string> words = {
        {"FORM VERS", "the version chunk"}, {"FORM NAME", "the name chunk"},
        {"FORM HVMD", "the model form"},    {"FORM BGMS", "the background form"},
        {"FORM DTRM", "the joint hierarchy"}, {"FORM INFO", "the owner chunk"},
        {"OWNR", "the owner chunk"},        {"LMIP", "a texture"},
        {"NRML MULT", "a mesh"},            {"NRML GOBG", "a mesh"},
        {"VARY", "a mesh"},                 {"NRML STAT", "a material"},
        {"STAT", "a material"},             {"HIER", "the joint list"},
        {"FORM GLOW", "a glow mesh"},       {"FORM MRKR", "a marker"},
        {"FORM COLD", "the collision mesh"}, {"FORM BSRM", "a bounded part"},
        {"DOCK", "the dock paths"},         {"NRML NAVL", "the navigation lights"},
    };
    const auto it = words.find(chunkName);
    return it == words.end() ? "the chunk " + chunkName : it->second;
}

// The switch has no default, so a new way for a load to end needs its own case here; without one
// the message keeps Kind::None and an empty sentence.
LoadMessage MessageFor(const LoadOutcome& o) {
    LoadMessage m;
    m.report = o.started ? o.Summary() : o.error;
    // A negative offset means that none is known and the sentence leaves it out; offset 0 is a
    // real place and is named.
    const std::string at = o.errorOffset >= 0 ? " at offset " + std::to_string(o.errorOffset) : std::string();
    switch (o.end) {
        case LoadEnd::NotStarted:
            m.kind = LoadMessage::Kind::Error;
            m.sentence = "Nothing was read.";
            break;
        case LoadEnd::NotOpened:
            m.kind = LoadMessage::Kind::Error;
            m.sentence = "The file could not be opened.";
            break;
        case LoadEnd::NotHod:
            m.kind = LoadMessage::Kind::Error;
            m.sentence = "Not a HOD file.";
            break;
        case LoadEnd::CutShort:
            m.kind = LoadMessage::Kind::Error;
            // Here bytesLeft counts the bytes that are missing, whereas under LeftOver it counts
            // bytes that are there but unread. A cutChunk of "LMIP" with 1 byte left gives "The
            // file ends inside a texture: 1 byte is missing."
            if (!o.cutChunk.empty())
                m.sentence = "The file ends inside " + ChunkWords(o.cutChunk) + ": " + ByteCount(o.bytesLeft) +
                             (o.bytesLeft == 1 ? " is" : " are") + " missing.";
            else if (Contains(o.error, "inside the header"))
                m.sentence = "The file ends inside a chunk's header.";
            else
                m.sentence = "The file ends early.";
            break;
        case LoadEnd::Failed:
            m.kind = LoadMessage::Kind::Error;
            // These tests depend on the wording of the error text: if that wording changes, the
            // sentence falls through to the branches below. They come first because a failed write
            // would otherwise be told as a part of the file that could not be read.
            if (Contains(o.error, ": cannot create ") || Contains(o.error, ": cannot write "))
                m.sentence = "A file could not be written" + at + ".";
            else if (o.errorReader == "LoadHOD")
                m.sentence = "The chunks do not fit together" + at + ": the rest of their form was not read.";
            else
                m.sentence = "Part of the file could not be read: " + ReaderWords(o.errorReader) + at + ".";
            // Added only from the second failure on; the sentence before it describes the one
            // error the outcome carries.
            if (o.failedChunks > 1) m.sentence += " " + std::to_string(o.failedChunks) + " chunks failed in all.";
            break;
        case LoadEnd::Cancelled:
            m.kind = LoadMessage::Kind::Warning;
            m.sentence = "Cancelled" + at + ": what was read before stays, and so do the files written.";
            break;
        case LoadEnd::LeftOver:
            m.kind = LoadMessage::Kind::Warning;
            m.sentence = ByteCount(o.bytesLeft) + " after the last chunk " + (o.bytesLeft == 1 ? "was" : "were") +
                         " not read.";
            break;
        case LoadEnd::EndOfFile:
            // This is the one case that reads the model, so an outcome that ends here must hold
            // one. A kind not named in these branches leaves the sentence empty and Kind::None,
            // though the report is still set.
            if (o.model->kind == HodKind::Background) {
                m.kind = LoadMessage::Kind::Note;
                m.sentence = "A background model: the Preview page shows it from inside.";
            } else if (o.model->kind == HodKind::Lights) {
                m.kind = LoadMessage::Kind::Note;
                m.sentence = "The lights of a background model: they are shown in the log only.";
            } else if (o.model->kind == HodKind::Unknown) {
                m.kind = LoadMessage::Kind::Note;
                m.sentence = "The file holds no model: it has neither meshes nor lights.";
            }
            break;
    }
    return m;
}

std::string WrittenWords(const std::vector<std::filesystem::path>& written) {
    // A list of pairs, not a map, because a map would sort the kinds and lose the order in which
    // they first appear. The search through it is linear, which is enough for a handful of kinds.
    std::vector<std::pair<std::string, int>> counts;
    for (const std::filesystem::path& p : written) {
        const std::string name = p.filename().string();
        std::string kind;
        // The suffix is 10 characters long and something must stand before it: "ship_debug.txt" is
        // a debug file, while a bare "_debug.txt" counts as TXT. The comparison is case-sensitive.
        if (name.size() > 10 && name.compare(name.size() - 10, 10, "_debug.txt") == 0)
            kind = "debug file";
        else
            kind = p.has_extension() ? ToUpperAscii(p.extension().string().substr(1)) : "file";
        // Extensions are already in upper case here, so "a.dds" and "b.DDS" share one count.
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == kind; });
        if (it == counts.end())
            counts.emplace_back(kind, 1);
        else
            ++it->second;
    }
    // The files a.obj, b.mtl and c.obj give "2 OBJ, 1 MTL"; an empty list gives an empty string.
    std::string words;
    for (const auto& [kind, n] : counts) {
        if (!words.empty()) words += ", ";
        words += std::to_string(n) + " " + kind;
        if (kind == "debug file" && n > 1) words += "s";
    }
    return words;
}

}  // namespace tessary
