// Times opening a HOD file in the window with every option on, from the
// click to the window painted with its whole log, lists and tree, and how
// long the window's events waited at most while the load ran (a timer of
// 2 ms counts them).
//
//   tessary_ui_bench [FILE.hod] [RUNS]     (default: the largest sample, 5 runs)
//
// The file is copied to a temporary folder first, so the exports have a
// folder to go to.

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/gui/GuiSupport.h"
#include "ui/frmHOD.h"

namespace {

int CountNodes(const QTreeWidget* tree) {
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString source = args.size() > 1 ? args[1] : tessary::test::SamplePath("hgn_plasma_inhibitor.hod");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    if (!QFileInfo::exists(source)) {
        std::printf("no HOD file at %s\n", qPrintable(source));
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QFileInfo(source).fileName());
    QFile::copy(source, path);

    frmHOD w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 30000)) return 1;
    for (const char* name :
         {"chkExtractObjects", "chkExtractTextures", "chkShowHierarchy", "chkReverseUV", "chkSaveTexture"})
        w.findChild<QCheckBox*>(name)->setChecked(true);
    w.findChild<QAction*>("mnuOptionsDebugToFile")->setChecked(true);

    std::printf("%s (%lld bytes), every option on, %d runs\n", qPrintable(QFileInfo(source).fileName()),
                static_cast<long long>(QFileInfo(source).size()), runs);
    std::vector<double> times, waits;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(2);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (w.IsLoading()) longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticks.start();
        w.OpenFile(path);
        w.WaitForLoad(600000);
        QApplication::processEvents();
        w.repaint();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        ticks.stop();
        times.push_back(ms);
        waits.push_back(double(longest));
        const auto* log = w.findChild<QPlainTextEdit*>("txtDebug");
        std::printf("  run %d: %8.1f ms, events waited %3.0f ms at most; log %d lines, %d textures, %d meshes, "
                    "%d tree nodes\n",
                    run + 1, ms, double(longest),
                    log->blockCount(), w.findChild<QTreeWidget*>("lstTextures")->topLevelItemCount(),
                    w.findChild<QTreeWidget*>("lstMeshes")->topLevelItemCount(),
                    CountNodes(w.findChild<QTreeWidget*>("tvwHOD")));
    }
    std::printf("  status: %s\n", qPrintable(w.StatusText()));
    std::sort(times.begin(), times.end());
    std::sort(waits.begin(), waits.end());
    // The window's longest wait as a share of the open, both of this run: a
    // load that held the window's thread would come near 100 %.
    std::printf("median %.1f ms, best %.1f ms, worst %.1f ms; the longest wait of an event: median %.0f ms, worst %.0f ms"
                " (%.0f %% of the median open)\n",
                times[times.size() / 2], times.front(), times.back(), waits[waits.size() / 2], waits.back(),
                100.0 * waits[waits.size() / 2] / times[times.size() / 2]);
    return 0;
}
