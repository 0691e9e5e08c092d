#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "edit/ModelEdit.h"

namespace tessary {

// The model as one JSON document (docs/hod-model.schema.json), and a
// document's values made edits of the model.
//
// Every record of the model is in it, under the names the log and the
// details table give its fields; bulk data (vertices, triangles, texture
// levels, chunks no reader knows) stands as its size and a hash. Texts are
// UTF-8 (the file holds Windows-1252). A float is a JSON number, or, when it
// is no number (NaN, an infinity), its bits as "0x7FC00000"; so is a double
// (16 hex digits).

// The document of `model`; `file` names the file in it ("file"), when given.
nlohmann::ordered_json ModelToJson(const HodModel& model, const std::string& file = std::string());

// A value of a document that cannot be taken: where (a JSON Pointer,
// "/navLights/0/colour") and why, in one sentence. what() gives both.
class JsonEditError : public EditError {
public:
    JsonEditError(std::string path, const std::string& why)
        : EditError((path.empty() ? std::string("/") : path) + ": " + why), path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The edit that gives the model the values `document` holds: any part of
// a document as ModelToJson writes it. A field that is there replaces the
// model's; a record is found by its "index" (and "chunk") when it has one,
// else by its "name". A field no edit can change (a count, a hash, a
// chunk's place) must hold the model's value. Throws JsonEditError for the
// first value that cannot be taken (a wrong type, a name the document does
// not know, a value out of its range, a record the model does not hold);
// the model is not changed. A document of the model's own values gives an
// empty edit. A texture's "image" names an image file (PNG, TGA, DDS) whose
// pixels replace it (ReplaceTexture), relative to `folder` (the document's).
ModelEdit EditFromJson(const HodModel& model, const nlohmann::json& document,
                       const std::filesystem::path& folder = std::filesystem::path());

}  // namespace tessary
