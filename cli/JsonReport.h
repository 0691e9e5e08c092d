#pragma once

// The --json document: one object per file, from its load's outcome and
// model (docs/tessary-cli.schema.json describes it).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "load/LoadHOD.h"

namespace tessary::cli {

// "ship", "background", "lights", "unknown".
const char* KindToken(HodKind kind);
// "eof", "left-over", "cut-short", "failed", "not-hod", "not-opened", "not-started", "cancelled".
const char* EndToken(LoadEnd end);

// What the model holds, counted.
nlohmann::ordered_json ModelCounts(const HodModel& model);

// One file's object. `path` is the file as shown in its summary line.
nlohmann::ordered_json FileReport(const std::string& path, const LoadOutcome& outcome);

// A file the command line did not hand to the load (its output folder could
// not be made): outcome "not-started" with the command line's own error.
nlohmann::ordered_json FileNotLoaded(const std::string& path, int64_t size, const std::string& error);

// The whole document: the files' objects in order, their counts and the exit status.
nlohmann::ordered_json BatchReport(std::vector<nlohmann::ordered_json> files, int status);

// The document as text; texts that are not UTF-8 (names are Windows-1252,
// Linux file names any bytes) have those bytes replaced by U+FFFD.
std::string JsonText(const nlohmann::ordered_json& document);

}  // namespace tessary::cli
