// tessary: the main window.
//
//   tessary [FILE.hod]                        the window, with FILE.hod open (a double
//                                             click on a .hod file starts it so)
//   tessary --screenshot OUT.png [--show-hierarchy] [--page preview|textures|debug] FILE.hod
//                                             opens FILE.hod in the window, saves a picture
//                                             of the window as OUT.png and ends

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "ui/TabControl.h"
#include "ui/frmHOD.h"

namespace {

constexpr const char* kUsage =
    "Usage: tessary [FILE.hod]\n"
    "       tessary --screenshot OUT.png [--show-hierarchy] [--page preview|textures|debug] FILE.hod\n";

int Usage(const char* message) {
    std::fprintf(stderr, "tessary: %s\n%s", message, kUsage);
    return 2;
}

struct ScreenshotRequest {
    QString output;
    QString hodFile;
    bool showHierarchy = false;
    int page = 2;
};

// Loads the file as File > Open does, lets the window paint, and saves it.
int TakeScreenshot(frmHOD& window, const ScreenshotRequest& request) {
    if (request.showHierarchy) window.findChild<QCheckBox*>("chkShowHierarchy")->setChecked(true);
    window.show();
    QApplication::processEvents();
    window.OpenFile(request.hodFile);
    if (auto* tabs = window.findChild<TabControl*>("SSTab1")) tabs->setCurrentIndex(request.page);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QPixmap picture = window.grab();
    std::fprintf(stderr, "%s\n", window.StatusText().toLocal8Bit().constData());
    if (!picture.save(request.output, "PNG")) {
        std::fprintf(stderr, "tessary: cannot write %s\n", request.output.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    const QStringList args = QApplication::arguments().mid(1);
    ScreenshotRequest shot;
    bool screenshot = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--screenshot" && i + 1 < args.size()) {
            screenshot = true;
            shot.output = args[++i];
        } else if (arg == "--show-hierarchy") {
            shot.showHierarchy = true;
        } else if (arg == "--page" && i + 1 < args.size()) {
            const QString page = args[++i];
            const QStringList pages = {"preview", "textures", "debug"};
            shot.page = static_cast<int>(pages.indexOf(page));
            if (shot.page < 0) return Usage("--page takes preview, textures or debug");
        } else if (!arg.startsWith('-') && shot.hodFile.isEmpty()) {
            shot.hodFile = arg;
        } else {
            return Usage(("unknown argument " + arg).toLocal8Bit().constData());
        }
    }
    if (!screenshot && (shot.showHierarchy || shot.page != 2))
        return Usage("--show-hierarchy and --page go with --screenshot");
    if (screenshot && shot.hodFile.isEmpty()) return Usage("--screenshot needs a HOD file");

    frmHOD window;
    if (!window.Started()) return 1;
    if (screenshot) return TakeScreenshot(window, shot);
    window.show();
    if (!shot.hodFile.isEmpty()) window.OpenFile(shot.hodFile);
    return QApplication::exec();
}
