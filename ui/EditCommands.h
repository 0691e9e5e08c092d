#pragma once

#include <QString>
#include <QUndoCommand>
#include <functional>

#include "model/HodModel.h"

// One edit of the model as an undo command: `apply` makes the change,
// `revert` takes it back, each on the model the command was made for; the
// Edit menu shows the command's text ("Undo Move Joint").
class ModelEdit : public QUndoCommand {
public:
    using Step = std::function<void(tessary::HodModel&)>;
    ModelEdit(tessary::HodModel& model, const QString& text, Step apply, Step revert)
        : QUndoCommand(text), model_(model), apply_(std::move(apply)), revert_(std::move(revert)) {}

    void redo() override { apply_(model_); }
    void undo() override { revert_(model_); }

private:
    tessary::HodModel& model_;
    Step apply_, revert_;
};
