#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "load/LoadHOD.h"

namespace tessary {

// What the window says above the tabs after a load: one plain sentence, and
// the technical report under it. Plain C++, so another front end can say
// the same.
struct LoadMessage {
    enum class Kind {
        None,     // a ship read to its end: nothing to say
        Note,     // read to its end, but not a ship: a background, its lights
        Warning,  // read, but not all of it: cancelled, bytes left over
        Error,    // not read: not opened, not a HOD file, cut short, a chunk failed
    };
    Kind kind = Kind::None;
    std::string sentence;  // "Not a HOD file."
    std::string report;    // "walked 0 of 5000 bytes, not a HOD file: ..."
};

LoadMessage MessageFor(const LoadOutcome& outcome);

// The plain name of what a reader reads ("ReadDTRM": "the joint hierarchy")
// and of a chunk ("FORM INFO": "the owner chunk").
std::string ReaderWords(const std::string& reader);
std::string ChunkWords(const std::string& chunkName);

// "4 OBJ, 1 MTL, 12 DDS": the files by their extension (upper case), in the
// order each kind was first written; the debug file counts as "debug file".
std::string WrittenWords(const std::vector<std::filesystem::path>& written);

}  // namespace tessary
