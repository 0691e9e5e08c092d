// The tree and the details of what was read: ticking "Show Hierarchy" after a
// load shows the tree from the model, with no second read of the file; a
// click on a node (or the arrow keys) shows its record's fields in the table
// under the tree.

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "tests/test_core_fixtures.h"

using namespace tessary::test;

namespace {

// A ship with a joint of each kind of detail: a navigation light on joint
// "nl1", an engine shape and burn, a dock path and a marker.
HodBuilder DetailedShip() {
    HodBuilder b;
    b.Start("Frigate").EndHVMD();
    Dtrm(
        b, 3,
        [](HodBuilder& h) {
            Joint(h, "Root", "");
            Joint(h, "Hull", "Root", 10);
            Joint(h, "nl1", "Hull", 0.5f);
        },
        [](HodBuilder& d) {
            d.Chunk("ETSH", [](HodBuilder& c) { c.Name("Trail").Name("Hull").Long(2).Floats({1, 2, 3}).Floats({4, 5, 6}); });
            Burn(d, "Flame", "Hull");
            d.Typed("NRML", "NAVL", [](HodBuilder& c) {
                c.LongBE(3).Long(1);
                Light(c, "nl1", {1, 0.5f, 0, 1});
            });
            Dock(d, "path1");
            Marker(d, "marker1");
        });
    Info(b, "Owner");
    return b;
}

QTreeWidgetItem* Node(const frmHOD& w, const QString& text) {
    const auto found = Control<QTreeWidget>(w, "tvwHOD")->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The details table as "field: value" lines, a line under another indented.
QStringList Details(const frmHOD& w) {
    QStringList lines;
    for (QTreeWidgetItemIterator it(Control<QTreeWidget>(w, "tblDetails")); *it; ++it)
        lines << QString((*it)->parent() ? "  " : "") + (*it)->text(0) + ": " + (*it)->text(1);
    return lines;
}

void Click(frmHOD& w, QTreeWidgetItem* item) {
    auto* tree = Control<QTreeWidget>(w, "tvwHOD");
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

}  // namespace

class TestDetails : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSettings(); }

    // Loaded with the box off, then ticked with the file gone: the tree comes
    // from the model, as the load would have shown it, and nothing is read.
    void treeShownAgainWithoutASecondRead() {
        QTemporaryDir dir;
        const QString path = WriteFixture(DetailedShip(), dir, "frigate.hod");
        const DriverView expected = DriverRead(path, true);
        frmHOD w;
        w.show();
        Open(w, path);
        QVERIFY(TreeOutline(w).isEmpty());
        const QStringList log = LogLines(w);
        QVERIFY(QFile::remove(path));

        QSignalSpy loads(&w, &frmHOD::loadStarted);
        QSignalSpy shown(&w, &frmHOD::modelShown);
        auto* box = Control<QCheckBox>(w, "chkShowHierarchy");
        box->setChecked(true);
        QCOMPARE(TreeOutline(w), expected.tree);
        QCOMPARE(TreeOutline(w), QStringList({"0 FRIGATE", "1 Hull", "2 nl1", "2 Trail", "2 Flame",
                                              "1 marker1 (marker)", "1 path1 (dock path)"}));
        QVERIFY(Node(w, "FRIGATE")->isExpanded());
        box->setChecked(false);
        QVERIFY(TreeOutline(w).isEmpty());
        box->setChecked(true);
        QCOMPARE(TreeOutline(w), expected.tree);
        // The views of the model follow LoD and Reverse UV the same way; the
        // tree stays as the user left it.
        Node(w, "FRIGATE")->setExpanded(false);
        Control<QLineEdit>(w, "txtLoD")->setText("1");
        Control<QCheckBox>(w, "chkReverseUV")->setChecked(true);
        QCOMPARE(shown.count(), 5);
        QVERIFY(!Node(w, "FRIGATE")->isExpanded());
        QCOMPARE(loads.count(), 0);
        QCOMPARE(LogLines(w), log);
        QCOMPARE(QString::fromStdString(w.HodPath()), path);
    }

    // A node is found by its name ("path1" for "path1 (dock path)") or its
    // whole text, never by a part of its name; its details show.
    void nodeSelectedByItsName() {
        QTemporaryDir dir;
        frmHOD w;
        w.show();
        Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
        Open(w, WriteFixture(DetailedShip(), dir, "frigate.hod"));
        auto* tree = Control<QTreeWidget>(w, "tvwHOD");
        const struct {
            const char* name;
            const char* selected;  // null: nothing found
        } cases[] = {{"path1", "path1 (dock path)"}, {"path1 (dock path)", "path1 (dock path)"},
                     {"marker1", "marker1 (marker)"}, {"Hull", "Hull"}, {"path", nullptr}, {"dock path", nullptr}};
        for (const auto& c : cases) {
            tree->setCurrentItem(nullptr);
            QCOMPARE(w.SelectTreeNode(c.name), c.selected != nullptr);
            if (c.selected) {
                QVERIFY(tree->currentItem());
                QCOMPARE(tree->currentItem()->text(0), QString(c.selected));
            }
        }
        QVERIFY(w.SelectTreeNode("path1"));
        QVERIFY(Details(w).contains("Can dock: Fighter"));
    }

    // Each kind of node shows its record; the arrow keys move the details too.
    void nodesShowTheirRecords() {
        QTemporaryDir dir;
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
        Open(w, WriteFixture(DetailedShip(), dir, "frigate.hod"));
        auto* table = Control<QTreeWidget>(w, "tblDetails");
        QVERIFY(!table->isVisible());

        Click(w, Node(w, "nl1"));
        QVERIFY(table->isVisible());
        QStringList d = Details(w);
        QCOMPARE(d.mid(0, 4), QStringList({"Name: nl1", "Parent: Hull", "Offset: 0.5 | 2 | 3", "Rotation: 0 | 0.5 | 0"}));
        QVERIFY(d.contains("Navigation light: nl1"));
        QVERIFY(d.contains("  Colour: 255 | 128 | 0 | 255"));
        QVERIFY(d.contains("  Size: 1"));
        QVERIFY(d.contains("  Flags: 0x0001"));

        Click(w, Node(w, "Trail"));
        QCOMPARE(Details(w), QStringList({"Name: Trail", "Parent: Hull", "Group 1: 2 points", "  #1: 1 | 2 | 3",
                                          "  #2: 4 | 5 | 6"}));
        Click(w, Node(w, "path1 (dock path)"));
        QCOMPARE(Details(w).mid(0, 6), QStringList({"Name: path1", "Attached to: Root", "Can dock: Fighter",
                                                    "Share list: (none)", "Values: 6 | 11 | 1 | 0 | 99 | 0",
                                                    "Points: 0"}));
        Click(w, Node(w, "marker1 (marker)"));
        QCOMPARE(Details(w), QStringList({"Name: marker1", "Parent: Root", "Position: 0 | 0 | 0", "Rotation: 0 | 0 | 0",
                                          "Value: 0", "Key frames: 0 chunks"}));

        // Down from the marker: the dock path.
        auto* tree = Control<QTreeWidget>(w, "tvwHOD");
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(Details(w).first(), QString("Name: path1"));
        // The next load empties the table.
        Open(w, WriteFixture(SmallModel(), dir, "small.hod"));
        QVERIFY(!table->isVisible());
    }

    // A real ship: a navigation light's colour and size, a dock path's points.
    void aRealShipsDetails() {
        const QString sample = SamplePath("hgn_artillerysentinel.hod");
        TESSARY_REQUIRE_SAMPLE(sample);
        frmHOD w;
        w.show();
        Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
        Open(w, sample);
        Click(w, Node(w, "nl4"));
        QStringList d = Details(w);
        QVERIFY2(d.contains("  Colour: 0 | 0 | 255 | 255"), qPrintable(d.join('\n')));
        QVERIFY(d.contains("  Size: 10"));
        QVERIFY(d.contains("  Frequency: 0.8"));
        Click(w, Node(w, "path1 (dock path)"));
        d = Details(w);
        QVERIFY2(d.contains("Point 2: 0 | 0 | -170"), qPrintable(d.join('\n')));
        QVERIFY(d.contains("  Tolerance: 10"));
        QVERIFY(d.contains("Can dock: TransportCell"));
    }
};

QTEST_MAIN(TestDetails)
#include "test_ui_details.moc"
