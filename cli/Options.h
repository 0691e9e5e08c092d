#pragma once

// The command line's options: one table, from which the parser and the help
// text both come. A new option is one row of the table in Options.cpp.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/LoadInterfaces.h"

namespace tessary::cli {

struct CliOptions {
    LoadOptions load;
    std::filesystem::path outputDir;  // empty: beside each HOD file
    bool lists = false;
    bool quiet = false;
    bool json = false;
    bool help = false;
    unsigned jobs = 0;  // files loaded at once; 0: one per core
    bool writeHod = false;             // each file's model as a HOD file in its output folder
    std::optional<std::string> owner;  // with writeHod: the owner name written
    bool toJson = false;               // print each file's model as a JSON document instead of the log
    // --apply-json: the edits' file and its document, read when the option is
    // parsed; each file's model takes its values before it is written (writeHod).
    std::filesystem::path editsPath;
    std::shared_ptr<const nlohmann::json> edits;
    std::vector<std::string> inputs;  // files and folders, as given
    std::filesystem::path importGltf;  // a glTF scene to write as a HOD file; empty: none
    std::filesystem::path base;        // with importGltf: the HOD file the scene came from
};

// One row of the option table. `apply` gets the value (empty for a switch)
// and returns an error text, or an empty string when the value is taken.
struct OptionSpec {
    const char* name;       // "--lod"
    const char* valueName;  // "N", or nullptr for a switch
    const char* help;       // its lines in the help text; "\n" starts a new one
    std::function<std::string(CliOptions&, std::string_view value)> apply;
};

const std::vector<OptionSpec>& OptionTable();

struct ParsedArguments {
    CliOptions options;
    std::string error;  // a usage error; empty when the arguments are fine
};

// Parses the arguments after the program's name. Values are checked here,
// before any file is read: a number option whose value is not a number is a
// usage error.
ParsedArguments ParseArguments(const std::vector<std::string>& args);

// The help text, with the options of the table.
std::string UsageText();

// The number of cores, at least 1.
unsigned CoreCount();

}  // namespace tessary::cli
