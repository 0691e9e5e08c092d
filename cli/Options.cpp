/*
 * Turns the command line into CliOptions and builds the help text, both driven by one static table
 * whose rows carry the function that checks and stores a value. ParseArguments walks the arguments
 * once, finds the row for each option, works out its value and calls the row's apply; the first
 * error text ends the walk. Rules that tie options together are checked after the walk, so the
 * order in which they were given does not matter to them. The value checkers return an empty
 * string when they took the value, and leave their target as it was when they did not.
 */
#include "cli/Options.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/HodError.h"
#include "base/NumberFormat.h"
#include "base/Text.h"

namespace tessary::cli {

namespace {

constexpr unsigned kMostJobs = 1024;
constexpr size_t kLongestOwner = 32766;  // with its zero byte, the 32,767 a name's count reads

// "LoD to Extract": "all" (every level in the .glb) or a number, checked as the
// load checks it.
std::string LodText(std::string_view value, LoadOptions& into) {
    // A spare LoadOptions takes the text first, so that SetLodText itself decides whether it means
    // every level, and a refused value never reaches `into`.
    LoadOptions probe;
    probe.SetLodText(std::string(value));
    // A text that stands for every level is no number and skips this check. Any other text must
    // pass ParseOptionNumber, whose error text becomes the usage error.
    if (!probe.allLevels) {
        try {
            ParseOptionNumber(value, "LoD to Extract", 0);
        } catch (const HodError& e) {
            return e.what();
        }
    }
    into.SetLodText(std::string(value));
    return {};
}

// --set-owner: a name as the file's names are, in the bytes the file holds
// them in: Windows-1252, no control character, and with its zero byte at
// most the 32,767 bytes a name's count reads.
std::string OwnerText(std::string_view value, std::optional<std::string>& into) {
    // The checks below run on the converted bytes, so the length counts Windows-1252 bytes: an
    // accented letter that takes two bytes in UTF-8 counts once.
    const std::optional<std::string> bytes = Utf8ToCp1252(value);
    if (!bytes) return "the text is not UTF-8, or holds a character that Windows-1252 has no byte for";
    // The cast is needed where char is signed: there the byte 0xE9 is negative and would pass for
    // a control character.
    for (const char c : *bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "the text holds a control character";
    // 32,766 bytes are still taken, since the zero byte makes them 32,767; one more is refused.
    if (bytes->size() > kLongestOwner)
        return "the text is " + std::to_string(bytes->size()) + " characters long; a name holds at most " +
               std::to_string(kLongestOwner);
    // Even an empty string sets the optional, so ParseArguments then asks for --write-hod just as
    // for any other name.
    into = *bytes;
    return {};
}

// --apply-json: the document read and parsed now, so that a file that is
// not JSON stops the run before anything is read.
std::string EditsDocument(std::string_view value, CliOptions& into) {
    const std::filesystem::path path{std::string(value)};
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + std::string(value);
    std::stringstream text;
    // An empty file leaves `text` empty; the parse then throws, and the file is reported as not
    // JSON.
    text << in.rdbuf();
    try {
        // Held through a shared pointer to const, so copies of the options share one parsed
        // document and cannot change it through this pointer.
        into.edits = std::make_shared<const nlohmann::json>(nlohmann::json::parse(text.str()));
    } catch (const nlohmann::json::parse_error& e) {
        return std::string(value) + " is not JSON: " + e.what();
    }
    // Reached only when the parse succeeded. Setting writeHod here makes --apply-json write files
    // without --write-hod, lets --set-owner go with it, and brings in the rule that --output-dir
    // must be given.
    into.editsPath = path;
    into.writeHod = true;
    return {};
}

// The match is exact and minds case, so "PNG" is refused.
std::string TextureFormat(std::string_view value, TextureFileFormat& into) {
    if (value == "dds")
        into = TextureFileFormat::Dds;
    else if (value == "png")
        into = TextureFileFormat::Png;
    else if (value == "both")
        into = TextureFileFormat::Both;
    else
        return "takes dds, png or both, not " + std::string(value);
    return {};
}

// A text the load takes as a number ("Start With"), checked as the load checks it.
std::string NumberText(std::string_view value, std::string_view optionName, std::string& into) {
    // Only whether ParseOptionNumber throws counts here. Its result is dropped, and the text is
    // stored as typed.
    try {
        ParseOptionNumber(value, optionName, 0);
    } catch (const HodError& e) {
        return e.what();
    }
    into = std::string(value);
    return {};
}

// 0 is refused as a typed value although CliOptions uses it for one job per core; that default is
// had by leaving the option out.
std::string JobCount(std::string_view value, unsigned& into) {
    unsigned n = 0;
    // from_chars stops at the first character that is no digit, so the test of r.ptr is what
    // refuses "4x", where n is already 4. It skips no spaces and takes no sign, and a number too
    // large for unsigned comes back in r.ec.
    const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 1 || n > kMostJobs)
        return "\"" + std::string(value) + "\" is not a number of jobs from 1 to " + std::to_string(kMostJobs);
    into = n;
    return {};
}

}  // namespace

// Built on the first call and kept for the life of the program, so pointers to its rows stay
// valid. The help lists the rows in this order. In a switch's row the comma operator sets the flag
// and then yields the empty string that means "taken".
const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {"--extract-objects", nullptr, "write the meshes as OBJ and MTL files (\"Extract Objects\")",
         [](CliOptions& o, std::string_view) { return o.load.extractObjects = true, std::string(); }},
        {"--extract-textures", nullptr, "write the textures as DDS and TGA files (\"Extract Textures\")",
         [](CliOptions& o, std::string_view) { return o.load.extractTextures = true, std::string(); }},
        {"--texture-format", "dds|png|both",
         "the texture files: DDS (TGA for 8888 textures), PNG\ndecoded from the first level, or both (default dds)",
         [](CliOptions& o, std::string_view v) { return TextureFormat(v, o.load.textureFormat); }},
        {"--export-gltf", nullptr,
         "write the whole model as FILE.glb (glTF 2.0: joints,\nmeshes, materials with PNG textures, lights, markers)",
         [](CliOptions& o, std::string_view) { return o.load.extractGltf = true, std::string(); }},
        {"--show-hierarchy", nullptr, "build the joint tree and print it after the log (\"Show Hierarchy\")",
         [](CliOptions& o, std::string_view) { return o.load.showHierarchy = true, std::string(); }},
        {"--reverse-uv", nullptr, "write texture coordinates v as stored, not 1 - v (\"Reverse UV\")",
         [](CliOptions& o, std::string_view) { return o.load.reverseUV = true, std::string(); }},
        {"--lod", "N", "the level of detail to export (\"LoD to Extract\", default 0);\n\"all\": every level in the .glb, level 0 in the OBJ files",
         [](CliOptions& o, std::string_view v) { return LodText(v, o.load); }},
        {"--start-with", "N", "subtracted from texture numbers (\"Start With\", default 0)",
         [](CliOptions& o, std::string_view v) { return NumberText(v, "Start With", o.load.startWithText); }},
        {"--debug-file", nullptr, "write FILE_debug.txt beside the exports (\"Debug to File\")",
         [](CliOptions& o, std::string_view) { return o.load.debugToFile = true, std::string(); }},
        {"--output-dir", "DIR", "where exports go (default: the HOD file's folder); made when missing",
         [](CliOptions& o, std::string_view v) {
             // An empty path already means "beside each HOD file", so "--output-dir=" would
             // otherwise act as if the option had not been given.
             if (v.empty()) return std::string("an empty folder name");
             o.outputDir = std::filesystem::path(std::string(v));
             return std::string();
         }},
        {"--jobs", "N", "load N files at once (default: one per core)",
         [](CliOptions& o, std::string_view v) { return JobCount(v, o.jobs); }},
        {"--write-hod", nullptr,
         "write each file's model as a HOD file of the same name into\nits output folder (needs --output-dir, not "
         "the file's folder)",
         [](CliOptions& o, std::string_view) { return o.writeHod = true, std::string(); }},
        {"--set-owner", "TEXT", "with --write-hod: the owner name of the file written (UTF-8,\nwritten as Windows-1252)",
         [](CliOptions& o, std::string_view v) { return OwnerText(v, o.owner); }},
        {"--to-json", nullptr,
         "print each file's model as one JSON document instead of the log\n(docs/hod-model.schema.json)",
         [](CliOptions& o, std::string_view) { return o.toJson = true, std::string(); }},
        {"--apply-json", "EDITS.json",
         "write each file with the values EDITS.json gives (a document as\n--to-json prints it, or any part of one) "
         "into --output-dir,\nas --write-hod does",
         [](CliOptions& o, std::string_view v) { return EditsDocument(v, o); }},
        {"--import-gltf", "FILE",
         "read the glTF scene FILE.glb (or .gltf with its files) and write\nit as FILE.hod into --output-dir; nothing else is read",
         [](CliOptions& o, std::string_view v) {
             // ParseArguments knows that a scene was given only by this path not being empty, so
             // an empty value has to be refused here.
             if (v.empty()) return std::string("an empty file name");
             o.importGltf = std::filesystem::path(std::string(v));
             return std::string();
         }},
        {"--base", "ORIGINAL.hod",
         "with --import-gltf: the HOD file the scene came from; every\nrecord the scene did not change keeps its bytes",
         [](CliOptions& o, std::string_view v) {
             // The rule that --base needs --import-gltf also tests for an empty path, and an empty
             // value would slip past it.
             if (v.empty()) return std::string("an empty file name");
             o.base = std::filesystem::path(std::string(v));
             return std::string();
         }},
        {"--lists", nullptr,
         "print the texture and mesh lists (and the lights of a\nlight file) after the log",
         [](CliOptions& o, std::string_view) { return o.lists = true, std::string(); }},
        {"--json", nullptr, "print one JSON document about every file instead of the log",
         [](CliOptions& o, std::string_view) { return o.json = true, std::string(); }},
        {"--quiet", nullptr, "print no log, only the summary lines",
         [](CliOptions& o, std::string_view) { return o.quiet = true, std::string(); }},
        {"--help", nullptr, "show this text",
         [](CliOptions& o, std::string_view) { return o.help = true, std::string(); }},
    };
    return table;
}

// Options and inputs may be mixed in any order. An option given twice is applied twice: "--jobs 2
// --jobs 4" leaves jobs at 4. After an error the options hold whatever was taken up to then, so
// look at `error` first.
ParsedArguments ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    CliOptions& o = parsed.options;
    const auto& table = OptionTable();
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--") {
            // Everything after "--" is an input, even a name that starts with a dash; the + 1
            // leaves out the "--" itself.
            o.inputs.insert(o.inputs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // A lone "-" and an empty argument are shorter than 2 characters and count as inputs. The
        // length is tested first, so arg[0] is not read from an empty text.
        if (arg.size() < 2 || arg[0] != '-') {
            o.inputs.emplace_back(arg);
            continue;
        }
        // Rewritten before the lookup, so the table needs no row for the short form.
        if (arg == "-h") arg = "--help";
        // "--name=value" and "--name value" both give a value.
        std::string_view name = arg, inlineValue;
        // Tells an empty value from a missing one: "--lod=" passes an empty text on to the row's
        // check instead of taking the next argument as its value.
        bool hasInline = false;
        // Only the first equals sign splits, so "--output-dir=a=b" gives the value "a=b". An
        // argument with a single dash is not split and matches no row.
        if (const size_t eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
            hasInline = true;
        }
        const OptionSpec* option = nullptr;
        // Whole names only: a shortened "--tex" finds no row.
        for (const OptionSpec& s : table)
            if (name == s.name) option = &s;
        if (!option) {
            parsed.error = "unknown option " + std::string(arg);
            return parsed;
        }
        std::string_view value;
        if (option->valueName) {
            if (hasInline) {
                value = inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, so "--start-with -1" hands
                // over "-1". The ++i keeps the loop from reading it again as an argument of its
                // own.
                value = args[++i];
            } else {
                parsed.error = std::string(option->name) + " needs a value";
                return parsed;
            }
        } else if (hasInline) {
            parsed.error = std::string(option->name) + " takes no value";
            return parsed;
        }
        // `value` is only a view into `args`, so an apply that keeps it has to copy it. Its error
        // text gets the option's name in front, as in: --jobs: "0" is not a number of jobs from 1
        // to 1024.
        if (std::string error = option->apply(o, value); !error.empty()) {
            parsed.error = std::string(option->name) + ": " + error;
            return parsed;
        }
    }
    // The rules between options. This line needs no test of parsed.error, since each error in the
    // loop has already returned; the lines below test it so that the first message found stands.
    // --help lifts only the need for an input, not the other rules.
    if (!o.help && o.importGltf.empty() && o.inputs.empty()) parsed.error = "no HOD file or folder given";
    if (parsed.error.empty() && !o.importGltf.empty() && !o.inputs.empty())
        parsed.error = "--import-gltf reads its scene alone, no HOD file beside it";
    if (parsed.error.empty() && !o.importGltf.empty() && o.outputDir.empty()) parsed.error = "--import-gltf needs --output-dir";
    if (parsed.error.empty() && !o.base.empty() && o.importGltf.empty()) parsed.error = "--base needs --import-gltf";
    if (parsed.error.empty() && o.owner && !o.writeHod) parsed.error = "--set-owner needs --write-hod";
    // writeHod may come from either option; when both were given, the message names --apply-json.
    if (parsed.error.empty() && o.writeHod && o.outputDir.empty())
        parsed.error = o.edits ? "--apply-json needs --output-dir" : "--write-hod needs --output-dir";
    if (parsed.error.empty() && o.toJson && o.json) parsed.error = "--to-json and --json each print a document; give one";
    return parsed;
}

std::string UsageText() {
    std::string text =
        "Usage: tessary-cli [options] FILE.hod|FOLDER ...\n"
        "\n"
        "Loads each HOD file as the window does and prints its log to standard output.\n"
        "A folder stands for every .hod file below it (any case of the extension), in\n"
        "the order of their paths. With several files, the exports of each go to a\n"
        "folder of its own: OUTPUT/<its path below the folder given, less \".hod\">/,\n"
        "where OUTPUT is --output-dir, or else the folder given (for a file: its folder).\n"
        "\n"
        "Options:\n";
    for (const OptionSpec& s : OptionTable()) {
        std::string head = "  " + std::string(s.name);
        if (s.valueName) head += " " + std::string(s.valueName);
        std::string_view help = s.help;
        bool first = true;
        // `first` lets the loop run once even for an empty help text, so that such an option would
        // still show its name.
        while (!help.empty() || first) {
            const size_t nl = help.find('\n');
            const std::string_view line = help.substr(0, nl);
            std::string lead = first ? head : std::string();
            // Help texts start at column 22, or one space after a longer head. "  --lod N" is 9
            // characters and is padded to 22; "  --texture-format dds|png|both" is 31 and becomes
            // 32. Further lines have an empty lead and get 22 spaces.
            lead.resize(std::max<size_t>(lead.size() + 1, 22), ' ');
            text += lead + std::string(line) + "\n";
            first = false;
            // npos + 1 wraps round to 0, so without this test the last line would be printed again
            // without end.
            help = nl == std::string_view::npos ? std::string_view() : help.substr(nl + 1);
        }
    }
    text +=
        "\n"
        "After each file a summary line goes to standard error, in the order of the\n"
        "files whatever --jobs is:\n"
        "  FILE: walked N of M bytes, EOF        (or the error instead of EOF)\n"
        "With several files a last line counts them. On a terminal a progress line\n"
        "shows how many files are done. With --write-hod a line says where each HOD\n"
        "file was written, and what of it was left out.\n"
        "\n"
        "Exit status: 0 when every file was read to its last byte, 3 when a file was\n"
        "read with bytes left over after its last chunk, 1 when a file could not be\n"
        "read completely (not a HOD file, cut short, a chunk its reader could not\n"
        "read) or its HOD file not written whole, 2 for a usage error.\n";
    return text;
}

unsigned CoreCount() {
    // The standard library may answer 0 when it cannot tell the number of cores.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace tessary::cli
