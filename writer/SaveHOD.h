#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "load/Walk.h"
#include "model/HodModel.h"

namespace tessary {

// A HOD file the writer put in place.
struct SavedHod {
    std::filesystem::path path;
    int64_t size = 0;
    std::vector<std::string> notes;  // what of the model's chunks it leaves out, and why
};

// Writes the model as the HOD file `target` (through OutputFile): the bytes
// of WriteHOD, once the walk has read them back from memory and walked
// every chunk in them whole. Throws HodError naming what failed (a record
// that cannot be written, a read-back that refuses a chunk, the file that
// cannot be written); nothing is put in place then. `written`, when given,
// gets the path once the file stands.
SavedHod SaveHOD(const HodModel& model, const std::filesystem::path& target,
                 std::vector<std::filesystem::path>* written = nullptr);

// Why the load of a written file refuses it: no HOD file, a chunk whose
// reader failed, a chunk the file cuts; nothing when every chunk reads whole.
// A file without FORM INFO (written from a model that has none) is not
// refused for that.
std::optional<std::string> RefusedBy(const LoadOutcome& readBack);

}  // namespace tessary
