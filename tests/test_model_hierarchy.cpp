// The hierarchy tree from the model: the nodes the load made are kept with
// the records they stand for, whatever "Show Hierarchy" said, so that a front
// end can show them again without reading the file; markers, dock paths and
// lights hang from them; every node's record gives its details.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "model/Hierarchy.h"
#include "tests/TestSupport.h"
#include "tests/test_core_fixtures.h"
#include "tests/test_structure_fixtures.h"

namespace tessary::test {
namespace {

// Each node becomes one line, such as "Root > Hull = Hull", so that one comparison of two lists
// checks parent, key, text and order together. A node without a parent starts with " > ".
std::vector<std::string> Outline(const std::vector<TreeNode>& nodes) {
    std::vector<std::string> out;
    for (const TreeNode& n : nodes) out.push_back(n.parentKey + " > " + n.key + " = " + n.text);
    return out;
}

// Outline takes the bare nodes, which is also what a sink's tree holds, so the kind, index and
// expanded mark are dropped here and need checks of their own.
std::vector<TreeNode> Plain(const std::vector<HierarchyNode>& nodes) {
    std::vector<TreeNode> out;
    for (const HierarchyNode& n : nodes) out.push_back(n.node);
    return out;
}

std::vector<std::string> WithoutTreeLines(std::vector<std::string> log) {
    // Searching backwards from position 0 can match at the start only, so a message with "Tree: "
    // further along stays in the log. The erase after remove_if is what shortens the list.
    log.erase(std::remove_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Tree: ", 0) == 0; }),
              log.end());
    return log;
}

LoadOptions Hierarchy(bool show) {
    LoadOptions o;
    o.showHierarchy = show;
    return o;
}

// The model keeps the load's tree, nodes and marks alike, with "Show
// Hierarchy" on or off; the box changes nothing else but the "Tree:" lines.
void ExpectTheModelKeepsTheLoadsTree(const std::filesystem::path& hod) {
    SCOPED_TRACE(hod.string());
    RecordingSink shown, hidden;
    LoadRequest request;
    request.hodPath = hod.string();
    // Both loads take the same request and differ in the one option, each with a sink of its own,
    // so a difference in tree or log comes from that option.
    const LoadOutcome on = LoadHOD(request, Hierarchy(true), shown);
    const LoadOutcome off = LoadHOD(request, Hierarchy(false), hidden);
    const std::vector<HierarchyNode>& kept = on.model->structure.tree;
    EXPECT_EQ(Outline(Plain(off.model->structure.tree)), Outline(Plain(kept)));
    std::set<std::string> expanded, marked;
    for (const HierarchyNode& n : kept)
        if (n.expanded) expanded.insert(n.node.key);
    for (const HierarchyNode& n : off.model->structure.tree)
        if (n.expanded) marked.insert(n.node.key);
    EXPECT_EQ(marked, expanded);
    // The log of the hidden load is compared unfiltered, so a single "Tree: " line in it fails the
    // test.
    EXPECT_EQ(hidden.log, WithoutTreeLines(shown.log));

    // Each node names its own record.
    const DtrmRecord& d = on.model->structure.DTRM;
    for (const HierarchyNode& n : kept) {
        // The index counts within the table of the node's own kind, so the same number means a
        // joint in one case and a burn in another.
        switch (n.kind) {
            case TreeNodeKind::Joint:
                // Has to come before the range check, which SIZE_MAX would fail. The break leaves
                // the switch, and the loop goes on with the next node.
                if (n.index == SIZE_MAX) break;  // a joint of a table a later HIER chunk replaced
                ASSERT_LT(n.index, d.HIER.size()) << n.node.key;
                // A root's text need not be its joint's name: in the tree of EveryKind() the joint
                // Root reads "SHIP". Nodes at the top level are therefore passed over.
                if (!n.node.parentKey.empty()) {
                    EXPECT_EQ(d.HIER[n.index].sName, n.node.text);
                }
                break;
            case TreeNodeKind::EngineShape: EXPECT_EQ(d.ETSH.at(n.index).sName, n.node.text); break;
            case TreeNodeKind::EngineBurn: EXPECT_EQ(d.BURN.at(n.index).sName, n.node.text); break;
            case TreeNodeKind::BoundingPoints: EXPECT_EQ(d.BNDV.at(n.index).sName, n.node.text); break;
            // Markers, dock paths and lights are added by HierarchyNodes() and do not belong in
            // the tree that the load keeps, so another kind here is a failure.
            default: ADD_FAILURE() << "the load made a node of kind " << static_cast<int>(n.kind);
        }
    }
}

TEST(ModelHierarchy, EverySampleKeepsTheTreeItsLoadShowed) {
    TESSARY_REQUIRE_SAMPLES();
    // The iterator does not descend, which is why "more" is listed beside its parent. The
    // extension is compared exactly, so "SHIP.HOD" would be passed over.
    for (const auto& dir : {SamplesDir(), SamplesDir() / "more"})
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".hod") ExpectTheModelKeepsTheLoadsTree(e.path());
}

// Names the tree cannot take as they stand: a repeated name, a parent that
// is not in the tree, a second HIER chunk (its first joint is a root again,
// keyed "Root (2)", so its children stand at the top level; its table
// replaces the first's, as the model keeps one table).
TEST(ModelHierarchy, KeysGivenToOddNamesAreKept) {
    TempDir dir;
    HodBuilder b = SmallModel([](HodBuilder& d) {
        d.Chunk("ETSH", [](HodBuilder& c) { c.Name("Root").Name("Nowhere").Long(1).Floats({1, 2, 3}); });
        Burn(d, "Root", "Root");
        d.Chunk("HIER", [](HodBuilder& h) {
            h.Long(2);
            Joint(h, "Second", "");
            Joint(h, "Arm", "Second", 4);
        });
    });
    b.WriteTo(dir / "odd.hod");
    ExpectTheModelKeepsTheLoadsTree(dir / "odd.hod");

    LoadRequest request;
    request.hodPath = (dir / "odd.hod").string();
    RecordingSink sink;
    const LoadOutcome l = LoadHOD(request, {}, sink);
    const DtrmRecord& d = l.model->structure.DTRM;
    // The second chunk's joints replace the first's; the first's nodes stay,
    // standing for no joint.
    ASSERT_EQ(d.HIER.size(), 2u);
    EXPECT_EQ(d.HIER[1].sName, "Arm");
    const std::vector<HierarchyNode>& tree = l.model->structure.tree;
    const auto node = [&](const char* text) {
        return std::find_if(tree.begin(), tree.end(), [&](const HierarchyNode& n) { return n.node.text == text; });
    };
    ASSERT_NE(node("Arm"), tree.end());
    EXPECT_EQ(node("Arm")->index, 1u);
    ASSERT_NE(tree.begin(), tree.end());
    EXPECT_EQ(tree.front().kind, TreeNodeKind::Joint);
    // The first node's joint was in the table that is gone, so its index must lie outside the
    // present one; whoever looks up a joint by index has to check the range first.
    EXPECT_GE(tree.front().index, d.HIER.size());
}

// A joint whose name was read but whose transform the chunk cuts: its node
// stays (as the load showed it) and says that its fields are missing.
TEST(ModelHierarchy, AJointCutInItsTransformKeepsItsNode) {
    TempDir dir;
    HodBuilder b;
    b.Start().EndHVMD();
    b.Typed("FORM", "DTRM", [](HodBuilder& d) {
        d.Chunk("HIER", [](HodBuilder& h) {
            h.Long(2);
            Joint(h, std::string(60, 'R'), "");
            h.Name("G").Name("Root");  // the second joint's transform is not there
        });
    });
    Info(b, "Owner");
    // With the hierarchy shown, the sink receives the tree as well, and l.shown.tree can be held
    // against the model's.
    const Loaded l = LoadFixture(b, dir, Hierarchy(true));
    EXPECT_EQ(l.outcome.end, LoadEnd::Failed) << l.outcome.Summary();
    EXPECT_EQ(l.outcome.errorReader, "ReadDTRM");
    const HodModel& m = *l.outcome.model;
    // One joint but two nodes: a node is made once the name is read, before the transform, so the
    // tree can be longer than the joint table. The failed load still hands out its model.
    ASSERT_EQ(m.structure.DTRM.HIER.size(), 1u);
    ASSERT_EQ(m.structure.tree.size(), 2u);
    EXPECT_EQ(Outline(Plain(m.structure.tree)), Outline(l.shown.tree));
    const std::vector<DetailRow> rows = NodeDetails(m, m.structure.tree[1]);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, "its fields could not be read");
}

// A ship with one of everything the tree shows.
HodBuilder EveryKind() {
    HodBuilder b;
    b.Start().EndHVMD();
    Dtrm(
        b, 3,
        [](HodBuilder& h) {
            Joint(h, "Root", "");
            Joint(h, "Hull", "Root", 10);
            // The last argument is the x of the offset. This joint shares its name with a light
            // below, which is why that light gets no node of its own.
            Joint(h, "nl1", "Hull", 0.5f);
        },
        [](HodBuilder& d) {
            // Each group is a point count followed by its points, and no number of groups stands
            // before them.
            d.Chunk("ETSH", [](HodBuilder& c) {
                c.Name("Trail").Name("Hull");
                c.Long(1).Floats({1, 1, 1});
                c.Long(2).Floats({2, 2, 2}).Floats({2.5f, 2.5f, 2.5f});
            });
            Burn(d, "Flame", "Hull");
            d.Chunk("BNDV", [](HodBuilder& c) {
                // In a bounding volume the single value, 4, comes after the points, whereas a burn
                // has it between the count and the points.
                c.Name("Whole").Name("Root").Long(2).Floats({-1, -2, -3}).Floats({1, 2, 3}).Long(4);
            });
            d.Typed("NRML", "NAVL", [](HodBuilder& c) {
                c.LongBE(3).Long(2);
                // Colours are written as fractions and shown times 255, so {1, 0, 0, 1} reads "255
                // | 0 | 0 | 255".
                Light(c, "nl1", {1, 0, 0, 1});
                Light(c, "Stray", {0, 0, 1, 1});
            });
            d.Chunk("DOCK", [](HodBuilder& c) {
                c.Long(1);
                c.Name("path1").Name("Hull");
                // These five numbers and the 0 after the first list make up the path's "Values"
                // row, 6 | 10 | 1 | 0 | 0 | 0.
                c.Long(6).Long(10).Long(1).Long(0).Long(0);
                c.Name("Fighter, Corvette").Long(0).Name("");
                c.Long(2);
                for (float speed : {0.0f, 50.0f}) {
                    c.Floats({0, 0, speed * 2}).Floats({0, -3.5f, 0});
                    // Ten values per point: the second is the tolerance, the fourth the speed and
                    // the last six the flags. At speed 50 they read 1 | 5 | 0 | 50 | 1 | 1 | 0 | 0
                    // | 0 | 1.
                    c.Long(1).Float(5).Long(0).Float(speed).Long(1).Long(1).Long(0).Long(0).Long(0).Long(1);
                }
            });
            d.Typed("FORM", "MRKR", [](HodBuilder& m) {
                m.Typed("NRML", "HEAD", [](HodBuilder& h) {
                    h.Long(1).Name("marker1").Name("Root");
                    for (double v : {0.0, 4.5, -2.0, 0.25, -1.5, 0.0, 3.0}) {
                        uint64_t bits;
                        std::memcpy(&bits, &v, sizeof bits);
                        // The low half goes first, as in a little-endian double: 4.5 is
                        // 0x4012000000000000, written as 0 and then 0x40120000.
                        h.Long(static_cast<int32_t>(bits & 0xFFFFFFFF)).Long(static_cast<int32_t>(bits >> 32));
                    }
                });
                m.Typed("FORM", "KEYF", [](HodBuilder&) {});
            });
        });
    Info(b, "Owner");
    return b;
}

TEST(ModelHierarchy, MarkersDockPathsAndLightsHangFromTheirJoints) {
    TempDir dir;
    const Loaded l = LoadFixture(EveryKind(), dir, {}, "ship.hod");
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const std::vector<HierarchyNode> nodes = HierarchyNodes(*l.outcome.model);
    // The root is keyed "Root" but reads "SHIP" in a file named ship.hod. Markers, dock paths and
    // lights come after the load's own nodes, in that order, although the file has the lights
    // first.
    EXPECT_EQ(Outline(Plain(nodes)), (std::vector<std::string>{
                                         " > Root = SHIP",
                                         "Root > Hull = Hull",
                                         "Hull > nl1 = nl1",
                                         "Hull > Trail = Trail",
                                         "Hull > Flame = Flame",
                                         "Root > Whole = Whole",
                                         "Root > marker1 (marker) = marker1 (marker)",
                                         "Hull > path1 (dock path) = path1 (dock path)",
                                         " > Stray (navigation light) = Stray (navigation light)",
                                     }));
    EXPECT_EQ(nodes[6].kind, TreeNodeKind::Marker);
    EXPECT_EQ(nodes[7].kind, TreeNodeKind::DockPath);
    EXPECT_EQ(nodes[8].kind, TreeNodeKind::NavLight);
    EXPECT_EQ(nodes[8].item, 1u);
}

TEST(ModelHierarchy, EveryNodeShowsItsRecordsFields) {
    TempDir dir;
    const Loaded l = LoadFixture(EveryKind(), dir, {}, "ship.hod");
    const std::vector<HierarchyNode> nodes = HierarchyNodes(*l.outcome.model);
    auto details = [&](const std::string& text, const char* decimalPoint = ".") {
        const auto n = std::find_if(nodes.begin(), nodes.end(), [&](const HierarchyNode& x) { return x.node.text == text; });
        std::vector<std::string> rows;
        if (n == nodes.end()) return rows;
        for (const DetailRow& r : NodeDetails(*l.outcome.model, *n, decimalPoint))
            rows.push_back(std::string(static_cast<size_t>(r.depth) * 2, ' ') + r.field + ": " + r.value);
        return rows;
    };
    using Rows = std::vector<std::string>;
    // A joint: its fields, where it stands in the world, and its light.
    EXPECT_EQ(details("nl1", ","), (Rows{"Name: nl1", "Parent: Hull", "Offset: 0,5 | 2 | 3", "Rotation: 0 | 0,5 | 0",
                                         "Scale: 1 | 1 | 1", "Orientation: 0 | 0 | 0", "Byte data: 1 | 2 | 255",
                                         "World position: 13,00867 | 6 | 2,038664", "Navigation light: nl1", "  Type: default",
                                         "  Colour: 255 | 0 | 0 | 255", "  Size: 1", "  Phase: 2", "  Frequency: 3",
                                         "  Distance: 0,25", "  Flags: 0x0001", "  Value: 7"}));
    EXPECT_EQ(details("Trail"), (Rows{"Name: Trail", "Parent: Hull", "Group 1: 1 point", "  #1: 1 | 1 | 1",
                                      "Group 2: 2 points", "  #1: 2 | 2 | 2", "  #2: 2.5 | 2.5 | 2.5"}));
    EXPECT_EQ(details("Flame"), (Rows{"Name: Flame", "Parent: Hull", "Value: 0.5", "Points: 1 point", "  #1: 1 | 2 | 3"}));
    EXPECT_EQ(details("Whole"), (Rows{"Name: Whole", "Parent: Root", "Value: 4", "Points: 2 points",
                                      "  #1: -1 | -2 | -3", "  #2: 1 | 2 | 3"}));
    EXPECT_EQ(details("marker1 (marker)"), (Rows{"Name: marker1", "Parent: Root", "Position: 4.5 | -2 | 0.25",
                                                 "Rotation: -1.5 | 0 | 3", "Value: 0", "Key frames: 0 chunks"}));
    EXPECT_EQ(details("path1 (dock path)"),
              (Rows{"Name: path1", "Attached to: Hull", "Can dock: Fighter, Corvette", "Share list: (none)",
                    "Values: 6 | 10 | 1 | 0 | 0 | 0", "Points: 2", "Point 1: 0 | 0 | 0", "  Angle: 0 | -3.5 | 0",
                    "  Tolerance: 5", "  Speed: 0", "  Flags: 1 1 0 0 0 1", "  Values: 1 | 5 | 0 | 0 | 1 | 1 | 0 | 0 | 0 | 1",
                    "Point 2: 0 | 0 | 100", "  Angle: 0 | -3.5 | 0", "  Tolerance: 5", "  Speed: 50",
                    "  Flags: 1 1 0 0 0 1", "  Values: 1 | 5 | 0 | 50 | 1 | 1 | 0 | 0 | 0 | 1"}));
    EXPECT_EQ(details("Stray (navigation light)"),
              (Rows{"Name: Stray", "Type: default", "Colour: 0 | 0 | 255 | 255", "Size: 1", "Phase: 2",
                    "Frequency: 3", "Distance: 0.25", "Flags: 0x0001", "Value: 7"}));
}

}  // namespace
}  // namespace tessary::test
