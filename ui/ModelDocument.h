#pragma once

#include <QObject>
#include <QUndoStack>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "model/HodModel.h"

// The open model as the window edits it: every change goes through an undo
// command on its stack, and the model is saved from here, through the HOD
// writer, never from the widgets. The stack's clean state is the saved one.
class ModelDocument : public QObject {
    Q_OBJECT

public:
    explicit ModelDocument(QObject* parent = nullptr);
    ~ModelDocument() override;

    QUndoStack& Stack() { return stack_; }
    // The model a load has just read: no edits to undo, nothing unsaved.
    void Reset(std::shared_ptr<tessary::HodModel> model);
    const std::shared_ptr<tessary::HodModel>& Model() const { return model_; }
    bool Modified() const { return !stack_.isClean(); }
    // A model that no file holds yet (one imported): unsaved until it is saved.
    void MarkUnsaved() { stack_.resetClean(); }

    // Applies `command` to the model and keeps it for undo.
    void Push(QUndoCommand* command) { stack_.push(command); }

    // Writes the model as the HOD file `target`: a new file beside it, read
    // back whole, then renamed over it (SaveHOD). The first time in this
    // session that a file is written over, the file as it stood is kept
    // first as TARGET.bak. What was saved, or throws HodError saying why
    // nothing was (the target is then as it was).
    struct Saved {
        std::filesystem::path path;
        bool backedUp = false;   // TARGET.bak written now
        std::string notes;       // what the writer left out, if anything
    };
    Saved Save(const std::filesystem::path& target);

signals:
    // After every edit, undo and redo: the views show the model again.
    void modelChanged();

private:
    QUndoStack stack_;
    std::shared_ptr<tessary::HodModel> model_;
    // The files written over in this session, whose .bak is kept already.
    std::set<std::filesystem::path> backedUp_;
};
