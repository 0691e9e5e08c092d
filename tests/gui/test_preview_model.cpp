// The model preview drawn with real OpenGL (llvmpipe under xvfb-run): the
// first view's framing, meshes placed by their joints, textures upright in
// every format, wireframe, back-face culling and the files' winding, the
// overlays in their own colours, a mesh list row that picks its mesh out, the
// camera's controls, and bad input that must not break the picture. Fixtures
// are built field by field.

#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>
#include <cmath>

#include "preview/ModelPage.h"
#include "preview/ModelView.h"
#include "load/LoadHOD.h"
#include "readers/IndexGroups.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_placements_fixtures.h"
#include "tests/test_textures_fixtures.h"
#ifdef TESSARY_WITH_WINDOW
#include <QLineEdit>

#include "tests/gui/GuiSettings.h"
#include "ui/TabControl.h"
#include "ui/frmHOD.h"
#endif

using namespace tessary;
using namespace tessary::preview;
using namespace tessary::test;

namespace {

constexpr int kPicture = 467;  // the page's picture area
constexpr double kPi = 3.14159265358979323846;

// ---- fixtures

// The corners of a rectangle facing +Z: top left, top right, bottom left,
// bottom right, texture coordinates from the top left.
std::vector<V> Rectangle(float cx, float cy, float halfWidth, float halfHeight, float z = 0) {
    return {{cx - halfWidth, cy + halfHeight, z, 0, 0, 1, 0, 0},
            {cx + halfWidth, cy + halfHeight, z, 0, 0, 1, 1, 0},
            {cx - halfWidth, cy - halfHeight, z, 0, 0, 1, 0, 1},
            {cx + halfWidth, cy - halfHeight, z, 0, 0, 1, 1, 1}};
}
// Its two triangles, counter-clockwise seen from +Z, as the real files wind
// their front faces (against their stored normals).
const std::vector<int16_t> kRectangleTriangles = {0, 2, 1, 1, 2, 3};

TexGroup RectangleGroup(int32_t material, float cx, float cy, float halfWidth, float halfHeight) {
    return {material, 0x1B, Rectangle(cx, cy, halfWidth, halfHeight), {{kTriangleList, kRectangleTriangles}}};
}

// A cube: per face four corners (u x v = its normal) and two triangles
// counter-clockwise seen from outside.
TexGroup Cube(Vec3 centre, float half) {
    TexGroup g{0, 0x1B, {}, {{kTriangleList, {}}}};
    const Vec3 axes[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                             {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                             {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (int f = 0; f < 6; ++f) {
        const Vec3 &n = axes[f][0], &u = axes[f][1], &v = axes[f][2];
        for (const auto& [su, sv] : {std::pair{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}) {
            V corner{};
            for (int k = 0; k < 3; ++k) {
                corner[k] = centre[k] + half * (n[k] + su * u[k] + sv * v[k]);
                corner[3 + k] = n[k];
            }
            g.vertices.push_back(corner);
        }
        for (int16_t i : kRectangleTriangles) g.indexGroups[0].indices.push_back(static_cast<int16_t>(4 * f + i));
    }
    return g;
}

// A square of n x n quads facing +Z, from -1 to 1, each quad's triangles
// counter-clockwise seen from +Z.
TexGroup Grid(int n) {
    TexGroup g{0, 0x1B, {}, {{kTriangleList, {}}}};
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float u = float(x) / n, v = float(y) / n;
            g.vertices.push_back({2 * u - 1, 1 - 2 * v, 0, 0, 0, 1, u, v});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int16_t a = static_cast<int16_t>(y * (n + 1) + x), c = static_cast<int16_t>(a + n + 1);
            g.indexGroups[0].indices.insert(g.indexGroups[0].indices.end(),
                                            {a, c, static_cast<int16_t>(a + 1), static_cast<int16_t>(a + 1), c,
                                             static_cast<int16_t>(c + 1)});
        }
    return g;
}

void SolidDxt1Block(HodBuilder& b, Colour c) { b.Short(int16_t(c.Rgb565())).Short(int16_t(c.Rgb565())).Long(0); }
void SolidDxt3Block(HodBuilder& b, Colour c) {
    b.Raw(std::vector<uint8_t>(8, 0xFF));  // explicit alpha: opaque
    SolidDxt1Block(b, c);
}

// An LMIP chunk of one 8 x 8 level, a colour per quadrant (red top left,
// green top right, blue bottom left, yellow bottom right), top row first.
void QuadrantTexture(HodBuilder& b, const std::string& format) {
    b.Chunk("LMIP", [&](HodBuilder& c) {
        c.Name("quadrants[" + format + "]").Id(format).Long(1);  // name, format, levels
        c.Long(8).Long(8);
        if (format == "8888") {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const Colour q = Quadrant(x, y, 8, 8);
                    c.Byte(q.r).Byte(q.g).Byte(q.b).Byte(q.a);  // stored R G B A
                }
            return;
        }
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx) {
                const Colour q = Quadrant(bx * 4, by * 4, 8, 8);
                if (format == "DXT1") SolidDxt1Block(c, q);
                if (format == "DXT3") SolidDxt3Block(c, q);
                if (format == "DXT5") SolidDxt5Block(c, q);
            }
    });
}

// An LMIP chunk of one 4 x 4 DXT1 level in one colour.
void SolidTexture(HodBuilder& b, const std::string& name, Colour colour) {
    b.Chunk("LMIP", [&](HodBuilder& c) {
        c.Name(name).Id("DXT1").Long(1).Long(4).Long(4);
        SolidDxt1Block(c, colour);
    });
}

// A material whose diffuse layer is texture `texture`.
void Material(HodBuilder& b, const std::string& name, int32_t texture) {
    AddSTAT(b, name, "ship", {{5, 4, texture, "$diffuse"}});
}

struct JointSpec {
    std::string name, parent;
    Vec3 offset{0, 0, 0};
    Vec3 rotation{0, 0, 0};
};

struct MeshSpec {
    std::string joint;
    std::vector<Level> levels;
};

// A whole model: materials and textures, a MULT mesh for each of `meshes`, the joints.
HodBuilder Model(const std::vector<JointSpec>& joints, const std::vector<MeshSpec>& meshes,
                 const HodBuilder::Body& textures = [](HodBuilder&) {}) {
    HodBuilder b;
    b.Start();
    textures(b);
    for (const MeshSpec& m : meshes) WriteMULT(b, m.joint, m.levels, m.joint + "_mesh");
    b.EndHVMD();
    Dtrm(b, static_cast<int32_t>(joints.size()), [&](HodBuilder& h) {
        for (const JointSpec& j : joints) JointAt(h, j.name, j.parent, j.offset, {1, 1, 1}, j.rotation);
    });
    Info(b, "Owner");
    return b;
}

// A red square at the root and a green rectangle, wide in its own space,
// under the joint "Pod": 4 to the right (+X) and turned a quarter about Z.
HodBuilder HullAndPod() {
    return Model({{"Root", ""}, {"Pod", "Root", {4, 0, 0}, {0, 0, float(kPi / 2)}}},
                 {{"Root", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}, {"Pod", {{0, {RectangleGroup(1, 0, 0, 1, 0.5f)}}}}},
                 [](HodBuilder& b) {
                     Material(b, "hull", 0);
                     Material(b, "pod", 1);
                     SolidTexture(b, "red", kRed);
                     SolidTexture(b, "green", kGreen);
                 });
}

// ---- pictures

QRgb Background() {
    const auto& c = Palette::kBackground;
    return qRgb(qRound(c[0] * 255), qRound(c[1] * 255), qRound(c[2] * 255));
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
bool Drawn(QRgb p) { return !Near(p, Background(), 6); }
bool Reddish(QRgb p) { return qRed(p) > 150 && qGreen(p) < 70 && qBlue(p) < 70; }
bool Greenish(QRgb p) { return qGreen(p) > 150 && qRed(p) < 70 && qBlue(p) < 70; }
bool Bluish(QRgb p) { return qBlue(p) > 150 && qRed(p) < 70 && qGreen(p) < 70; }
bool Yellowish(QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 70; }

// The pixels that pass `test`: how many, their centre and their box.
struct Region {
    int count = 0;
    QPointF centre;
    QRect box;
};
template <typename Test>
Region Where(const QImage& picture, Test&& test) {
    Region r;
    double sx = 0, sy = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (!test(picture.pixel(x, y))) continue;
            ++r.count;
            sx += x;
            sy += y;
            r.box = r.box.united(QRect(x, y, 1, 1));
        }
    if (r.count) r.centre = QPointF(sx / r.count, sy / r.count);
    return r;
}

// Where a point of the model's space lands in the picture (pixel centres at
// half pixels), by the view's own transform.
QPointF Project(const ModelView& view, Vec3 p) {
    const std::array<float, 16> m = view.ViewProjection();
    double clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = m[size_t(row)] * p[0] + m[size_t(4 + row)] * p[1] + m[size_t(8 + row)] * p[2] + m[size_t(12 + row)];
    const double x = clip[0] / clip[3], y = clip[1] / clip[3];
    return {(x + 1) / 2 * view.width() - 0.5, (1 - y) / 2 * view.height() - 0.5};
}

}  // namespace

class PreviewModelTest : public QObject {
    Q_OBJECT

    QWidget* picture_ = nullptr;
    ModelView* view_ = nullptr;
    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<HodModel> model_;

    // Loads the fixture and shows it at the level `lodText` names.
    ModelView::Shown Show(const HodBuilder& b, const QString& lodText = "0") {
        dir_ = std::make_unique<TempDir>();
        Loaded loaded = LoadFixture(b, *dir_);
        model_ = loaded.outcome.model;
        return view_->ShowModel(*model_, lodText);
    }
    QImage Picture() { return view_->grabFramebuffer(); }
    void FrontView() {
        view_->SetViewAngles(0, 0);
        view_->FrameModel();
    }

private slots:
    void initTestCase() {
        picture_ = new QWidget;
        picture_->resize(kPicture, kPicture);
        view_ = new ModelView(picture_);
        picture_->show();
        QVERIFY(QTest::qWaitForWindowExposed(picture_, 30000));
        QVERIFY(!Picture().isNull());
        QVERIFY2(view_->Problem().isEmpty(), qPrintable(view_->Problem()));
    }
    void cleanupTestCase() { delete picture_; }
    void init() {
        for (ModelView::Option o : {ModelView::Option::Wireframe, ModelView::Option::Culling}) view_->SetOption(o, false);
        view_->SetOption(ModelView::Option::Textures, true);
        for (int k = 0; k < kOverlayCount; ++k) view_->SetOverlay(Overlay(k), false);
        view_->SetMoving(false);  // a turn of the wheel in a test before leaves it moving for a while
        picture_->resize(kPicture, kPicture);
    }

    // The first view frames the model: the cube's corners reach 95 % of the
    // picture's half size on the side they reach furthest, nowhere further,
    // and the picture is the one the view's transform gives.
    void cubeFramedAtStartFillsItsShareOfThePicture() {
        const Vec3 centre{10, -5, 3};
        const float half = 2;
        const ModelView::Shown shown = Show(Model({{"Root", ""}}, {{"Root", {{0, {Cube(centre, half)}}}}}));
        QCOMPARE(shown.triangles, size_t(12));
        QCOMPARE(view_->Camera().Yaw(), OrbitCamera::kStartYaw);
        QCOMPARE(view_->Camera().Pitch(), OrbitCamera::kStartPitch);
        const Region cube = Where(Picture(), Drawn);
        QVERIFY(cube.count > 0);

        const double halfSize = kPicture / 2.0;
        const double reach = std::max({halfSize - cube.box.left(), cube.box.right() + 1 - halfSize,
                                       halfSize - cube.box.top(), cube.box.bottom() + 1 - halfSize});
        QVERIFY2(std::abs(reach / halfSize - OrbitCamera::kFrameShare) < 2.5 / halfSize,
                 qPrintable(QString::number(reach / halfSize)));

        QRectF projected;
        for (int c = 0; c < 8; ++c) {
            const Vec3 corner{centre[0] + (c & 1 ? half : -half), centre[1] + (c & 2 ? half : -half),
                              centre[2] + (c & 4 ? half : -half)};
            const QPointF at = Project(*view_, corner);
            projected = projected.isNull() ? QRectF(at, QSizeF(0.001, 0.001)) : projected.united(QRectF(at, QSizeF(0.001, 0.001)));
        }
        QVERIFY(std::abs(projected.left() - cube.box.left()) < 2);
        QVERIFY(std::abs(projected.right() - cube.box.right()) < 2);
        QVERIFY(std::abs(projected.top() - cube.box.top()) < 2);
        QVERIFY(std::abs(projected.bottom() - cube.box.bottom()) < 2);
    }

    // A long box seen at an angle, its near end far larger than its far end:
    // its picture stands in the middle of the view, not its middle point.
    void longModelIsCentredInThePicture() {
        Level level{0, {}};
        for (int k = 0; k < 6; ++k) level.groups.push_back(Cube({0, 0, float(k) * 4}, 2));
        Show(Model({{"Root", ""}}, {{"Root", {level}}}));
        const Region drawn = Where(Picture(), Drawn);
        QVERIFY(drawn.count > 0);
        const double half = kPicture / 2.0;
        const double across = (drawn.box.left() + drawn.box.right() + 1) / 2.0 - half;
        const double down = (drawn.box.top() + drawn.box.bottom() + 1) / 2.0 - half;
        QVERIFY2(std::abs(across) < 2 && std::abs(down) < 2, qPrintable(QString("%1 %2").arg(across).arg(down)));
    }

    // A mesh under a joint stands where the joint's transform puts it: the
    // pod's rectangle, wide in its own space, appears tall (a quarter turn),
    // to the right of the hull (+X), at the joint's place.
    void meshesStandWhereTheirJointsPutThem() {
        Show(HullAndPod());
        FrontView();
        const QImage picture = Picture();
        const Region hull = Where(picture, Reddish), pod = Where(picture, Greenish);
        QVERIFY(hull.count > 100 && pod.count > 100);
        const QPointF origin = Project(*view_, {0, 0, 0}), joint = Project(*view_, {4, 0, 0});
        QVERIFY2(QLineF(hull.centre, origin).length() < 2, qPrintable(QString("%1,%2").arg(hull.centre.x()).arg(hull.centre.y())));
        QVERIFY2(QLineF(pod.centre, joint).length() < 2, qPrintable(QString("%1,%2").arg(pod.centre.x()).arg(pod.centre.y())));
        QVERIFY(pod.centre.x() > hull.centre.x() + 50);
        QVERIFY(pod.box.height() > 1.7 * pod.box.width());
    }

    // A textured square seen from the front shows its texture upright and
    // not mirrored, whatever the texture's format: every format stands in
    // the file with its top row first. Without textures it is one plain colour.
    void texturesShowUpright_data() {
        QTest::addColumn<QString>("format");
        for (const char* f : {"DXT1", "DXT3", "DXT5", "8888"}) QTest::newRow(f) << f;
    }
    void texturesShowUpright() {
        QFETCH(QString, format);
        const ModelView::Shown shown =
            Show(Model({{"Root", ""}}, {{"Root", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}}, [&](HodBuilder& b) {
                Material(b, "quadrants", 0);
                QuadrantTexture(b, format.toStdString());
            }));
        QCOMPARE(shown.textures, size_t(1));
        QVERIFY(view_->Scene().textureProblems.empty());
        FrontView();
        const QPointF topLeft = Project(*view_, {-0.5f, 0.5f, 0}), bottomRight = Project(*view_, {0.5f, -0.5f, 0});
        auto at = [](const QImage& p, double x, double y) { return p.pixel(qRound(x), qRound(y)); };
        QImage picture = Picture();
        QVERIFY(Reddish(at(picture, topLeft.x(), topLeft.y())));
        QVERIFY(Greenish(at(picture, bottomRight.x(), topLeft.y())));
        QVERIFY(Bluish(at(picture, topLeft.x(), bottomRight.y())));
        QVERIFY(Yellowish(at(picture, bottomRight.x(), bottomRight.y())));

        view_->SetOption(ModelView::Option::Textures, false);
        picture = Picture();
        const QRgb plain = at(picture, topLeft.x(), topLeft.y());
        QVERIFY(Drawn(plain));
        QCOMPARE(at(picture, bottomRight.x(), bottomRight.y()), plain);
        QVERIFY(qRed(plain) == qGreen(plain) || std::abs(qRed(plain) - qGreen(plain)) < 4);
    }

    // A material whose picture is in a lettered layer ("$diffuseA", as an
    // asteroid's) is drawn with it, as the glTF export takes it.
    void letteredDiffuseLayerIsDrawn() {
        const ModelView::Shown shown =
            Show(Model({{"Root", ""}}, {{"Root", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}}, [&](HodBuilder& b) {
                AddSTAT(b, "rock", "resourceNM", {{5, 4, 1, "$normals"}, {5, 4, 0, "$diffuseA"}});
                SolidTexture(b, "red", kRed);
                SolidTexture(b, "flat", kGreen);
            }));
        QVERIFY(shown.textures >= 1);
        FrontView();
        const QPointF centre = Project(*view_, {0, 0, 0});
        QVERIFY(Reddish(Picture().pixel(qRound(centre.x()), qRound(centre.y()))));
    }

    // Wireframe leaves the triangles' edges: the faces' insides show the
    // background, the outline and the diagonal stay.
    void wireframeLeavesOnlyEdges() {
        Show(Model({{"Root", ""}}, {{"Root", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}}));
        FrontView();
        const int filled = Where(Picture(), Drawn).count;
        view_->SetOption(ModelView::Option::Wireframe, true);
        const QImage picture = Picture();
        const Region edges = Where(picture, Drawn);
        QVERIFY(edges.count > 0);
        QVERIFY2(edges.count < filled / 20, qPrintable(QString("%1 of %2").arg(edges.count).arg(filled)));
        // Off the diagonal (from top right to bottom left), inside each triangle.
        for (const Vec3 inside : {Vec3{-0.5f, 0.5f, 0}, Vec3{0.5f, -0.5f, 0}}) {
            const QPointF at = Project(*view_, inside);
            QVERIFY(!Drawn(picture.pixel(qRound(at.x()), qRound(at.y()))));
        }
        for (const Vec3 edge : {Vec3{-1, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 0}}) {
            const QPointF at = Project(*view_, edge);
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || Drawn(picture.pixel(qRound(at.x()) + dx, qRound(at.y()) + dy));
            QVERIFY(near);
        }
    }

    // Back-face culling leaves out what is seen from behind: the files' front
    // faces wind counter-clockwise.
    void cullingLeavesOutFacesSeenFromBehind() {
        Show(Model({{"Root", ""}}, {{"Root", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}}));
        view_->SetOption(ModelView::Option::Culling, true);
        FrontView();
        QVERIFY(Where(Picture(), Drawn).count > 1000);
        view_->SetViewAngles(kPi, 0);
        QCOMPARE(Where(Picture(), Drawn).count, 0);
        view_->SetOption(ModelView::Option::Culling, false);
        QVERIFY(Where(Picture(), Drawn).count > 1000);
    }

    // Each overlay is drawn only when ticked, in its own colour.
    void overlaysDrawInTheirOwnColoursOnlyWhenTicked() {
        // Two small squares at opposite corners frame every overlay and hide none.
        TexGroup corners = RectangleGroup(0, -12, -12, 0.5f, 0.5f);
        for (V v : Rectangle(12, 12, 0.5f, 0.5f)) corners.vertices.push_back(v);
        for (V& v : corners.vertices) v[2] = v[0] < 0 ? -12.0f : 12.0f;
        for (int16_t i : kRectangleTriangles) corners.indexGroups[0].indices.push_back(static_cast<int16_t>(4 + i));
        Show(StructureModel([&](HodBuilder& b) { WriteMULT(b, "Root", {{0, {corners}}}); }));
        auto colour = [](int k) {
            const auto& c = Palette::kOverlays[size_t(k)];
            return qRgb(qRound(c[0] * 255), qRound(c[1] * 255), qRound(c[2] * 255));
        };
        auto count = [&](const QImage& picture, int k) { return Where(picture, [&](QRgb p) { return Near(p, colour(k), 2); }).count; };
        const QImage none = Picture();
        for (int k = 0; k < kOverlayCount; ++k) QCOMPARE(count(none, k), 0);
        for (int k = 0; k < kOverlayCount; ++k) {
            view_->SetOverlay(Overlay(k), true);
            const QImage one = Picture();
            view_->SetOverlay(Overlay(k), false);
            QVERIFY2(one != none, qPrintable(QString::number(k)));
            if (Overlay(k) == Overlay::Glow) continue;  // blended: not its plain colour
            QVERIFY2(count(one, k) > 0, qPrintable(QString::number(k)));
            for (int other = 0; other < kOverlayCount; ++other)
                if (other != k) QCOMPARE(count(one, other), 0);
        }
    }

    // The level "LoD to Extract" names is drawn; a text that names no level
    // draws level 0 and says so; a level without meshes is an empty picture
    // that says so.
    void theLevelDrawnAndWhatThePictureSays_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("triangles");
        QTest::addColumn<QString>("note");
        QTest::newRow("0") << "0" << 0 << 12 << "";
        QTest::newRow("1 with blanks") << " 1 " << 1 << 2 << "";
        QTest::newRow("1.0") << "1.0" << 1 << 2 << "";
        QTest::newRow("3") << "3" << 3 << 0 << "no mesh at level 3";
        QTest::newRow("a word") << "abc" << 0 << 12 << "\"abc\" is not a level: level 0 shown.";
        QTest::newRow("1.5") << "1.5" << 0 << 12 << "\"1.5\" is not a level: level 0 shown.";
        QTest::newRow("empty") << "" << 0 << 12 << "\"\" is not a level: level 0 shown.";
    }
    void theLevelDrawnAndWhatThePictureSays() {
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(int, triangles);
        QFETCH(QString, note);
        const ModelView::Shown shown =
            Show(Model({{"Root", ""}}, {{"Root", {{0, {Cube({0, 0, 0}, 1)}}, {1, {RectangleGroup(0, 0, 0, 1, 1)}}}}}), text);
        QCOMPARE(shown.level, level);
        QCOMPARE(shown.triangles, size_t(triangles));
        QCOMPARE(view_->Note(), note);
        QCOMPARE(Where(Picture(), Drawn).count > 0, triangles > 0);
        // The message lies over the picture in one line.
        if (!note.isEmpty()) {
            const auto* label = view_->findChild<QLabel*>("lblModelNote");
            QVERIFY(label && label->isVisible());
            QVERIFY2(label->height() < 2 * label->fontMetrics().lineSpacing(), qPrintable(QString::number(label->height())));
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(note));
        }
    }

    // Positions that are not finite are left out of the picture and of its
    // framing; indices past the vertices are dropped before the upload; huge
    // coordinates and a joint that is not finite leave the camera finite.
    void badCoordinatesDoNotBreakTheCamera() {
        const V nan{NAN, 0, 0, 0, 0, 1, 0, 0}, inf{0, INFINITY, 0, 0, 0, 1, 0, 0};
        TexGroup square = RectangleGroup(0, 0, 0, 1, 1);
        square.vertices.push_back(nan);  // 4
        square.vertices.push_back(inf);  // 5
        square.indexGroups[0].indices.insert(square.indexGroups[0].indices.end(), {0, 1, 4, 0, 5, 2, 0, 1, 9});
        ModelView::Shown shown = Show(Model({{"Root", ""}}, {{"Root", {{0, {square}}}}}));
        QCOMPARE(shown.triangles, size_t(2));
        for (uint32_t i : view_->Scene().indices) QVERIFY(i < view_->Scene().vertices.size());
        const double distance = view_->Camera().Distance();
        const auto target = view_->Camera().Target();
        Show(Model({{"Root", ""}}, {{"Root", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}}));
        QCOMPARE(view_->Camera().Distance(), distance);
        QVERIFY(view_->Camera().Target() == target);

        // One corner 1e30 away, and a mesh under a joint whose offset is not finite.
        TexGroup huge = RectangleGroup(0, 0, 0, 1, 1);
        huge.vertices[3][0] = 1e30f;
        shown = Show(Model({{"Root", ""}, {"Lost", "Root", {NAN, 0, 0}}},
                           {{"Root", {{0, {huge}}}}, {"Lost", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}}));
        QCOMPARE(shown.triangles, size_t(2));
        QCOMPARE(view_->Scene().parts.at(1).droppedTriangles, size_t(2));
        QVERIFY(std::isfinite(view_->Camera().Distance()));
        for (float v : view_->ViewProjection()) QVERIFY(std::isfinite(v));
        view_->Camera().Zoom(-1000);
        view_->Camera().Orbit(1e6, -1e6);
        for (float v : view_->ViewProjection()) QVERIFY(std::isfinite(v));
        QVERIFY(!Picture().isNull());
    }

    // Left drag orbits, right or middle drag pans, the wheel zooms, a double
    // click or Home frames the model again (keeping the angle of view).
    void mouseAndKeysMoveTheCamera() {
        Show(Model({{"Root", ""}}, {{"Root", {{0, {Cube({0, 0, 0}, 1)}}}}}));
        const double framed = view_->Camera().Distance();
        auto drag = [&](Qt::MouseButton button, QPoint from, QPoint to) {
            QMouseEvent press(QEvent::MouseButtonPress, from, view_->mapToGlobal(from), button, button, Qt::NoModifier);
            QCoreApplication::sendEvent(view_, &press);
            QMouseEvent move(QEvent::MouseMove, to, view_->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
            QCoreApplication::sendEvent(view_, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, view_->mapToGlobal(to), button, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view_, &release);
        };
        const QPoint centre(kPicture / 2, kPicture / 2);
        drag(Qt::LeftButton, centre, centre + QPoint(20, 10));
        QVERIFY(std::abs(view_->Camera().Yaw() - (OrbitCamera::kStartYaw - 10 * kPi / 180)) < 1e-9);
        QVERIFY(std::abs(view_->Camera().Pitch() - (OrbitCamera::kStartPitch + 5 * kPi / 180)) < 1e-9);
        const auto before = view_->Camera().Target();
        const Vec3 aim{float(before[0]), float(before[1]), float(before[2])};
        const double startX = Project(*view_, aim).x();
        drag(Qt::RightButton, centre, centre + QPoint(30, 0));
        QVERIFY(view_->Camera().Target() != before);
        // The point under the mouse follows it: the target moves 30 pixels right.
        view_->Camera().Pan(-30, 0, kPicture);
        QVERIFY(std::abs(Project(*view_, aim).x() - startX) < 0.01);
        view_->Camera().Pan(30, 0, kPicture);
        QVERIFY(std::abs(Project(*view_, aim).x() - (startX + 30)) < 0.5);
        drag(Qt::MiddleButton, centre, centre + QPoint(0, 30));

        QWheelEvent wheel(QPointF(centre), QPointF(view_->mapToGlobal(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view_, &wheel);
        QVERIFY(view_->Camera().Distance() < framed * 0.9);

        const double yaw = view_->Camera().Yaw();
        QTest::mouseDClick(view_, Qt::LeftButton, {}, centre);
        QCOMPARE(view_->Camera().Yaw(), yaw);
        const auto framedAt = view_->Camera().Target();
        QVERIFY(std::abs(Project(*view_, {float(framedAt[0]), float(framedAt[1]), float(framedAt[2])}).x() -
                         (kPicture / 2.0 - 0.5)) < 0.5);
        const double again = view_->Camera().Distance();
        view_->Camera().Zoom(3);
        QTest::keyClick(view_, Qt::Key_Home);
        QCOMPARE(view_->Camera().Distance(), again);
    }

    // The picture covers its area whatever the area's size, and the first
    // view frames the model again for the new size.
    void thePictureFollowsItsAreasSize() {
        Show(Model({{"Root", ""}}, {{"Root", {{0, {Cube({0, 0, 0}, 1)}}}}}));
        picture_->resize(700, 300);
        QCoreApplication::processEvents();
        QCOMPARE(view_->geometry(), QRect(0, 0, 700, 300));
        const QImage picture = Picture();
        QCOMPARE(picture.size(), QSize(700, 300));
        const Region cube = Where(picture, Drawn);
        const double reach = std::max({(350.0 - cube.box.left()) / 350, (cube.box.right() + 1 - 350.0) / 350,
                                       (150.0 - cube.box.top()) / 150, (cube.box.bottom() + 1 - 150.0) / 150});
        QVERIFY2(std::abs(reach - OrbitCamera::kFrameShare) < 2.5 / 150, qPrintable(QString::number(reach)));
    }

    // While the camera moves, a large level draws a coarse version of
    // itself (fewer triangles, the same picture to a few pixels); once it
    // stops, the whole level again. A drag is such a move.
    void aLargeLevelDrawsCoarseWhileTheCameraMoves() {
        view_->SetCoarse(1000, 15);  // four quads to a cell
        Show(Model({{"Root", ""}}, {{"Root", {{0, {Grid(60)}}}}}));
        view_->SetCoarse(kCoarseAbove);
        const ModelScene& scene = view_->Scene();
        QCOMPARE(scene.draws.size(), size_t(1));
        const SceneDraw& draw = scene.draws[0];
        QVERIFY(draw.coarse);
        QVERIFY2(draw.coarseCount > 0 && draw.coarseCount < draw.indexCount / 4,
                 qPrintable(QString("%1 of %2").arg(draw.coarseCount).arg(draw.indexCount)));
        for (uint32_t i = draw.coarseFirst; i < draw.coarseFirst + draw.coarseCount; ++i)
            QVERIFY(scene.coarseIndices[i] < scene.vertices.size());

        FrontView();
        const QImage still = Picture();
        view_->SetMoving(true);
        const QImage moving = Picture();
        int both = 0, either = 0;
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x) {
                both += Drawn(still.pixel(x, y)) && Drawn(moving.pixel(x, y));
                either += Drawn(still.pixel(x, y)) || Drawn(moving.pixel(x, y));
            }
        QVERIFY2(both > 0.97 * either, qPrintable(QString("%1 of %2").arg(both).arg(either)));
        view_->SetMoving(false);
        QCOMPARE(Picture(), still);

        const QPoint centre(kPicture / 2, kPicture / 2), to = centre + QPoint(5, 0);
        QMouseEvent press(QEvent::MouseButtonPress, centre, view_->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_, &press);
        QMouseEvent move(QEvent::MouseMove, to, view_->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_, &move);
        QVERIFY(view_->Moving());
        QMouseEvent release(QEvent::MouseButtonRelease, to, view_->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_, &release);
        QVERIFY(!view_->Moving());
    }

    // The file's mip levels become the texture's levels while each is half
    // the one before.
    void aTexturesLevelsComeFromTheFile() {
        Show(Model({{"Root", ""}}, {{"Root", {{0, {RectangleGroup(0, 0, 0, 1, 1)}}}}}, [](HodBuilder& b) {
            Material(b, "m", 0);
            b.Chunk("LMIP", [](HodBuilder& c) {
                c.Name("chain").Id("DXT5").Long(4);
                c.Long(8).Long(8);
                for (int i = 0; i < 4; ++i) SolidDxt5Block(c, kBlue);
                c.Long(4).Long(4);
                SolidDxt5Block(c, kBlue);
                c.Long(2).Long(2);
                SolidDxt5Block(c, kBlue);
                c.Long(1).Long(0);  // a level no picture has, with the block the reader counts for it
                SolidDxt5Block(c, kBlue);
            });
        }));
        QCOMPARE(view_->Scene().textures.size(), size_t(1));
        const SceneTexture& t = view_->Scene().textures[0];
        QCOMPARE(t.levels.size(), size_t(3));
        QCOMPARE(t.levels[2].width, 2);
        FrontView();
        QVERIFY(Bluish(Picture().pixel(kPicture / 2, kPicture / 2)));
    }

    // Whatever a damaged file holds, the scene keeps to its own buffers: every
    // index and range inside them, every position drawn finite. Real files,
    // each with fields overwritten at random places by extreme numbers.
    void theSceneOfDamagedFilesStaysInsideItsBuffers() {
        if (!std::filesystem::is_directory(SamplesDir())) QSKIP("no HOD samples");
        const uint32_t extremes[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00010000u, 0x7FC00000u /* NaN */,
                                     0x7F800000u /* infinity */, 0x7149F2CAu /* 1e30 */, 0xFF800000u};
        uint64_t seed = 12345;
        auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull, uint32_t(seed >> 33); };
        size_t scenes = 0;
        for (const char* name : {"vgr_weaponplatform_lance.hod", "hgn_monitor_ptrt.hod", "hgn_massiveturret.hod",
                                 "more/hgn_a_rapid.hod"}) {
            const std::string original = ReadFile(SamplesDir() / name);
            QVERIFY(!original.empty());
            for (int variant = 0; variant < 60; ++variant) {
                auto bytes = std::make_shared<Bytes>(original.begin(), original.end());
                for (int change = 0; change < 4; ++change) {
                    const size_t at = next() % (bytes->size() - 4);
                    const uint32_t value = extremes[next() % std::size(extremes)];
                    for (int k = 0; k < 4; ++k) (*bytes)[at + size_t(k)] = uint8_t(value >> (8 * k));
                }
                LoadRequest request;
                request.hodPath = name;
                request.bytes = bytes;
                LoadSink quiet;
                const LoadOutcome outcome = LoadHOD(request, {}, quiet);
                const ModelScene scene = BuildScene(*outcome.model, 0);  // coarse draws too
                ++scenes;
                const size_t vertices = scene.vertices.size();
                for (uint32_t i : scene.indices) QVERIFY(i < vertices);
                for (uint32_t i : scene.coarseIndices) QVERIFY(i < vertices);
                for (uint32_t i : scene.indices)
                    for (float c : scene.vertices[i].position) QVERIFY(std::isfinite(c));
                for (const SceneDraw& d : scene.draws) {
                    QVERIFY(size_t(d.firstIndex) + d.indexCount <= scene.indices.size());
                    QVERIFY(size_t(d.coarseFirst) + d.coarseCount <= scene.coarseIndices.size());
                    QVERIFY(d.texture >= -1 && d.texture < int(scene.textures.size()));
                }
                for (const ScenePart& p : scene.parts) QVERIFY(p.firstDraw + p.drawCount <= scene.draws.size());
                for (const OverlayRanges& r : scene.overlays) {
                    QVERIFY(size_t(r.firstLine) + r.lineVertices <= scene.overlayVertices.size());
                    QVERIFY(size_t(r.firstPoint) + r.points <= scene.overlayVertices.size());
                    QVERIFY(size_t(r.firstTriangle) + r.triangleVertices <= scene.overlayVertices.size());
                }
                for (const auto& v : scene.overlayVertices)
                    for (float c : v) QVERIFY(std::isfinite(c));
                for (const SceneTexture& t : scene.textures)
                    for (const TextureImage& level : t.levels)
                        QCOMPARE(level.rgba.size(), size_t(level.width) * size_t(level.height) * 4);
                QVERIFY(scene.everything.empty || std::isfinite(scene.everything.Radius()));
            }
        }
        QCOMPARE(scenes, size_t(240));
    }

#ifdef TESSARY_WITH_WINDOW
    // In the window: a click on a mesh row picks its mesh out and dims the
    // others; a second click, or Esc, shows all again. The count boxes hold
    // the level drawn.
    void aRowClickPicksItsMeshOut() {
        TempDir dir;
        HullAndPod().WriteTo(dir / "ship.hod");
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w, 30000));
        w.OpenFile(QString::fromStdString((dir / "ship.hod").string()));
        QVERIFY(w.WaitForLoad(120000));
        w.findChild<TabControl*>("tabPages")->setCurrentIndex(0);
        QCOMPARE(w.findChild<QLineEdit*>("txtNoOfPolygons")->text(), QString("4"));
        QCOMPARE(w.findChild<QLineEdit*>("txtNoOfTextures")->text(), QString("2"));
        auto* view = w.findChild<ModelView*>("modelView");
        QVERIFY(view);
        QCOMPARE(view->geometry(), w.findChild<QWidget*>("picMesh")->rect());
        view->SetViewAngles(0, 0);
        view->FrameModel();
        auto* list = w.findChild<QTreeWidget*>("lstMeshes");
        QCOMPARE(list->topLevelItemCount(), 2);

        const QImage all = view->grabFramebuffer();
        const Region hull = Where(all, Reddish), pod = Where(all, Greenish);
        QVERIFY(hull.count > 100 && pod.count > 100);
        const QPoint hullAt = hull.centre.toPoint(), podAt = pod.centre.toPoint();
        auto click = [&](int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
        };

        click(1);  // "Pod"
        QImage picked = view->grabFramebuffer();
        QCOMPARE(picked.pixel(podAt), all.pixel(podAt));
        QVERIFY(!Reddish(picked.pixel(hullAt)));
        QVERIFY(Drawn(picked.pixel(hullAt)));  // dimmed, not hidden
        QVERIFY2(view->Note().contains("picked out"), qPrintable(view->Note()));
        click(1);
        QCOMPARE(view->grabFramebuffer().pixel(hullAt), all.pixel(hullAt));
        QVERIFY(view->Note().isEmpty());

        click(0);  // "Root"
        picked = view->grabFramebuffer();
        QCOMPARE(picked.pixel(hullAt), all.pixel(hullAt));
        QVERIFY(!Greenish(picked.pixel(podAt)));
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(view->Picked(), -1);
        QCOMPARE(view->grabFramebuffer().pixel(podAt), all.pixel(podAt));
    }
#endif
};

QTEST_MAIN(PreviewModelTest)
#include "test_preview_model.moc"
