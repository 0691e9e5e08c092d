// Checks a picture that the window saved of itself (`tessary --screenshot`)
// against the picture the Linux window saved with the same options, as the
// window's tests check what it draws: scripts/windows.sh runs it on the
// pictures of tessary.exe under wine.
//
//   tessary_screenshot_check preview|textures|tree WIDTHxHEIGHT PICTURE.png LINUX.png
//
//   preview    the Preview page: the model view (its background colour) fills most
//              of the page and the model is drawn in it, where and as large as on Linux
//   textures   the Textures page with a row chosen: the texture drawn where it is on
//              Linux, as large, with the same pixels
//   tree       the tree with a node chosen: its row marked where it is on Linux,
//              and the node's details in the table under the tree
// Fonts and the style differ between the two (wine's fonts, Qt's Windows style),
// so places and sizes are compared to a few pixels, not pixel for pixel.
// Exit status 0 when every check holds, 1 when one fails (each is printed), 2 on a usage error.

#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "preview/ModelRenderer.h"

namespace {

using PixelTest = std::function<bool(QRgb)>;

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRgb Background() {
    const auto& c = tessary::preview::Palette::kBackground;
    return qRgb(qRound(c[0] * 255), qRound(c[1] * 255), qRound(c[2] * 255));
}

bool IsBackground(QRgb p) { return Near(p, Background(), 6); }
bool IsWhite(QRgb p) { return (p & 0xFFFFFF) == 0xFFFFFF; }

// The box of the largest 4-connected region of pixels that pass `test`.
QRect LargestRegion(const QImage& picture, const PixelTest& test) {
    const int w = picture.width(), h = picture.height();
    std::vector<char> seen(size_t(w) * h, 0);
    std::vector<int> stack;
    QRect best;
    long bestCount = 0;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || !test(picture.pixel(start % w, start / w))) continue;
        long count = 0;
        QRect box(start % w, start / w, 1, 1);
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            ++count;
            box = box.united(QRect(x, y, 1, 1));
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                const int i = n[1] * w + n[0];
                if (!seen[i] && test(picture.pixel(n[0], n[1]))) {
                    seen[i] = 1;
                    stack.push_back(i);
                }
            }
        }
        if (count > bestCount) bestCount = count, best = box;
    }
    return best;
}

// The box of the pixels inside `area` that pass `test`, and how many they are.
struct Found {
    QRect box;
    long count = 0;
};
Found Inside(const QImage& picture, const QRect& area, const PixelTest& test) {
    Found found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(picture.pixel(x, y))) {
                ++found.count;
                found.box = found.box.isNull() ? QRect(x, y, 1, 1) : found.box.united(QRect(x, y, 1, 1));
            }
    return found;
}

QString Text(const QRect& r) {
    return QString("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

int failures = 0;
void Check(bool ok, const QString& what) {
    std::printf("  %s %s\n", ok ? "ok    " : "FAILED", what.toLocal8Bit().constData());
    if (!ok) ++failures;
}

// Two boxes the same to `tolerance` pixels on every side.
bool SameBox(const QRect& a, const QRect& b, int tolerance) {
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// How far the places of two boxes inside their frames differ, as a share of the frame.
double Offset(const QRect& a, const QRect& frameA, const QRect& b, const QRect& frameB) {
    const auto place = [](const QRect& r, const QRect& f) {
        return std::array<double, 4>{double(r.left() - f.left()) / f.width(), double(r.right() - f.left()) / f.width(),
                                     double(r.top() - f.top()) / f.height(), double(r.bottom() - f.top()) / f.height()};
    };
    const auto pa = place(a, frameA), pb = place(b, frameB);
    double most = 0;
    for (int i = 0; i < 4; ++i) most = std::max(most, std::abs(pa[i] - pb[i]));
    return most;
}

// The model view: a region of the background colour with the model drawn in it.
struct ModelView {
    QRect view;
    Found model;
};
ModelView FindModelView(const QImage& picture) {
    ModelView m;
    m.view = LargestRegion(picture, IsBackground);
    if (!m.view.isNull()) m.model = Inside(picture, m.view, [](QRgb p) { return !IsBackground(p); });
    return m;
}

void CheckPreview(const QImage& shot, const QImage& onLinux) {
    const ModelView a = FindModelView(shot), b = FindModelView(onLinux);
    const double area = double(shot.width()) * shot.height();
    Check(a.view.width() * double(a.view.height()) > 0.25 * area,
          "the model view fills much of the window: " + Text(a.view));
    Check(!a.view.isNull() && a.model.count > 0.04 * a.view.width() * a.view.height(),
          QString("the model is drawn in it: %1 pixels in %2").arg(a.model.count).arg(Text(a.model.box)));
    const int tolerance = std::max(6, shot.width() / 40);
    Check(SameBox(a.view, b.view, tolerance),
          QString("the view where it is on Linux (%1), to %2 pixels").arg(Text(b.view)).arg(tolerance));
    const double offset = a.model.box.isNull() ? 1 : Offset(a.model.box, a.view, b.model.box, b.view);
    Check(offset < 0.03, QString("the model where it is in the Linux view (%1), its edges within %2% of the view")
                             .arg(Text(b.model.box)).arg(offset * 100, 0, 'f', 1));
    const double ratio = b.model.count > 0 ? double(a.model.count) / b.model.count : 0;
    Check(ratio > 0.9 && ratio < 1.1, QString("as many model pixels as on Linux (%1): ratio %2")
                                          .arg(b.model.count).arg(ratio, 0, 'f', 3));
}

// The texture preview: its white canvas (the Linux picture's largest region of
// white), the texture the box of what is not white on it.
struct TextureView {
    QRect canvas;
    Found texture;
};
TextureView FindTextureView(const QImage& picture) {
    TextureView t;
    t.canvas = LargestRegion(picture, IsWhite);
    if (!t.canvas.isNull()) t.texture = Inside(picture, t.canvas, [](QRgb p) { return !IsWhite(p); });
    return t;
}

// How far apart two pictures' pixels are, 0..255 on average over a box of `a`
// at `at` and the same box of `b` at `from` (every `step`th pixel).
double Apart(const QImage& a, QPoint at, const QImage& b, const QRect& from, int step) {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < from.height(); y += step)
        for (int x = 0; x < from.width(); x += step) {
            const QRgb p = a.pixel(at.x() + x, at.y() + y), q = b.pixel(from.x() + x, from.y() + y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++n;
        }
    return n ? sum / (3.0 * n) : 255;
}

void CheckTextures(const QImage& shot, const QImage& onLinux) {
    const TextureView b = FindTextureView(onLinux);
    const QRect u = b.texture.box;
    if (u.isNull() || u.width() * double(u.height()) < 0.05 * b.canvas.width() * b.canvas.height()) {
        Check(false, "a texture drawn in the Linux picture: " + Text(u));
        return;
    }
    // The Linux picture's texture, looked for in this one near where it is there.
    const int tolerance = std::max(6, shot.width() / 40);
    QPoint best;
    double bestApart = 1e9;
    for (int dy = -tolerance; dy <= tolerance; ++dy)
        for (int dx = -tolerance; dx <= tolerance; ++dx) {
            const QRect at = u.translated(dx, dy);
            if (!shot.rect().contains(at)) continue;
            const double apart = Apart(shot, at.topLeft(), onLinux, u, 5);
            if (apart < bestApart) bestApart = apart, best = at.topLeft();
        }
    // Its own box there (its view may be a pixel or two larger, the texture drawn as much larger).
    const int margin = std::min(tolerance, 8);
    const QRect near = QRect(best, u.size()).adjusted(-margin, -margin, margin, margin).intersected(shot.rect());
    const QRect t = bestApart < 1e9 ? Inside(shot, near, [](QRgb p) { return !IsWhite(p); }).box : QRect();
    Check(!t.isNull() && std::abs(t.width() - u.width()) <= 3 && std::abs(t.height() - u.height()) <= 3,
          QString("a texture as large as on Linux (%1): %2").arg(Text(u), Text(t)));
    if (t.isNull()) return;
    const QImage drawn = shot.copy(t).scaled(u.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double apart = Apart(drawn, QPoint(0, 0), onLinux, u, 1);
    Check(apart < 16, QString("the same pixels as on Linux: %1 of 255 apart on average").arg(apart, 0, 'f', 2));
    Check(std::abs(t.center().x() - u.center().x()) <= 4 && std::abs(t.center().y() - u.center().y()) <= 4,
          QString("its middle where it is on Linux, to 4 pixels"));
}

// The chosen tree row: a band of rows, each with a long run of one colour that
// is not the list's white (Qt's Windows style greys the row of a window not
// active, Linux's colours it), with the list's white just above or below it.
struct Highlight {
    QRect band;
};
QRect LongestRun(const QImage& picture, int y, int width) {
    QRect longest;
    int start = 0;
    for (int x = 1; x <= width; ++x) {
        if (x < width && Near(picture.pixel(x, y), picture.pixel(start, y), 4)) continue;
        if (x - start > longest.width() && !IsWhite(picture.pixel(start, y))) longest = QRect(start, y, x - start, 1);
        start = x;
    }
    return longest;
}
bool WhiteAlong(const QImage& picture, int y, const QRect& band) {
    if (y < 0 || y >= picture.height()) return false;
    int white = 0;
    for (int x = band.left(); x <= band.right(); ++x) white += IsWhite(picture.pixel(x, y));
    return white >= 0.8 * band.width();
}
Highlight FindHighlight(const QImage& picture, int minimumRun) {
    const int half = picture.width() / 2;
    QRect band;
    QRgb colour = 0;
    const auto qualifies = [&](const QRect& b) {
        return b.height() >= 10 && b.height() <= 40 &&
               (WhiteAlong(picture, b.top() - 1, b) || WhiteAlong(picture, b.bottom() + 1, b));
    };
    for (int y = 0; y < picture.height(); ++y) {
        const QRect run = LongestRun(picture, y, half);
        const bool goesOn = !band.isNull() && run.width() >= minimumRun && y == band.bottom() + 1 &&
                            Near(picture.pixel(run.x(), y), colour, 4) && std::abs(run.right() - band.right()) <= 2;
        if (goesOn) {
            band = band.united(run);
            continue;
        }
        if (!band.isNull() && qualifies(band)) return {band};
        // A row of a list: inside its frame, not across the window's whole side.
        band = run.width() >= minimumRun && run.left() > 0 && run.right() < half - 1 ? run : QRect();
        if (!band.isNull()) colour = picture.pixel(run.x(), y);
    }
    return {};
}

// Text under the highlight: the dark pixels of the left half below the band.
long InkBelow(const QImage& picture, const QRect& band) {
    long ink = 0;
    for (int y = band.bottom() + 1; y < picture.height() * 9 / 10; ++y)
        for (int x = 0; x < picture.width() / 2; ++x)
            if (qGray(picture.pixel(x, y)) < 110) ++ink;
    return ink;
}

void CheckTree(const QImage& shot, const QImage& onLinux) {
    const int minimumRun = shot.width() / 8;
    const Highlight a = FindHighlight(shot, minimumRun), b = FindHighlight(onLinux, minimumRun);
    Check(!a.band.isNull() && a.band.height() >= 10 && a.band.height() <= 40,
          "one tree row marked: " + Text(a.band));
    const int tolerance = std::max(6, shot.width() / 40);
    // Where it ends and its height in the tree: the Windows style marks a row from
    // its text on, Fusion from the tree's left edge.
    Check(std::abs(a.band.center().y() - b.band.center().y()) <= 2 * tolerance &&
              std::abs(a.band.right() - b.band.right()) <= tolerance,
          QString("where it is on Linux (%1), to %2 pixels").arg(Text(b.band)).arg(tolerance));
    if (a.band.isNull() || b.band.isNull()) return;
    const long inkA = InkBelow(shot, a.band), inkB = InkBelow(onLinux, b.band);
    Check(inkA > 0.25 * inkB && inkA < 4 * inkB,
          QString("the details' text under it: %1 dark pixels, %2 on Linux").arg(inkA).arg(inkB));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "Usage: tessary_screenshot_check preview|textures|tree WIDTHxHEIGHT PICTURE.png LINUX.png\n");
        return 2;
    }
    const QString kind = argv[1];
    const QStringList size = QString(argv[2]).split('x');
    const QImage shot(QString::fromLocal8Bit(argv[3])), onLinux(QString::fromLocal8Bit(argv[4]));
    if (size.size() != 2 || (kind != "preview" && kind != "textures" && kind != "tree")) {
        std::fprintf(stderr, "tessary_screenshot_check: unknown kind or size\n");
        return 2;
    }
    std::printf("%s: %s\n", kind.toLocal8Bit().constData(), argv[3]);
    Check(!shot.isNull() && shot.width() == size[0].toInt() && shot.height() == size[1].toInt(),
          QString("a picture of %1x%2: %3x%4").arg(size[0], size[1]).arg(shot.width()).arg(shot.height()));
    Check(!onLinux.isNull() && onLinux.size() == shot.size(), QString("the Linux picture as large: %1").arg(argv[4]));
    if (failures) return 1;
    const QImage a = shot.convertToFormat(QImage::Format_RGB32), b = onLinux.convertToFormat(QImage::Format_RGB32);
    if (kind == "preview") CheckPreview(a, b);
    if (kind == "textures") CheckTextures(a, b);
    if (kind == "tree") CheckTree(a, b);
    return failures ? 1 : 0;
}
