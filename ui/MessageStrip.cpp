/*
 * Fills the message strip, colours it by the message's kind, and shows or hides it.
 */
#include "ui/MessageStrip.h"

#include "ui_frmHOD.h"

void ShowMessage(Ui::frmHOD& ui, tessary::LoadMessage::Kind kind, const QString& sentence, const QString& report) {
    static const QColor kColours[] = {QColor(), QColor(0xe8, 0xf1, 0xfb), QColor(0xff, 0xf5, 0xd1),
                                      QColor(0xfd, 0xe4, 0xe2)};
    // Taken from the window each time, so a kind outside 1 to 3 gets the window's own colour, not
    // that of the last message.
    QPalette colours = ui.msgStrip->window()->palette();
    const int k = int(kind);
    if (k >= 1 && k <= 3) colours.setColor(QPalette::Window, kColours[k]);
    ui.msgStrip->setPalette(colours);
    ui.lblMessage->setText(sentence);
    ui.lblMessageReport->setText(report);
    ui.lblMessageReport->setVisible(!report.isEmpty() && report != sentence);
    ui.msgStrip->show();
}

void HideMessage(Ui::frmHOD& ui) { ui.msgStrip->hide(); }
