/*
 * Builds the JSON that describes a run: one object for each file, then a document that wraps them
 * with totals. A load that returned an outcome goes through FileReport, which draws on the token,
 * error and count helpers; one that threw goes through FileNotLoaded. BatchReport reads the
 * "status" of those objects back to count results, and JsonText turns the document into text. Keys
 * keep the order they are written in here.
 */
#include "cli/JsonReport.h"

#include <map>

#include "base/Version.h"
#include "cli/Inputs.h"
#include "model/Geometry.h"

namespace tessary::cli {

using json = nlohmann::ordered_json;

namespace {

// Gives JSON null when the load completed or left no error text. A negative offset means none is
// known, so 0 is still reported as a real position.
json ErrorObject(const LoadOutcome& o) {
    if (o.completed || o.error.empty()) return nullptr;
    json e = {{"text", o.error}};
    e["reader"] = o.errorReader.empty() ? json(nullptr) : json(o.errorReader);
    e["offset"] = o.errorOffset >= 0 ? json(o.errorOffset) : json(nullptr);
    return e;
}

}  // namespace

const char* KindToken(HodKind kind) {
    switch (kind) {
        case HodKind::Ship: return "ship";
        case HodKind::Background: return "background";
        case HodKind::Lights: return "lights";
        default: return "unknown";
    }
}

const char* EndToken(LoadEnd end) {
    switch (end) {
        case LoadEnd::EndOfFile: return "eof";
        case LoadEnd::LeftOver: return "left-over";
        case LoadEnd::CutShort: return "cut-short";
        case LoadEnd::Failed: return "failed";
        case LoadEnd::NotHod: return "not-hod";
        case LoadEnd::NotOpened: return "not-opened";
        case LoadEnd::Cancelled: return "cancelled";
        default: return "not-started";
    }
}

// Nav lights and dock paths are summed over their records, while "lights" counts the model's own
// list. Texture types DXT1, DXT5, DXT1 give "textureFormats" {"DXT1": 2, "DXT5": 1}, sorted by
// name because of the map.
json ModelCounts(const HodModel& model) {
    std::map<std::string, int> formats;
    for (const LMIPRecord& t : model.textures.LMIP) ++formats[t.sType];
    size_t navLights = 0, dockPaths = 0;
    for (const NavlRecord& n : model.structure.NAVL) navLights += n.lights.size();
    for (const DockRecord& d : model.structure.DOCK) dockPaths += d.paths.size();
    const MeshTables& m = model.meshes;
    return {
        {"meshes", m.MULT.size() + m.GOBG.size() + m.VARY.size() + model.backgroundMeshes.size()},
        {"levels", LevelsOfDetail(model).size()},
        {"textures", model.textures.LMIP.size()},
        {"textureFormats", formats},
        {"joints", model.structure.DTRM.HIER.size()},
        {"navLights", navLights},
        {"lights", model.lights.size()},
        {"dockPaths", dockPaths},
        {"markers", model.structure.MRKR.size()},
    };
}

json FileReport(const std::string& path, const LoadOutcome& o) {
    // Starts as an array so that a load which wrote nothing reports [] and not null.
    json written = json::array();
    for (const auto& p : o.written) written.push_back(PathText(p));
    // Without an opened file, "counts" and "owner" are null, which readers can tell from a model
    // whose counts are 0.
    const bool read = o.started && o.end != LoadEnd::NotOpened;
    return {
        {"path", path},
        {"kind", KindToken(o.model ? o.model->kind : HodKind::Unknown)},
        {"outcome", EndToken(o.end)},
        {"status", o.started ? o.ExitStatus() : 1},
        {"summary", o.started ? o.Summary() : o.error},
        {"error", ErrorObject(o)},
        {"failedChunks", o.failedChunks},
        {"walked", o.walked},
        {"size", o.fileSize},
        {"bytesLeft", o.bytesLeft},
        {"counts", read && o.model ? ModelCounts(*o.model) : json(nullptr)},
        {"owner", read && o.model && o.model->structure.hasINFO ? json(o.model->structure.INFO.sName) : json(nullptr)},
        {"written", written},
    };
}

// Holds the same keys in the same order as FileReport, so a reader needs no special case; a key
// added to one belongs in the other.
json FileNotLoaded(const std::string& path, int64_t size, const std::string& error) {
    return {
        {"path", path},
        {"kind", KindToken(HodKind::Unknown)},
        {"outcome", EndToken(LoadEnd::NotStarted)},
        {"status", 1},
        {"summary", error},
        {"error", {{"text", error}, {"reader", nullptr}, {"offset", nullptr}}},
        {"failedChunks", 0},
        {"walked", 0},
        {"size", size},
        {"bytesLeft", 0},
        {"counts", nullptr},
        {"owner", nullptr},
        {"written", json::array()},
    };
}

// Totals come from the files' own statuses: 0, 3, 1, 0 gives eof 2, leftOver 1, failed 1. The
// overall status is the caller's.
json BatchReport(std::vector<json> files, int status) {
    int eof = 0, leftOver = 0, failed = 0;
    for (const json& f : files) {
        const int s = f.at("status").get<int>();
        (s == 0 ? eof : s == 3 ? leftOver : failed)++;
    }
    // Taken before the list is moved into the document below, after which its size could not be
    // relied on.
    const size_t count = files.size();
    return {
        {"program", "tessary-cli"},
        {"version", kVersionText},
        {"files", std::move(files)},
        {"totals", {{"files", count}, {"eof", eof}, {"leftOver", leftOver}, {"failed", failed}}},
        {"status", status},
    };
}

std::string JsonText(const json& document) {
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace tessary::cli
