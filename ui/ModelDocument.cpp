#include "ui/ModelDocument.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/HodError.h"
#include "base/OutputFile.h"
#include "writer/SaveHOD.h"

ModelDocument::ModelDocument(QObject* parent) : QObject(parent) {
    connect(&stack_, &QUndoStack::indexChanged, this, [this] { emit modelChanged(); });
}

// The stack says nothing more as it goes: its commands are undone by no one.
ModelDocument::~ModelDocument() { stack_.disconnect(); }

void ModelDocument::Reset(std::shared_ptr<tessary::HodModel> model) {
    // Cleared first: the commands hold values of the model they were made on.
    // Nothing is undone by clearing, so the views have nothing to follow.
    {
        const QSignalBlocker quiet(this);
        stack_.clear();
    }
    model_ = std::move(model);
}

ModelDocument::Saved ModelDocument::Save(const std::filesystem::path& target) {
    if (!model_) throw tessary::HodError("no model is open", -1);
    Saved saved;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(target, error);
    const std::filesystem::path key = error ? target : absolute.lexically_normal();
    if (!backedUp_.count(key) && std::filesystem::is_regular_file(target, error)) {
        std::ifstream in(target, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            throw tessary::HodError("cannot read " + target.filename().string() + " to keep it as .bak", -1);
        std::filesystem::path backup = target;
        backup += ".bak";
        tessary::OutputFile out(backup);
        out.Write(bytes);
        out.Commit();
        saved.backedUp = true;
    }
    const tessary::SavedHod written = tessary::SaveHOD(*model_, target);
    backedUp_.insert(key);
    saved.path = written.path;
    for (const std::string& note : written.notes) saved.notes += (saved.notes.empty() ? "" : "; ") + note;
    stack_.setClean();
    return saved;
}
