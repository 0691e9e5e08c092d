#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/HodModel.h"

namespace tessary {

// A model written as a HOD file's bytes.
struct WrittenHod {
    Bytes bytes;
    // What of the model's chunks the bytes leave out, and why: one line each
    // ("NRML MULT at offset 1234: its reader failed; not written").
    std::vector<std::string> notes;
};

// Writes the model as a HOD file, chunk by chunk in the model's order of
// chunks (HodModel::chunks), each entry from the record it names through the
// table of chunk kinds (model/ChunkKinds.h), the forms
// with the chunks they hold and their lengths worked out from them, then the
// bytes after the last chunk; a file that walked to its end is written back
// byte for byte. A chunk whose reader failed, or that the file cut short,
// is left out (a form the walk went through keeps the chunks it holds
// whole), as is a chunk whose record a later chunk of its kind replaced;
// the notes say which, as they name an entry whose record is missing. When
// the file's FORM VERS did not read whole, nothing is written. A model built
// in memory is written in its order, or, when its order is empty, in the
// order real files hold their chunks (CanonicalOrder). Throws HodError for a record that
// cannot be written (a mip level or a vertex of the wrong size, an id that is
// not four characters, a chunk over 2 GB).
WrittenHod WriteHOD(const HodModel& model);

}  // namespace tessary
