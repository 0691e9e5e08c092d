/*
 * Builds the About dialog in its constructor: font, fixed size, a logo painted at run time, the
 * texts and the button connections. After that only StartSysInfo does any work, going through
 * systemInfoTools at each click until one program starts. The logo needs no image file, as Logo
 * draws it from triangles on a grid of three by three cells.
 */
#include "ui/frmAbout.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>

#include "base/Version.h"
#include "ui/WindowFont.h"
#include "ui_frmAbout.h"

namespace {

// The program's logo: a patch of tessellated triangles.
QPixmap Logo(int size) {
    // The pixmap starts out uninitialized, so it is filled before anything is painted on it.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor shades[] = {QColor(32, 74, 135), QColor(52, 101, 164), QColor(114, 159, 207), QColor(196, 160, 0)};
    const double h = size / 3.0;
    const double w = size / 3.0;
    int shade = 0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double x = col * w, y = row * h;
            QPainterPath up, down;
            up.moveTo(x, y + h);
            up.lineTo(x + w / 2, y);
            up.lineTo(x + w, y + h);
            up.closeSubpath();
            down.moveTo(x + w / 2, y);
            down.lineTo(x + w * 1.5, y);
            down.lineTo(x + w, y + h);
            down.closeSubpath();
            // Three steps per row bring the count back to the same shade, so the upright triangles
            // of a column match: shades 0, 1 and 2 from left to right.
            p.fillPath(up, shades[shade++ % 3]);
            // An inverted triangle reaches half a cell to the right, so the last column has none;
            // it would run past the edge. Its shade differs from both upright neighbours: between
            // 0 and 1 it gets 2, between 1 and 2 it gets 0. One in the middle row takes the fourth
            // colour instead.
            if (col < 2) p.fillPath(down, row == 1 && col == 0 ? shades[3] : shades[(shade + 1) % 3]);
        }
    }
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the border is
    // neither cut off nor smeared over two.
    p.drawRect(QRectF(0.5, 0.5, size - 1, size - 1));
    return pixmap;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmAbout>()) {
    setFont(WindowFont(font()));
    ui->setupUi(this);
    // This replaces the whole set of flags, so the title bar has a close button but none to
    // minimize or maximize, in keeping with the fixed size.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(513, 242);

    ui->picIcon->setPixmap(Logo(52));

    QFont title = font();
    title.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Liberation Sans", "DejaVu Sans"});
    // Setting a point size overrides the pixel size that WindowFont gave the dialog's font.
    title.setPointSizeF(13.5);
    title.setBold(true);
    ui->Text1->setFont(title);
    QPalette face = ui->Text1->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    ui->Text1->setPalette(face);

    ui->lblVersion->setText(QString("Version %1.%2.%3")
                                .arg(tessary::kVersionMajor)
                                .arg(tessary::kVersionMinor)
                                .arg(tessary::kVersionRevision));
    ui->lblDescription->setText(
        "Tool to load and extract the the mesh and textures contained within a HW2 .HOD file.\n"
        "Works with all ship and subsystem .HOD files apart from neu_soundtest. "
        "Does not yet work with background .HOD and some FX .HOD files (but will do soon).");
    ui->lblDisclaimer->setText(
        "Written by the Tessary developers for Homeworld2 modders. Homeworld2 and its "
        "files belong to their owners, who have not made or endorsed this program.");

    // OK is both the default button (Enter) and the cancel button (Esc, which
    // a dialog maps to reject()); either way the box closes.
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
    ui->cmdOK->setFocus();
}

frmAbout::~frmAbout() = default;

void frmAbout::StartSysInfo() {
    for (const QString& tool : systemInfoTools) {
        // An absolute path is taken as it stands; a bare name that is not found gives an empty
        // path and is skipped below.
        const QString path = QFileInfo(tool).isAbsolute() ? tool : QStandardPaths::findExecutable(tool);
        if (path.isEmpty() || !QFileInfo(path).isExecutable()) continue;
        // A detached program keeps running after this one ends. If the start fails, the loop goes
        // on to the next name.
        if (QProcess::startDetached(path, {})) return;
    }
    QMessageBox box(QMessageBox::NoIcon, tessary::kProgramName, "System Information Is Unavailable At This Time",
                    QMessageBox::Ok, this);
    box.exec();
}
