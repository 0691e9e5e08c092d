// The hierarchy form: joints, the ETSH, BURN, NAVL and BNDV runs, and the tree.

#include <gtest/gtest.h>

#include "readers/HierarchyTree.h"
#include "readers/ReadDTRM.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::Dtrm;
using test::HodBuilder;
using test::Joint;
using test::ReaderHarness;

// Tree nodes as "parent > key: text", for comparing and printing.
std::vector<std::string> Nodes(const std::vector<TreeNode>& nodes) {
    std::vector<std::string> out;
    for (const TreeNode& n : nodes) out.push_back(n.parentKey + " > " + n.key + ": " + n.text);
    return out;
}

// Runs the hierarchy reader the way the driver does: 12 bytes into the form.
void RunDtrm(ReaderHarness& h, bool showHierarchy) {
    h.options.showHierarchy = showHierarchy;
    h.stream.Seek(13);
    ReadDTRM(h.ctx);
}

TEST(Hierarchy, JointsOnlyEndAllFourRunsAtOnce) {
    HodBuilder b;
    Dtrm(b, 3, [](HodBuilder& h) {
        Joint(h, "Base", "");                          // the root, whatever its name
        Joint(h, "Turret", "Root", 5);
        Joint(h, std::string("Gu\0n", 4), "Turret");   // a zero byte inside a name is dropped
    });
    test::Info(b, "Owner");
    const std::vector<std::string> expected = {
        "1",
        "FORM Length=217", "DTRM", "HIER Length=205", "Num HIER=3",
        "Name Length=4", "Name=Base", "Parent Length=0",  // no parent line for an empty parent
        "Offset= 0 | 2 | 3", "Rotation=  0 | 0.5 | 0", "Scale= 1 | 1 | 1", "Shear?= 0 | 0 | 0",
        "Byte Data= 1 | 2 | 255",
        "Name Length=6", "Name=Turret", "Parent Length=4", "Parent=Root",
        "Offset= 5 | 2 | 3", "Rotation=  0 | 0.5 | 0", "Scale= 1 | 1 | 1", "Shear?= 0 | 0 | 0",
        "Byte Data= 1 | 2 | 255",
        "Name Length=4", "Name=Gun", "Parent Length=6", "Parent=Turret",
        "Offset= 0 | 2 | 3", "Rotation=  0 | 0.5 | 0", "Scale= 1 | 1 | 1", "Shear?= 0 | 0 | 0",
        "Byte Data= 1 | 2 | 255",
        "226", "226", "226", "226", "230 - FORM"};
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "Show Hierarchy ticked" : "not ticked");
        ReaderHarness h(b, "C:\\ships\\Frigate.hod");
        RunDtrm(h, ticked);
        EXPECT_EQ(h.sink.log, expected);
        EXPECT_EQ(h.stream.Position(), 230);  // one id past the form
        const DtrmRecord& d = h.tables.structure.DTRM;
        ASSERT_EQ(d.HIER.size(), 3u);
        EXPECT_EQ(d.HIER[2].sName, "Gun");
        EXPECT_EQ(d.HIER[1].Offset.x, 5.0f);
        if (ticked) {
            const std::vector<TreeNode> tree = {
                {"", "Root", "FRIGATE"}, {"Root", "Turret", "Turret"}, {"Turret", "Gun", "Gun"}};
            EXPECT_EQ(Nodes(h.sink.tree), Nodes(tree));
            EXPECT_EQ(h.sink.expanded, (std::vector<std::string>{"Root", "Turret", "Gun"}));
        } else {
            EXPECT_TRUE(h.sink.tree.empty());
            EXPECT_TRUE(h.sink.expanded.empty());
        }
    }
}

TEST(Hierarchy, RootTextIsTheUpperCasedFileName) {
    HodBuilder b;
    Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"C:\\ships\\Frigate.hod", "FRIGATE"},
        {"/models/kus_Carrier.v2.HOD", "KUS_CARRIER.V2"},
        {"plain", "PLAIN"},
    };
    for (const auto& c : cases) {
        ReaderHarness h(b, c.path);
        RunDtrm(h, true);
        ASSERT_EQ(h.sink.tree.size(), 1u) << c.path;
        EXPECT_EQ(h.sink.tree[0].key, "Root");
        EXPECT_EQ(h.sink.tree[0].text, c.text) << c.path;
    }
}

// One form with every run: two ETSH chunks (three groups, then one), a BURN
// chunk, a NAVL chunk and two BNDV chunks.
HodBuilder AllRuns() {
    HodBuilder b;
    Dtrm(
        b, 2,
        [](HodBuilder& h) {
            Joint(h, "Root", "");
            Joint(h, "Engine", "Root");
        },
        [](HodBuilder& d) {
            d.Chunk("ETSH", [](HodBuilder& c) {
                c.Name("Trail").Name("Engine");
                c.Long(1).Floats({1, 1, 1});
                c.Long(2).Floats({2, 2, 2}).Floats({2.5f, 2.5f, 2.5f});
                c.Long(1).Floats({3, 3, 3});
            });
            d.Chunk("ETSH", [](HodBuilder& c) {
                c.Name("Trail2").Long(0);  // empty parent
                c.Long(1).Floats({4, 4, 4});
            });
            d.Chunk("BURN", [](HodBuilder& c) {
                c.Name("Burn").Name("Engine");
                c.Long(2).Floats({5, 5, 5}).Floats({6, 6, 6});
                c.Float(0.75f);  // nUnknown1, a float here
            });
            test::Navl(d, {"nl1"});
            d.Chunk("BNDV", [](HodBuilder& c) {
                c.Name("Box").Name("Root");
                c.Long(1).Floats({7, 7, 7});
                c.Long(-3);  // nUnknown1, an integer here
            });
            d.Chunk("BNDV", [](HodBuilder& c) {
                c.Name("Box2").Name("Engine");
                c.Long(1).Floats({8, 8, 8});
                c.Long(9);
            });
        });
    test::Info(b, "Owner");
    return b;
}

TEST(Hierarchy, DetailRunsLogEveryFieldAndKeepTheLastGroup) {
    const HodBuilder b = AllRuns();
    ReaderHarness h(b, "ship.hod");
    RunDtrm(h, true);
    const std::vector<std::string>& log = h.sink.log;
    // The runs, after the 5 header lines and the joints' 8 and 9 lines.
    ASSERT_GT(log.size(), 22u);
    const std::vector<std::string> runs(log.begin() + 5 + 8 + 9, log.end());
    const std::vector<std::string> expected = {
        "157",
        "ETSH", "ETSH Length=79", "Name Length=5", "Name=Trail", "Parent Length=6", "Parent=Engine",
        "Group No=1", "Num Coords=1", "#1= 1 | 1 | 1",
        "Group No=2", "Num Coords=2", "#1= 2 | 2 | 2", "#2= 2.5 | 2.5 | 2.5",
        "Group No=3", "Num Coords=1", "#1= 3 | 3 | 3",
        "ETSH", "ETSH Length=30", "Name Length=6", "Name=Trail2", "Parent Length=0", "Parent=",
        "Group No=1", "Num Coords=1", "#1= 4 | 4 | 4",
        "Tree: \"Trail2\" has no parent; added at the top level",
        "282",
        "BURN", "BURN Length=50", "Name Length=4", "Name=Burn", "Parent Length=6", "Parent=Engine",
        "Num Coords=2", "Unknown1=0.75", "#1= 5 | 5 | 5", "#2= 6 | 6 | 6",
        "340",
        "-------NRML NAVL---------",
        "Name=nl1 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        "416",
        "BNDV", "BNDV Length=35", "Name Length=3", "Name=Box", "Parent Length=4", "Parent=Root",
        "Num Coords=1", "#1= 7 | 7 | 7", "Unknown1=-3",
        "BNDV", "BNDV Length=38", "Name Length=4", "Name=Box2", "Parent Length=6", "Parent=Engine",
        "Num Coords=1", "#1= 8 | 8 | 8", "Unknown1=9",
        "509 - FORM"};
    EXPECT_EQ(runs, expected);

    const DtrmRecord& d = h.tables.structure.DTRM;
    ASSERT_EQ(d.ETSH.size(), 2u);
    ASSERT_EQ(d.ETSH[0].Coords.size(), 1u);  // only the third group stays
    EXPECT_EQ(d.ETSH[0].Coords[0].x, 3.0f);
    ASSERT_EQ(d.BURN.size(), 1u);
    EXPECT_EQ(d.BURN[0].nUnknown1, 0.75f);
    EXPECT_EQ(d.NAVL.size(), 1u);
    EXPECT_EQ(d.BNDV.sName, "Box2");  // the second BNDV overwrote the first
    EXPECT_EQ(d.BNDV.nUnknown1, 9);

    const std::vector<TreeNode> tree = {{"", "Root", "SHIP"},       {"Root", "Engine", "Engine"},
                                        {"Engine", "Trail", "Trail"}, {"", "Trail2", "Trail2"},
                                        {"Engine", "Burn", "Burn"},   {"Root", "Box", "Box"},
                                        {"Engine", "Box2", "Box2"}};
    EXPECT_EQ(Nodes(h.sink.tree), Nodes(tree));
    EXPECT_EQ(h.sink.expanded,
              (std::vector<std::string>{"Trail", "Trail2", "Burn", "Box", "Box2", "Root", "Engine"}));
}

// What can stand right after an ETSH chunk's last group: each ends the
// groups, and the chunk that follows is read by its own run.
TEST(Hierarchy, EtshGroupsEndAtTheNextChunk) {
    const struct {
        const char* name;
        HodBuilder::Body follower;
        const char* readLine;  // a line only the follower's run writes
    } cases[] = {
        {"BNDV", [](HodBuilder& d) { d.Chunk("BNDV", [](HodBuilder& c) { c.Name("Box").Name("Root").Long(0).Long(0); }); },
         "BNDV Length=23"},
        {"NRML NAVL", [](HodBuilder& d) { test::Navl(d, {"nl1"}); }, "-------NRML NAVL---------"},
        {"BURN", [](HodBuilder& d) { d.Chunk("BURN", [](HodBuilder& c) { c.Name("B").Name("Root").Long(0).Float(1); }); },
         "BURN Length=21"},
        {"ETSH", [](HodBuilder& d) { d.Chunk("ETSH", [](HodBuilder& c) { c.Name("E").Name("Root"); }); },
         "ETSH Length=13"},
        {"FORM (end of the form)", [](HodBuilder&) {}, "-------FORM INFO---------" /* never */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HodBuilder b;
        Dtrm(
            b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); },
            [&](HodBuilder& d) {
                d.Chunk("ETSH", [](HodBuilder& e) { e.Name("Trail").Name("Root").Long(1).Floats({1, 2, 3}); });
                c.follower(d);
            });
        test::Info(b, "Owner");
        ReaderHarness h(b);
        ASSERT_NO_THROW(RunDtrm(h, false));
        const auto& log = h.sink.log;
        EXPECT_EQ(std::count(log.begin(), log.end(), "Group No=1"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "Group No=2"), 0);
        if (std::string(c.name) != "FORM (end of the form)") {
            EXPECT_EQ(std::count(log.begin(), log.end(), c.readLine), 1);
        }
        EXPECT_EQ(log.back(), std::to_string(h.stream.Position()) + " - FORM");
        const int64_t infoAt = static_cast<int64_t>(b.Size()) - 29 + 1;  // FORM INFO: 29 bytes
        EXPECT_EQ(h.stream.Position(), infoAt + 4);
    }
}

// A node that does not fit the tree goes in all the same, with a log line,
// and the form is read to its end.
TEST(Hierarchy, NodesTheTreeCannotTakeAsTheyStandStillGoIn) {
    const struct {
        const char* name;
        HodBuilder::Body joints;  // after the root joint
        std::vector<TreeNode> nodes;  // after the root node
        std::string line;
    } cases[] = {
        {"unknown parent", [](HodBuilder& h) { Joint(h, "Gun", "Nowhere"); }, {{"", "Gun", "Gun"}},
         "Tree: parent \"Nowhere\" of \"Gun\" is not in the tree; added at the top level"},
        {"empty parent", [](HodBuilder& h) { Joint(h, "Gun", ""); }, {{"", "Gun", "Gun"}},
         "Tree: \"Gun\" has no parent; added at the top level"},
        {"duplicate name",
         [](HodBuilder& h) {
             Joint(h, "Gun", "Root");
             Joint(h, "Gun", "Root");
         },
         {{"Root", "Gun", "Gun"}, {"Root", "Gun (2)", "Gun"}},
         "Tree: \"Gun\" is already a node; added as \"Gun (2)\""},
        {"a later joint named Root", [](HodBuilder& h) { Joint(h, "Root", "Root"); }, {{"Root", "Root (2)", "Root"}},
         "Tree: \"Root\" is already a node; added as \"Root (2)\""},
        {"ETSH with an unknown parent",
         [](HodBuilder&) {},
         {{"", "Trail", "Trail"}},
         "Tree: parent \"Hull\" of \"Trail\" is not in the tree; added at the top level"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HodBuilder joints;
        c.joints(joints);
        const int32_t count = 1 + static_cast<int32_t>(c.nodes.size()) - (std::string(c.name).rfind("ETSH", 0) == 0);
        HodBuilder b;
        Dtrm(
            b, count,
            [&](HodBuilder& h) {
                Joint(h, "First", "");
                h.Raw(joints.Bytes());
            },
            [&](HodBuilder& d) {
                if (std::string(c.name).rfind("ETSH", 0) == 0)
                    d.Chunk("ETSH", [](HodBuilder& e) { e.Name("Trail").Name("Hull"); });
            });
        test::Info(b, "Owner");
        ReaderHarness h(b, "x.hod");
        ASSERT_NO_THROW(RunDtrm(h, true));
        std::vector<TreeNode> nodes = {{"", "Root", "X"}};
        nodes.insert(nodes.end(), c.nodes.begin(), c.nodes.end());
        EXPECT_EQ(Nodes(h.sink.tree), Nodes(nodes));
        EXPECT_EQ(std::count(h.sink.log.begin(), h.sink.log.end(), c.line), 1);
        EXPECT_EQ(h.sink.log.back().substr(h.sink.log.back().size() - 6), "- FORM");  // read to the end
    }
}

TEST(Hierarchy, NoJointsGiveAnEmptyTable) {
    for (int32_t count : {0, -5}) {
        HodBuilder b;
        Dtrm(b, count, [](HodBuilder&) {});
        test::Info(b, "Owner");
        ReaderHarness h(b);
        ASSERT_NO_THROW(RunDtrm(h, true));
        EXPECT_TRUE(h.tables.structure.DTRM.HIER.empty());
        EXPECT_EQ(h.sink.log[4], "Num HIER=" + std::to_string(count));
        EXPECT_EQ(h.sink.log.back(), "29 - FORM");
    }
}

// Counts that the rest of the file cannot hold end the load before anything
// is sized from them.
TEST(Hierarchy, CorruptCountsEndTheLoadWithAReport) {
    const struct {
        const char* name;
        int32_t numJoints;
        HodBuilder::Body body;
        const char* message;
    } cases[] = {
        {"joint count", 0x7fffffff, [](HodBuilder&) {}, "nNumHIER=2147483647 records"},
        {"joint name count", 1, [](HodBuilder& h) { h.Long(1000000000).Zeros(60); },
         "nNameLength=1000000000 bytes do not fit in the 60 bytes left"},
        {"foreign data after an ETSH chunk", 1,
         [](HodBuilder& h) {
             Joint(h, "Root", "");
             h.Chunk("ETSH", [](HodBuilder& e) { e.Name("Trail").Name("Root"); });
             h.Raw("JUNKJUNK");
         },
         "nNumCoords=1263424842 records"},
        {"light count", 1,
         [](HodBuilder& h) {
             Joint(h, "Root", "");
             h.Typed("NRML", "NAVL", [](HodBuilder& n) { n.LongBE(3).Long(30000); });
         },
         "nNumNAVL=30000 records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HodBuilder b;
        Dtrm(b, c.numJoints, c.body);
        ReaderHarness h(b);
        try {
            RunDtrm(h, true);
            ADD_FAILURE() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tessary
