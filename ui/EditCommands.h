#pragma once

#include <QString>
#include <QUndoCommand>

#include "base/Text.h"
#include "ui/WindowText.h"
#include "edit/ModelEdit.h"
#include "model/HodModel.h"

// One edit of the model (edit/ModelEdit.h) as an undo command: redo puts its
// records in place and keeps the edit that puts the old ones back, undo
// applies that. The Edit menu shows the edit's name ("Undo Joint Root:
// offset").
class EditCommand : public QUndoCommand {
public:
    EditCommand(tessary::HodModel& model, tessary::ModelEdit edit)
        : QUndoCommand(FromEditText(edit.name)), model_(model), edit_(std::move(edit)) {}

    void redo() override { edit_ = tessary::ApplyEdit(model_, edit_); }
    void undo() override { edit_ = tessary::ApplyEdit(model_, edit_); }

private:
    tessary::HodModel& model_;
    // The edit the next redo or undo applies: each returns the one that undoes it.
    tessary::ModelEdit edit_;
};
