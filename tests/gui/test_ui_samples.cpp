// The window on real HOD files shows what the load driver reads: the log, the
// lists, the tree and how the walk ended; and the Preview page draws the
// model with the triangle count of its level. Skipped without the samples.

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "preview/BackgroundView.h"
#include "preview/ModelView.h"
#include "tests/gui/GuiSupport.h"
#include "ui/TabControl.h"

using namespace tessary::test;

class TestSamples : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSettings(); }
    void showsWhatTheDriverReads_data();
    void showsWhatTheDriverReads();
};

void TestSamples::showsWhatTheDriverReads_data() {
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("kind");    // what the status bar says of a file that is no ship
    QTest::addColumn<QString>("ending");  // how the log's last line begins
    QTest::addColumn<int>("triangles");   // of level 0: the face lines of its OBJ files
    const struct {
        const char* name;
        int triangles;
    } ships[] = {
        {"vgr_lc_engine.hod", 40},         {"vgr_smallsmallmissile.hod", 44},     {"hgn_monitor_ptrt.hod", 514},
        {"vgr_weaponplatform_lance.hod", 621}, {"vgr_minelayerdrone.hod", 374},  {"hgn_artillerysentinel.hod", 1518},
        {"hgn_planet_uranus.hod", 980},    {"hgn_massiveturret.hod", 1040},      {"hgn_plasma_inhibitor.hod", 7660},
        {"more/hgn_a_rapid.hod", 1490},    {"more/hgn_civilmodule1.hod", 148},   {"more/hgn_battleshipyard.hod", 4036},
        {"more/zzz_blackhole.hod", 12},
    };
    for (const auto& ship : ships) QTest::newRow(ship.name) << SamplePath(ship.name) << "" << "EOF" << ship.triangles;
    QTest::newRow("black.hod") << SamplePath("black.hod") << "background model, " << "EOF" << 256;
    QTest::newRow("more/black_light.hod") << SamplePath("more/black_light.hod") << "lights of a background, "
                                          << "EOF" << 0;
    // One byte after the owner chunk; a file that ends inside it.
    QTest::newRow("more/hgn_cf_rapid1.hod") << SamplePath("more/hgn_cf_rapid1.hod") << ""
                                            << "1 byte left over after the last chunk, at offset " << 1490;
    QTest::newRow("more/vgr_cruse.hod") << SamplePath("more/vgr_cruse.hod") << ""
                                        << "cut short: the file ends inside FORM INFO " << 1606;
}

void TestSamples::showsWhatTheDriverReads() {
    QFETCH(QString, sample);
    QFETCH(QString, kind);
    QFETCH(QString, ending);
    QFETCH(int, triangles);
    TESSARY_REQUIRE_SAMPLE(sample);
    frmHOD w;
    w.show();
    Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
    Open(w, sample);

    const DriverView expected = DriverRead(sample, true);
    // The same text; a line that holds a line break of its own (the text of
    // a WARN chunk does) shows as two.
    QCOMPARE(LogText(w), expected.log.join('\n'));
    const QStringList log = LogLines(w);
    QCOMPARE(Rows(w, "lstTextures"), expected.textures);
    QCOMPARE(Rows(w, "lstMeshes"), expected.meshes);
    QCOMPARE(TreeOutline(w), expected.tree);
    QVERIFY2(log.last().startsWith(ending), qPrintable(log.last()));
    if (kind.isEmpty()) {
        // A ship or subsystem: its meshes and its joints.
        QVERIFY(!expected.meshes.isEmpty());
        QVERIFY(!expected.tree.isEmpty());
    } else if (kind.startsWith("lights")) {
        // The lights stand in the mesh list.
        QVERIFY(!expected.meshes.isEmpty());
        for (const QString& row : expected.meshes) QVERIFY2(row.contains("||Light ("), qPrintable(row));
    }
    QCOMPARE(w.StatusText(), sample + ": " + kind + expected.summary);
    QVERIFY(w.StatusText().endsWith(", " + log.last()));

    if (kind.startsWith("background")) {
        // Seen from inside: the triangles of its meshes of level 0, and a
        // picture of more than one colour (its stars over its black sky).
        const tessary::preview::BackgroundScene scene = tessary::preview::BuildBackgroundScene(*w.Model(), 0, nullptr);
        QCOMPARE(scene.triangles, size_t(triangles));
        QVERIFY(scene.pointStars > 0);
        QCOMPARE(Control<QLineEdit>(w, "txtNoOfPolygons")->text(), QString::number(triangles));
        Control<TabControl>(w, "tabPages")->setCurrentIndex(0);
        auto* view = Control<tessary::preview::BackgroundView>(w, "backgroundView");
        QVERIFY(view->isVisible());
        QVERIFY(!Control<tessary::preview::ModelView>(w, "modelView")->isVisible());
        const QImage picture = view->grabFramebuffer();
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2) colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() > 10, qPrintable(QString::number(colours.size())));
        return;
    }
    // The Preview page: the triangles of level 0, and a picture that shows them.
    QCOMPARE(Control<QLineEdit>(w, "txtNoOfPolygons")->text(), QString::number(triangles));
    QVERIFY(!Control<QLineEdit>(w, "txtNoOfTextures")->text().isEmpty());
    Control<TabControl>(w, "tabPages")->setCurrentIndex(0);
    auto* view = Control<tessary::preview::ModelView>(w, "modelView");
    const QImage picture = view->grabFramebuffer();
    QVERIFY(!picture.isNull());
    const QRgb background = picture.pixel(0, 0);
    qsizetype drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) drawn += picture.pixel(x, y) != background;
    if (triangles > 0) {
        QVERIFY2(drawn > picture.width() * picture.height() / 50, qPrintable(QString::number(drawn)));
        QVERIFY2(!view->Note().contains("no mesh"), qPrintable(view->Note()));
    } else {
        QCOMPARE(drawn, qsizetype(0));
        QVERIFY2(view->Note().contains("no mesh at level 0"), qPrintable(view->Note()));
    }
}

QTEST_MAIN(TestSamples)
#include "test_ui_samples.moc"
