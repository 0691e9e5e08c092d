#include "ui/WindowLayout.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <algorithm>
#include <memory>

#include "ui/TabControl.h"
#include "ui_frmHOD.h"

namespace {

// The window's original size: the client area below the menu bar, and the
// tab control's height in it.
constexpr int kClientWidth = 818;
constexpr int kClientHeight = 665;
constexpr int kTabsHeight = 617;
constexpr int kListHeight = 97;

// The window's style, with the branch lines and +/- buttons of the classic
// Windows style in the tree.
class TreeLinesStyle : public QProxyStyle {
public:
    TreeLinesStyle() : lines_(QStyleFactory::create("Windows")) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch && lines_)
            lines_->drawPrimitive(element, option, painter, widget);
        else
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    std::unique_ptr<QStyle> lines_;
};

}  // namespace

void SetUpWindowLayout(QMainWindow& window, Ui::frmHOD& ui) {
    // Frames with their caption set into the top line; check boxes whose
    // captions fit the widths of the layout; the message strip above the tabs.
    window.setStyleSheet(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0px 2px; background-color: palette(window); }"
        "QCheckBox { spacing: 3px; }"
        "QSplitter::handle { background: transparent; }");

    // The client area below the menu bar is the layout's 818 x 665, and no smaller.
    window.resize(kClientWidth, kClientHeight + window.menuBar()->sizeHint().height());
    window.setMinimumSize(window.size());

    ui.tabPages->AddPage(ui.pagePreview, "Preview");
    ui.tabPages->AddPage(ui.pageTextures, "Textures");
    ui.tabPages->AddPage(ui.pageDebug, "Debug");
    ui.tabPages->setCurrentIndex(2);

    // The tree is drawn with dotted lines and +/- buttons from the root.
    auto* lines = new TreeLinesStyle();
    lines->setParent(ui.tvwHOD);
    ui.tvwHOD->setStyle(lines);
    // The style change inside the splitter drops the font the tree inherits.
    ui.tvwHOD->setFont(window.font());
    // 1/18 inch is narrower than the expand button; the indentation is held
    // at the width the button needs, as system tree views do.
    ui.tvwHOD->setIndentation(19);

    // The tree stands at (8, 16) in its frame, as in the original layout; the
    // frame's own margins (its caption) are taken off the layout's.
    ui.frHierarchy->ensurePolished();
    const QMargins frame = ui.frHierarchy->contentsMargins();
    ui.layHierarchy->setContentsMargins(8 - frame.left(), 16 - frame.top(), 8 - frame.right(), 8 - frame.bottom());
    // The extra width goes to the tabs; the tree's side can be widened by hand.
    ui.splMain->setStretchFactor(0, 0);
    ui.splMain->setStretchFactor(1, 1);
    ui.splHierarchy->setStretchFactor(0, 3);
    ui.splHierarchy->setStretchFactor(1, 2);
    ui.tblDetails->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui.tblDetails->header()->setStretchLastSection(true);

    // The message strip and the note on the texture picture: filled and
    // framed by their palettes (a style sheet of their own would drop the
    // window's font in them).
    QFont bold = window.font();
    bold.setBold(true);
    ui.lblMessage->setFont(bold);
    ui.msgStrip->setAutoFillBackground(true);
    QPalette quiet = ui.lblMessageReport->palette();
    quiet.setColor(QPalette::WindowText, window.palette().color(QPalette::Dark).darker(160));
    ui.lblMessageReport->setPalette(quiet);
    ui.lblTextureNote->setAutoFillBackground(true);
    ui.lblTextureNote->setBackgroundRole(QPalette::Base);
    ui.lblTextureNote->setFrameShape(QFrame::Box);
    ui.lblTextureNote->setMargin(6);
}

void GrowLists(Ui::frmHOD& ui) {
    const int height = kListHeight + std::max(0, ui.tabPages->height() - kTabsHeight) / 4;
    ui.lstMeshes->setFixedHeight(height);
    ui.lstTextures->setFixedHeight(height);
}

void PlaceTextureNote(Ui::frmHOD& ui) {
    QLabel* note = ui.lblTextureNote;
    const QRect area = ui.picTexture->rect().adjusted(12, 12, -12, -12);
    note->setMaximumWidth(area.width());
    note->adjustSize();
    QRect place(QPoint(0, 0), note->sizeHint().boundedTo(area.size()));
    place.moveCenter(area.center());
    note->setGeometry(place);
    note->raise();
}
