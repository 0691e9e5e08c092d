// Times the model preview at the page's picture size (467 x 467): from the
// end of a load to the first frame drawn (the scene built from the model,
// uploaded, drawn and finished), and frames per second while orbiting. For
// the largest samples and for a built model of 1,000,000 triangles.
//
//   tessary_preview_bench [FILE.hod ...]   (default: hgn_plasma_inhibitor.hod,
//                                           more/hgn_battleshipyard.hod)
//   tessary_preview_bench --write-grid OUT.hod   writes the built model and ends
//
// Each is measured twice: with the picture alone in a window of its own, and
// in the main window on the Preview page (where every frame is composed into
// the whole window). Orbiting is measured as a drag draws it (a level of more
// than kCoarseAbove triangles coarse while the camera moves) and with every
// triangle in every frame. It prints its figures; it is not a test. Targets:
// the first frame within 150 ms of the load for the largest sample, at least
// 30 frames per second for it and at least 10 for the million triangles.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "base/RecordingSink.h"
#include "load/LoadHOD.h"
#include "preview/ModelView.h"
#include "tests/HodBuilder.h"
#include "tests/gui/GuiSupport.h"
#include "ui/TabControl.h"
#include "ui/frmHOD.h"

using namespace tessary;
using namespace tessary::preview;
using tessary::test::HodBuilder;

namespace {

constexpr int kPicture = 467;

double Ms(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// Draws a frame now and waits until it is done.
void DrawNow(ModelView& view) {
    view.repaint();
    view.makeCurrent();
    view.context()->functions()->glFinish();
    view.doneCurrent();
}

// A model of `grids` texture groups, each a grid of 250 x 125 quads (62,500
// triangles, 31,626 vertices: within 16-bit indices; an index group per 20
// rows) on a wavy surface,
// side by side; 16 grids make 1,000,000 triangles. One material, one 256 x
// 256 DXT1 texture.
HodBuilder GridModel(int grids) {
    constexpr int kAcross = 250, kDown = 125;
    HodBuilder b;
    b.Start();
    b.Typed("NRML", "STAT", [](HodBuilder& c) {
        c.Long(0).Name("grid").Name("ship").Long(1);  // nUnknown1, name, shader, layers
        c.Long(5).Long(4).Long(0).Name("$diffuse");  // the layer: texture 0
    });
    b.Chunk("LMIP", [](HodBuilder& c) {
        c.Name("grid.dds[0]").Id("DXT1").Long(1).Long(256).Long(256);
        for (int block = 0; block < 64 * 64; ++block) {
            const int16_t colour = (block + block / 64) % 2 ? int16_t(0xF800) : int16_t(0x07E0);
            c.Short(colour).Short(colour).Long(0);
        }
    });
    b.Typed("NRML", "MULT", [&](HodBuilder& m) {
        m.LongBE(0).Name("grid_mesh").Name("Root").Long(1);  // nMULTLength, names, nNumBMSH
        m.Typed("NRML", "BMSH", [&](HodBuilder& l) {
            l.LongBE(0).Long(0).Long(grids);  // nBMSHLength, nLoD, nTextureGroups
            for (int g = 0; g < grids; ++g) {
                l.Long(0).Long(0x1B).Long((kAcross + 1) * (kDown + 1));  // nTexture, format, vertices
                for (int y = 0; y <= kDown; ++y)
                    for (int x = 0; x <= kAcross; ++x) {
                        const float u = float(x) / kAcross, v = float(y) / kDown;
                        const float px = float(g % 4) * 100 + u * 100, py = float(g / 4) * 50 + v * 50;
                        const float pz = 5 * std::sin(px / 7) * std::cos(py / 5);
                        l.Floats({px, py, pz, 1, 0, 0, 1, 0, u * 4, v * 2});
                    }
                // A triangle list per 20 rows of quads (an index group counts
                // at most 32767 indices).
                l.Short((kDown + 19) / 20);
                for (int first = 0; first < kDown; first += 20) {
                    const int rows = std::min(20, kDown - first);
                    l.Short(0x202).Short(0).Long(kAcross * rows * 6);
                    for (int y = first; y < first + rows; ++y)
                        for (int x = 0; x < kAcross; ++x) {
                            const int a = y * (kAcross + 1) + x, c = a + kAcross + 1;
                            for (int i : {a, c, a + 1, a + 1, c, c + 1}) l.Short(static_cast<int16_t>(i));
                        }
                }
            }
        });
    });
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [](HodBuilder& d) {
        d.Chunk("HIER", [](HodBuilder& h) {
            h.Long(1).Name("Root").Long(0);  // one joint, no parent
            h.Floats({0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}).Byte(0).Byte(0).Byte(0);
        });
    });
    b.Typed("FORM", "INFO", [](HodBuilder& f) { f.Chunk("OWNR", [](HodBuilder& o) { o.Name("bench"); }); });
    return b;
}

struct Figures {
    double firstFrame = 0;     // ms, the first of five runs
    double medianFrame = 0;    // ms
    double worstFrame = 0;     // ms
    double orbitFps = 0;  // as a drag draws it
    double wholeFps = 0;  // every triangle in every frame
    size_t coarseTriangles = 0;
    size_t triangles = 0;
    size_t textures = 0;
};

Figures Measure(ModelView& view, const HodModel& model) {
    Figures f;
    // From the end of the load to the first frame, five times over.
    std::vector<double> first;
    QElapsedTimer clock;
    for (int run = 0; run < 5; ++run) {
        view.Clear();
        DrawNow(view);
        clock.restart();
        const ModelView::Shown shown = view.ShowModel(model, "0");
        DrawNow(view);
        first.push_back(Ms(clock));
        f.triangles = shown.triangles;
        f.coarseTriangles = view.Scene().coarseIndices.size() / 3;
        f.textures = shown.textures;
    }
    f.firstFrame = first.front();
    std::sort(first.begin(), first.end());
    f.medianFrame = first[first.size() / 2];
    f.worstFrame = first.back();

    // Orbiting: a turn of 2 pixels a frame, each frame drawn and shown, for
    // two seconds; as a drag draws it (a large level coarse), and whole.
    for (const bool moving : {true, false}) {
        view.SetMoving(moving);
        const uint64_t before = view.FramesDrawn();
        clock.restart();
        while (clock.elapsed() < 2000) {
            view.Camera().Orbit(2, 0);
            view.repaint();
        }
        view.makeCurrent();
        view.context()->functions()->glFinish();
        view.doneCurrent();
        (moving ? f.orbitFps : f.wholeFps) = double(view.FramesDrawn() - before) / (Ms(clock) / 1000);
    }
    view.SetMoving(false);
    return f;
}

void Report(const QString& label, const LoadOutcome& outcome, double load, const Figures& alone, const Figures& window) {
    std::printf("%s: %lld bytes, %zu triangles and %zu textures at level 0 (%zu coarse triangles); load %.1f ms\n",
                qPrintable(label), static_cast<long long>(outcome.fileSize), alone.triangles, alone.textures,
                alone.coarseTriangles, load);
    for (const auto& [where, f] : {std::pair{"picture alone", alone}, std::pair{"in the window", window}})
        std::printf("  %-14s end of load to first frame: first %.1f ms, median %.1f ms, worst %.1f ms\n"
                    "  %-14s orbiting: %.1f frames/s as a drag draws it, %.1f frames/s every triangle\n",
                    where, f.firstFrame, f.medianFrame, f.worstFrame, "", f.orbitFps, f.wholeFps);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write-grid") {
        GridModel(16).WriteTo(argv[2]);
        return 0;
    }
    QApplication app(argc, argv);
    QStringList files = QApplication::arguments().mid(1);
    if (files.isEmpty())
        files = {tessary::test::SamplePath("hgn_plasma_inhibitor.hod"), tessary::test::SamplePath("more/hgn_battleshipyard.hod")};

    // The picture on its own, at the page's size, and the window's own.
    QWidget picture;
    picture.resize(kPicture, kPicture);
    ModelView alone(&picture);
    picture.show();
    frmHOD window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&picture, 30000) || !QTest::qWaitForWindowExposed(&window, 30000)) return 1;
    window.findChild<TabControl*>("tabPages")->setCurrentIndex(0);
    auto* inWindow = window.findChild<ModelView*>("modelView");
    DrawNow(alone);
    DrawNow(*inWindow);
    if (!alone.Problem().isEmpty()) {
        std::printf("no picture: %s\n", qPrintable(alone.Problem()));
        return 1;
    }
    alone.makeCurrent();
    auto* gl = alone.context()->functions();
    std::printf("OpenGL: %s, %s; picture %d x %d, window %d x %d; %u hardware threads\n",
                reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(gl->glGetString(GL_VERSION)), inWindow->width(), inWindow->height(),
                window.width(), window.height(), std::thread::hardware_concurrency());
    alone.doneCurrent();
    QFile loadAverage("/proc/loadavg");
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average of the machine (1, 5, 15 minutes): %s\n",
                    loadAverage.readAll().split(' ').mid(0, 3).join(' ').constData());

    QTemporaryDir dir;
    const QString grid = dir.filePath("million.hod");
    GridModel(16).WriteTo(grid.toStdString());
    files << grid;
    for (const QString& file : files) {
        if (!QFileInfo::exists(file)) {
            std::printf("%s: not there\n", qPrintable(file));
            continue;
        }
        LoadRequest request;
        request.hodPath = file.toStdString();
        RecordingSink sink;
        QElapsedTimer clock;
        clock.start();
        const LoadOutcome outcome = LoadHOD(request, {}, sink);
        const double load = Ms(clock);
        if (!outcome.completed) {
            std::printf("%s: %s\n", qPrintable(file), outcome.Summary().c_str());
            continue;
        }
        const Figures a = Measure(alone, *outcome.model);
        const Figures w = Measure(*inWindow, *outcome.model);
        Report(file == grid ? QString("1,000,000 triangles (built)") : QFileInfo(file).fileName(), outcome, load, a, w);
    }
    return 0;
}
