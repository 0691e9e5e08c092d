#pragma once

#include <QString>

#include "ui/LoadMessages.h"

namespace Ui {
class frmHOD;
}

// The message strip above the tabs: one plain sentence, and the technical
// report under it when it says more. A note is blue, a warning yellow, an
// error red.
void ShowMessage(Ui::frmHOD& ui, tessary::LoadMessage::Kind kind, const QString& sentence, const QString& report);
void HideMessage(Ui::frmHOD& ui);
