// A background on the Preview page, drawn with real OpenGL (llvmpipe under
// xvfb-run) from its centre: its meshes' colours added in file order by their
// alpha, its stars, its `_light` file's lights as markers, a drag that turns
// the view and a wheel that changes the field of view; the page shows it in
// place of the model view. Fixtures are built field by field.

#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>
#include <cmath>

#include "load/LoadHOD.h"
#include "preview/BackgroundView.h"
#include "preview/ModelPage.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"
#include "tests/test_background_fixtures.h"

using namespace tessary;
using namespace tessary::preview;
using namespace tessary::test;

namespace {

constexpr int kPicture = 467;
constexpr double kPi = 3.14159265358979323846;

// One vertex of a background mesh: position and colour stored A R G B.
void SkyVertex(HodBuilder& m, float x, float y, float z, std::array<uint8_t, 4> argb) {
    m.Floats({x, y, z, 1}).Byte(argb[0]).Byte(argb[1]).Byte(argb[2]).Byte(argb[3]);
}

// A mesh of one triangle at z = 100 around the view ahead.
void SkyTriangle(HodBuilder& f, float size, std::array<uint8_t, 4> argb) {
    f.Typed("NRML", "BMSH", [&](HodBuilder& m) {
        m.LongBE(1400).Long(0).Long(1).Long(0).Long(0x5).Long(3);
        SkyVertex(m, -size, -size, 100, argb);
        SkyVertex(m, size, -size, 100, argb);
        SkyVertex(m, 0, size, 100, argb);
        m.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(1).Short(2);
    });
}

// Ahead: a red triangle of alpha 0 (added whole), then a smaller green one of
// alpha 128 over it; to the left (+X) a white star.
HodBuilder Sky() {
    HodBuilder b;
    b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(1000); });
    b.Typed("NRML", "BGLT", [](HodBuilder& c) { c.Long(0); });
    b.Typed("FORM", "BGMS", [](HodBuilder& f) {
        SkyTriangle(f, 300, {0, 200, 0, 0});
        SkyTriangle(f, 30, {128, 0, 200, 0});
    });
    b.Typed("NRML", "STRF", [](HodBuilder& c) {
        c.LongBE(1000).Long(1);
        StarBytes(c, {95, 0, 0}, {1, 1, 1}, 20);
    });
    Info(b, "Owner");
    return b;
}

// Its lights: a directional light shining from ahead.
HodBuilder SkyLights() {
    HodBuilder b;
    b.Start("Lights");
    b.Chunk("LITE", [](HodBuilder& c) {
        c.Long(1).Name("sun").Long(2).Floats({0, 0, 1000}).Floats({1, 1, 0}).Floats({0, 0, 0}).Long(0).Long(0);
    });
    b.EndHVMD();
    Info(b, "Owner");
    return b;
}

QRgb Centre(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

}  // namespace

class PreviewBackgroundTest : public QObject {
    Q_OBJECT

    QWidget* picture_ = nullptr;
    BackgroundView* view_ = nullptr;
    std::shared_ptr<HodModel> model_;

private slots:
    void initTestCase() {
        picture_ = new QWidget;
        picture_->resize(kPicture, kPicture);
        view_ = new BackgroundView(picture_);
        picture_->show();
        QVERIFY(QTest::qWaitForWindowExposed(picture_, 30000));
        model_ = LoadModel(Sky());
        QVERIFY(model_ && model_->kind == HodKind::Background);
        view_->ShowBackground(*model_, 0, nullptr, QString());
        QVERIFY(!view_->grabFramebuffer().isNull());
        QVERIFY2(view_->Problem().isEmpty(), qPrintable(view_->Problem()));
    }
    void cleanupTestCase() { delete picture_; }

    // Ahead: the green of alpha 128 over the red, which shows through by one
    // less that alpha; outside the small triangle the red alone, added whole.
    void colours_are_added_in_file_order_by_their_alpha() {
        view_->SetView(0, 0, BackgroundView::kStartFieldOfView);
        const QImage image = view_->grabFramebuffer();
        const QRgb centre = Centre(image);
        QVERIFY2(std::abs(qRed(centre) - 200 * 127 / 255) <= 3 && std::abs(qGreen(centre) - 200) <= 3 && qBlue(centre) < 4,
                 qPrintable(QString::number(centre, 16)));
        const QRgb outside = image.pixel(image.width() / 2, image.height() / 2 + 150);
        QVERIFY2(std::abs(qRed(outside) - 200) <= 3 && qGreen(outside) < 4, qPrintable(QString::number(outside, 16)));
        QCOMPARE(view_->Scene().triangles, size_t(2));
    }

    // A drag to the right turns the view to the left (+X), where the star stands.
    void a_drag_turns_the_view_and_the_wheel_changes_the_field_of_view() {
        view_->SetView(0, 0, BackgroundView::kStartFieldOfView);
        const double quarter = kPi / 2 / (view_->FieldOfView() / view_->height());
        QTest::mousePress(view_, Qt::LeftButton, {}, QPoint(10, 200));
        QMouseEvent move(QEvent::MouseMove, QPointF(10 + quarter, 200), view_->mapToGlobal(QPointF(10 + quarter, 200)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view_, &move);
        QTest::mouseRelease(view_, Qt::LeftButton, {}, QPoint(int(10 + quarter), 200));
        QVERIFY2(std::abs(view_->Yaw() - kPi / 2) < 0.02, qPrintable(QString::number(view_->Yaw())));
        const QRgb star = Centre(view_->grabFramebuffer());
        QVERIFY2(qRed(star) > 200 && qGreen(star) > 200 && qBlue(star) > 200, qPrintable(QString::number(star, 16)));

        const double before = view_->FieldOfView();
        QWheelEvent wheel(QPointF(100, 100), view_->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_, &wheel);
        QVERIFY(std::abs(view_->FieldOfView() - before * 0.9) < 1e-9);
        QVERIFY(view_->Note().contains(QString("field of view %1").arg(qRound(before * 0.9 * 180 / kPi))));
        for (int k = 0; k < 100; ++k) view_->ZoomFieldOfView(-1);
        QCOMPARE(view_->FieldOfView(), BackgroundView::kMaxFieldOfView);
    }

    // The page shows a background in place of the model view, with the
    // lights of its `_light` file beside it, and a ship in the model view again.
    void the_page_shows_a_background_from_inside_with_its_lights() {
        TempDir dir;
        Sky().WriteTo(dir / "sky.hod");
        SkyLights().WriteTo(dir / "sky_light.hod");
        QCOMPARE(LightsFileOf(dir / "sky.hod"), dir / "sky_light.hod");
        QVERIFY(LightsFileOf(dir / "sky_light.hod").empty());

        QWidget page;
        page.resize(kPicture, kPicture + 40);
        auto* picture = new QWidget(&page);
        picture->setGeometry(0, 40, kPicture, kPicture);
        auto* polygons = new QLineEdit(&page);
        ModelPage modelPage({&page, picture, nullptr, polygons, nullptr});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, 30000));
        modelPage.Show(*model_, "0", dir / "sky.hod");
        BackgroundView* view = modelPage.Background();
        QVERIFY(view->isVisible());
        QVERIFY(!modelPage.View()->isVisible());
        QCOMPARE(polygons->text(), QString("2"));
        QCOMPARE(view->Scene().lights, size_t(1));
        QVERIFY(!view->Scene().lightLines.empty());
        QVERIFY2(view->Note().contains("1 lights of sky_light.hod"), qPrintable(view->Note()));
        // The light's ring stands ahead, in its colour (yellow) over the sky.
        const QImage image = view->grabFramebuffer();
        int yellow = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                yellow += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 60;
            }
        QVERIFY2(yellow > 20, qPrintable(QString::number(yellow)));

        const std::shared_ptr<HodModel> ship = LoadModel(TextureModel({}));
        modelPage.Show(*ship, "0", {});
        QVERIFY(!view->isVisible());
        QVERIFY(modelPage.View()->isVisible());
    }
};

QTEST_MAIN(PreviewBackgroundTest)
#include "test_preview_background.moc"
