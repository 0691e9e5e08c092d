// The window on real HOD files shows what the load driver reads: the log, the
// lists and the tree. Skipped without the samples.

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "tests/gui/GuiSupport.h"

using namespace tessary::test;

class TestSamples : public QObject {
    Q_OBJECT

private slots:
    void showsWhatTheDriverReads_data();
    void showsWhatTheDriverReads();
};

void TestSamples::showsWhatTheDriverReads_data() {
    QTest::addColumn<QString>("sample");
    QTest::addColumn<bool>("toTheEnd");
    for (const char* name : {"vgr_lc_engine.hod", "vgr_smallsmallmissile.hod", "hgn_monitor_ptrt.hod",
                             "vgr_weaponplatform_lance.hod", "vgr_minelayerdrone.hod", "hgn_artillerysentinel.hod",
                             "hgn_planet_uranus.hod", "hgn_massiveturret.hod", "hgn_plasma_inhibitor.hod"})
        QTest::newRow(name) << SamplePath(name) << true;
    // A background model, a layout the readers do not cover: a clear report.
    QTest::newRow("black.hod") << SamplePath("black.hod") << false;
}

void TestSamples::showsWhatTheDriverReads() {
    QFETCH(QString, sample);
    QFETCH(bool, toTheEnd);
    TESSARY_REQUIRE_SAMPLE(sample);
    frmHOD w;
    w.show();
    Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
    w.OpenFile(sample);

    const DriverView expected = DriverRead(sample, true);
    // The same text; a line that holds a line break of its own (the text of
    // a WARN chunk does) shows as two.
    QCOMPARE(LogText(w), expected.log.join('\n'));
    const QStringList log = LogLines(w);
    QCOMPARE(Rows(w, "lstTextures"), expected.textures);
    QCOMPARE(Rows(w, "lstMeshes"), expected.meshes);
    QCOMPARE(TreeOutline(w), expected.tree);
    if (toTheEnd) {
        QCOMPARE(log.last(), QString("EOF"));
        QVERIFY(!expected.meshes.isEmpty());
        QVERIFY(!expected.tree.isEmpty());
        QVERIFY(w.StatusText().endsWith(" bytes, EOF"));
    } else {
        QVERIFY(log.last().contains(" failed at offset "));
    }
    QVERIFY2(w.StatusText().startsWith(sample + ": walked "), qPrintable(w.StatusText()));
    QVERIFY(w.StatusText().endsWith(", " + log.last()));
    QVERIFY(Control<QLineEdit>(w, "txtNoOfPolygons")->text().isEmpty());
    QVERIFY(Control<QLineEdit>(w, "txtNoOfTextures")->text().isEmpty());
}

QTEST_MAIN(TestSamples)
#include "test_ui_samples.moc"
