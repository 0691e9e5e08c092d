// tessary: the main window.
//
//   tessary [FILE.hod]                        the window, with FILE.hod open (a double
//                                             click on a .hod file starts it so)
//   tessary --screenshot OUT.png [options] FILE.hod
//                                             opens FILE.hod in the window, saves a picture
//                                             of the window as OUT.png and ends
//   tessary --help | --version                without a display

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <cstring>

#include "base/Version.h"
#include "ui/TabControl.h"
#include "ui/frmHOD.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

constexpr const char* kUsage =
    "Usage: tessary [FILE.hod]\n"
    "       tessary --screenshot OUT.png [--show-hierarchy] [--page preview|textures|debug]\n"
    "               [--size WIDTHxHEIGHT] [--texture ROW] [--node NAME] [--show OVERLAYS]\n"
    "               [--find TEXT] [--edit FIELD=TEXT] FILE.hod\n"
    "       tessary --help | --version\n"
    "\n"
    "Opens the window, with FILE.hod when one is given. With --screenshot the window opens\n"
    "FILE.hod as File > Open does, shows what the options ask for (the hierarchy, a page, a\n"
    "window size, texture row ROW counted from 1, the tree node called NAME, the Preview\n"
    "page's overlays (joints, navlights, dockpaths, markers, collision, glow or all, joined\n"
    "by commas), a search of the log, TEXT typed into the value of the node's detail FIELD,\n"
    "or ROW/FIELD for the FIELD under the detail ROW), saves a picture of itself as OUT.png\n"
    "and ends.\n";

int Usage(const char* message) {
    std::fprintf(stderr, "tessary: %s\n%s", message, kUsage);
    return 2;
}

// The overlays --show turns on, by the names it takes.
constexpr std::pair<const char*, const char*> kOverlays[] = {
    {"joints", "actOverlayJoints"},     {"navlights", "actOverlayNavLights"}, {"dockpaths", "actOverlayDockPaths"},
    {"markers", "actOverlayMarkers"},   {"collision", "actOverlayCollision"}, {"glow", "actOverlayGlow"},
};

QString OverlayAction(const QString& name) {
    for (const auto& [word, action] : kOverlays)
        if (name == word) return action;
    return {};
}

struct ScreenshotRequest {
    QString output;
    QString hodFile;
    bool showHierarchy = false;
    int page = 2;
    QSize size;
    int textureRow = 0;
    QString node;
    QString find;
    QStringList overlays;
    QString editField, editText;
};

// Opens the editor of the value of the chosen node's detail `field` and types
// `text` into it, as the user would.
void TypeIntoDetail(frmHOD& window, const QString& field, const QString& text) {
    // "Point 2/Values": the row Values under the row Point 2.
    const qsizetype slash = field.lastIndexOf('/');
    const QString under = slash < 0 ? QString() : field.left(slash);
    const QString name = slash < 0 ? field : field.mid(slash + 1);
    auto* table = window.findChild<QTreeWidget*>("tblDetails");
    for (QTreeWidgetItemIterator it(table); *it; ++it)
        if ((*it)->text(0) == name && (under.isEmpty() || ((*it)->parent() && (*it)->parent()->text(0) == under))) {
            table->setCurrentItem(*it, 1);
            table->scrollToItem(*it);
            table->editItem(*it, 1);
            if (auto* line = table->findChild<QLineEdit*>("txtDetailValue")) {
                line->setText(text);
                line->setFocus();
            }
            return;
        }
    std::fprintf(stderr, "tessary: no detail %s\n", field.toLocal8Bit().constData());
}

// A window program on Windows has no console of its own: what it prints
// (--help, --version, a usage error, a screenshot's status line) goes where
// its output was sent, or else to the console of the prompt that started it.
void UseStartingConsole() {
#ifdef _WIN32
    const bool outSent = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN;
    const bool errSent = GetFileType(GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_UNKNOWN;
    if ((outSent && errSent) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!outSent) std::freopen("CONOUT$", "w", stdout);
    if (!errSent) std::freopen("CONOUT$", "w", stderr);
#endif
}

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Loads the file as File > Open does, lets the window paint, and saves it.
int TakeScreenshot(frmHOD& window, const ScreenshotRequest& request) {
    window.findChild<QCheckBox*>("chkShowHierarchy")->setChecked(request.showHierarchy);
    if (request.size.isValid()) window.resize(request.size);
    window.show();
    QApplication::processEvents();
    // Shown for the first time on Windows, the window can come out smaller than
    // asked (15 pixels less high under wine): the size is asked for once more.
    if (request.size.isValid() && window.size() != request.size) {
        window.resize(request.size);
        QApplication::processEvents();
    }
    window.OpenFile(request.hodFile);
    window.WaitForLoad();
    auto* tabs = window.findChild<TabControl*>("tabPages");
    if (tabs) tabs->setCurrentIndex(request.page);
    if (request.textureRow > 0) {
        auto* list = window.findChild<QTreeWidget*>("lstTextures");
        if (QTreeWidgetItem* row = list->topLevelItem(request.textureRow - 1)) list->setCurrentItem(row);
    }
    if (!request.node.isEmpty() && !window.SelectTreeNode(request.node))
        std::fprintf(stderr, "tessary: no tree node %s\n", request.node.toLocal8Bit().constData());
    for (const QString& overlay : request.overlays)
        if (auto* action = window.findChild<QAction*>(OverlayAction(overlay))) action->setChecked(true);
    if (!request.find.isEmpty()) {
        if (tabs) tabs->setCurrentIndex(2);
        window.findChild<QAction*>("mnuEditFind")->trigger();
        window.findChild<QLineEdit*>("txtFind")->setText(request.find);
        window.findChild<QAction*>("mnuEditFindNext")->trigger();
    }
    if (!request.editField.isEmpty()) {
        Settle();
        TypeIntoDetail(window, request.editField, request.editText);
    }
    Settle();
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
    UseStartingConsole();
    // Answered before the window's platform starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", tessary::kProgramName, tessary::kVersionText);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(tessary::kProgramName);
    QApplication::setApplicationName(tessary::kProgramName);
    QApplication::setApplicationVersion(tessary::kVersionText);

    const QStringList args = QApplication::arguments().mid(1);
    ScreenshotRequest shot;
    bool screenshot = false, shotOption = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--screenshot" && hasValue) {
            screenshot = true;
            shot.output = args[++i];
        } else if (arg == "--show-hierarchy") {
            shot.showHierarchy = shotOption = true;
        } else if (arg == "--page" && hasValue) {
            const QStringList pages = {"preview", "textures", "debug"};
            shot.page = static_cast<int>(pages.indexOf(args[++i]));
            if (shot.page < 0) return Usage("--page takes preview, textures or debug");
            shotOption = true;
        } else if (arg == "--size" && hasValue) {
            const QStringList sides = args[++i].split('x');
            if (sides.size() != 2 || sides[0].toInt() <= 0 || sides[1].toInt() <= 0)
                return Usage("--size takes WIDTHxHEIGHT");
            shot.size = QSize(sides[0].toInt(), sides[1].toInt());
            shotOption = true;
        } else if (arg == "--texture" && hasValue) {
            shot.textureRow = args[++i].toInt();
            if (shot.textureRow <= 0) return Usage("--texture takes a row number from 1");
            shotOption = true;
        } else if (arg == "--node" && hasValue) {
            shot.node = args[++i];
            shotOption = true;
        } else if (arg == "--show" && hasValue) {
            shot.overlays = args[++i].split(',', Qt::SkipEmptyParts);
            if (shot.overlays.size() == 1 && shot.overlays[0] == "all") {
                shot.overlays.clear();
                for (const auto& [word, action] : kOverlays) shot.overlays << word;
            }
            for (const QString& o : shot.overlays)
                if (OverlayAction(o).isEmpty())
                    return Usage("--show takes joints, navlights, dockpaths, markers, collision, glow or all, joined by commas");
            shotOption = true;
        } else if (arg == "--edit" && hasValue) {
            const QString edit = args[++i];
            const qsizetype equals = edit.indexOf('=');
            if (equals <= 0) return Usage("--edit takes FIELD=TEXT");
            shot.editField = edit.left(equals);
            shot.editText = edit.mid(equals + 1);
            shotOption = true;
        } else if (arg == "--find" && hasValue) {
            shot.find = args[++i];
            shotOption = true;
        } else if (!arg.startsWith('-') && shot.hodFile.isEmpty()) {
            shot.hodFile = arg;
        } else {
            return Usage(("unknown argument " + arg).toLocal8Bit().constData());
        }
    }
    if (!screenshot && shotOption)
        return Usage("--show-hierarchy, --page, --size, --texture, --node, --show, --find and --edit go with --screenshot");
    if (screenshot && shot.hodFile.isEmpty()) return Usage("--screenshot needs a HOD file");

    // A picture shows the window as it starts, whatever the settings kept,
    // and taking it changes none of them: its settings live in a folder of
    // their own while it runs.
    QTemporaryDir screenshotSettings;
    if (screenshot) {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, screenshotSettings.path());
    }
    frmHOD window;
    if (!window.Started()) return 1;
    if (screenshot) return TakeScreenshot(window, shot);
    window.show();
    if (!shot.hodFile.isEmpty()) window.OpenFile(shot.hodFile);
    return QApplication::exec();
}
