// The hierarchy form: joints, the ETSH, BURN, NAVL and BNDV runs, and the tree.

#include <gtest/gtest.h>

#include "readers/HierarchyTree.h"
#include "readers/ReadDTRM.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::Dtrm;
using test::DtrmModel;
using test::HodBuilder;
using test::Joint;
using test::ModelWithDtrm;
using test::ReaderHarness;
using test::TempDir;

// Tree nodes as "parent > key: text", for comparing and printing.
std::vector<std::string> Nodes(const std::vector<TreeNode>& nodes) {
    std::vector<std::string> out;
    // The key and the text stand apart because they can differ: a second joint "Gun" under "Root"
    // prints as "Root > Gun (2): Gun", and a top-level node has nothing before the " > ".
    for (const TreeNode& n : nodes) out.push_back(n.parentKey + " > " + n.key + ": " + n.text);
    return out;
}

// Sets the one option these tests vary and leaves the rest of LoadOptions at its defaults.
LoadOptions ShowHierarchy(bool ticked = true) {
    LoadOptions options;
    options.showHierarchy = ticked;
    return options;
}

// With no chunk after HIER, the ETSH, BURN, NAVL and BNDV runs have nothing to read, so the same
// position is logged four times. The test also pins each joint's log lines, the stored fields and
// the tree.
TEST(Hierarchy, JointsOnlyEndAllFourRunsAtOnce) {
    // The records take 63, 69 and 69 bytes: two length fields, the name bytes and 51 bytes of
    // floats and flags. With the 4-byte count that gives HIER Length=205, and the form's type id
    // plus the HIER header bring it to FORM Length=217.
    const DtrmModel m = ModelWithDtrm([](HodBuilder&) {}, 3, [](HodBuilder& h) {
        Joint(h, "Base", "");                          // the root, whatever its name
        Joint(h, "Turret", "Root", 5);
        // The explicit length of 4 keeps the zero byte and the "n" after it, where a plain literal
        // would stop at "Gu". The log therefore shows Name Length=4 beside the three-letter
        // Name=Gun.
        Joint(h, std::string("Gu\0n", 4), "Turret");   // a zero byte inside a name is dropped
    });
    // Logged positions count from 1. The form fills 8 + 217 = 225 bytes, so its end is logged as
    // At(226), and the " - FORM" line stands 4 bytes later, after the id there has been read, at
    // At(230).
    const std::vector<std::string> expected = {
        m.At(1),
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
        // The four runs of the hierarchy start at the form's end; the last
        // one's line names the id found there.
        m.At(226), m.At(226), m.At(226), m.At(226), m.At(230) + " - FORM"};
    // Both passes expect the same log, tree and expanded list, so the option must not change what
    // is read or kept.
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "Show Hierarchy ticked" : "not ticked");
        TempDir dir;
        const test::Loaded l = test::LoadFixture(m.b, dir, ShowHierarchy(ticked), "Frigate.hod");
        ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
        const std::vector<std::string> lines =
            test::Lines(l.sink.log, "FORM Length=217", m.At(230) + " - FORM");
        // This check also guards the step back below: a non-empty result means "FORM Length=217"
        // is in the log, so `head` is not the end iterator.
        ASSERT_FALSE(lines.empty());
        const auto head = std::find(l.sink.log.begin(), l.sink.log.end(), "FORM Length=217");
        // The position line comes just before the form's length line. It is taken by its place,
        // not searched for, since the same bare number could also occur elsewhere in the log.
        std::vector<std::string> actual = {*(head - 1)};
        actual.insert(actual.end(), lines.begin(), lines.end());
        EXPECT_EQ(actual, expected);
        const DtrmRecord& d = l.outcome.model->structure.DTRM;
        ASSERT_EQ(d.HIER.size(), 3u);
        EXPECT_EQ(d.HIER[2].sName, "Gun");
        EXPECT_EQ(d.HIER[1].Offset.x, 5.0f);
        EXPECT_EQ(d.HIER[1].ByteData, (std::array<uint8_t, 3>{1, 2, 255}));
        // The model keeps the tree whether it is shown or not.
        const std::vector<TreeNode> tree = {
            {"", "Root", "FRIGATE"}, {"Root", "Turret", "Turret"}, {"Turret", "Gun", "Gun"}};
        // "Base" appears nowhere in the tree: the first joint becomes the node with key "Root" and
        // takes its text from the file name. That is why "Turret", whose parent is "Root", finds
        // its place.
        EXPECT_EQ(Nodes(l.shown.tree), Nodes(tree));
        EXPECT_EQ(l.shown.expanded, (std::vector<std::string>{"Root", "Turret", "Gun"}));
    }
}

// Runs ReadHIER directly, without a whole load, because just the path differs between the cases.
TEST(Hierarchy, RootTextIsTheUpperCasedFileName) {
    HodBuilder b;
    Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
    // The directory goes for both kinds of slash, and then just the last extension, in either
    // case: "kus_Carrier.v2.HOD" keeps its ".v2". A name without a dot is used whole.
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
        h.options.showHierarchy = true;
        // The typed header is 12 bytes: the id FORM, its length and the type DTRM. The HIER chunk
        // starts right behind it.
        const Chunk hier = h.Enter(12);  // after the form's typed header
        HierarchyTree tree(h.ctx, &h.model.structure.tree);
        DtrmRecord d;
        ReadHIER(h.ctx, hier, d, tree);
        const std::vector<TreeNode> nodes = h.Lists().tree;
        ASSERT_EQ(nodes.size(), 1u) << c.path;
        EXPECT_EQ(nodes[0].key, "Root");
        EXPECT_EQ(nodes[0].text, c.text) << c.path;
        // The reader has to stop exactly at the chunk's end, since whatever is read next starts
        // from the stream's position.
        EXPECT_EQ(h.stream.Offset(), hier.end);
    }
}

// One form with every run: two ETSH chunks (three groups, then one), a BURN
// chunk, a NAVL chunk and two BNDV chunks.
DtrmModel AllRuns() {
    // The body below writes the chunks in the order the runs read them: ETSH, BURN, NAVL, BNDV.
    // The expected positions in the test that uses this model depend on the byte sizes here, so a
    // changed name or coordinate moves every later position.
    return ModelWithDtrm(
        [](HodBuilder& d) {
            // No group count is stored; the chunk's length alone tells where the groups stop. Here
            // it is 9 + 10 bytes of names and groups of 16, 28 and 16 bytes, 79 in all.
            d.Chunk("ETSH", [](HodBuilder& c) {
                c.Name("Trail").Name("Engine");
                c.Long(1).Floats({1, 1, 1});
                c.Long(2).Floats({2, 2, 2}).Floats({2.5f, 2.5f, 2.5f});
                // One coordinate, unlike the two of the group before, so the test can tell that
                // `Coords` holds the last group and not the one with the most points.
                c.Long(1).Floats({3, 3, 3});
            });
            d.Chunk("ETSH", [](HodBuilder& c) {
                c.Name("Trail2").Long(0);  // empty parent
                c.Long(1).Floats({4, 4, 4});
            });
            d.Chunk("BURN", [](HodBuilder& c) {
                c.Name("Burn").Name("Engine");
                c.Long(2).Floats({5, 5, 5}).Floats({6, 6, 6});
                // This value is stored after the coordinates, but the expected log shows
                // Unknown1=0.75 before the "#1=" line. For BNDV the log keeps the file order.
                c.Float(0.75f);  // nUnknown1, a float here
            });
            // A light's colour is written as floats and logged scaled to 255, so the four ones
            // show as "255 | 255 | 255 | 255". The value 0.25 after them is logged unscaled.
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
        },
        2,
        [](HodBuilder& h) {
            Joint(h, "Root", "");
            Joint(h, "Engine", "Root");
        });
}

// HIER holds 4 + 63 + 69 = 136 bytes, so the joints end 156 bytes into the form and the first run
// is logged at At(157). The two ETSH chunks take 87 and 38 bytes, which puts BURN at 281, logged
// as At(282).
TEST(Hierarchy, DetailRunsLogEveryFieldAndKeepEveryChunkAndGroup) {
    const DtrmModel m = AllRuns();
    TempDir dir;
    const test::Loaded l = test::LoadFixture(m.b, dir, ShowHierarchy(), "ship.hod");
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    // Each run starts with its position line, after the joints.
    const std::vector<std::string> expected = {
        m.At(157),
        "ETSH", "ETSH Length=79", "Name Length=5", "Name=Trail", "Parent Length=6", "Parent=Engine",
        "Group No=1", "Num Coords=1", "#1= 1 | 1 | 1",
        "Group No=2", "Num Coords=2", "#1= 2 | 2 | 2", "#2= 2.5 | 2.5 | 2.5",
        "Group No=3", "Num Coords=1", "#1= 3 | 3 | 3",
        "ETSH", "ETSH Length=30", "Name Length=6", "Name=Trail2", "Parent Length=0", "Parent=",
        "Group No=1", "Num Coords=1", "#1= 4 | 4 | 4",
        "Tree: \"Trail2\" has no parent; added at the top level",
        m.At(282),
        "BURN", "BURN Length=50", "Name Length=4", "Name=Burn", "Parent Length=6", "Parent=Engine",
        "Num Coords=2", "Unknown1=0.75", "#1= 5 | 5 | 5", "#2= 6 | 6 | 6",
        m.At(340),
        "-------NRML NAVL---------",  // in the hierarchy: no line of its header fields
        "Name=nl1 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        m.At(416),
        "BNDV", "BNDV Length=35", "Name Length=3", "Name=Box", "Parent Length=4", "Parent=Root",
        "Num Coords=1", "#1= 7 | 7 | 7", "Unknown1=-3",
        "BNDV", "BNDV Length=38", "Name Length=4", "Name=Box2", "Parent Length=6", "Parent=Engine",
        "Num Coords=1", "#1= 8 | 8 | 8", "Unknown1=9",
        m.At(509) + " - FORM"};
    EXPECT_EQ(test::Lines(l.sink.log, m.At(157), m.At(509) + " - FORM"), expected);

    const StructureTables& s = l.outcome.model->structure;
    const DtrmRecord& d = s.DTRM;
    ASSERT_EQ(d.ETSH.size(), 2u);
    // The size is asserted before the groups are indexed; a reader that kept just the last group
    // would stop here instead of reading out of range.
    ASSERT_EQ(d.ETSH[0].groups.size(), 3u);  // every group, in file order
    ASSERT_EQ(d.ETSH[0].groups[1].size(), 2u);
    EXPECT_EQ(d.ETSH[0].groups[1][1].x, 2.5f);
    ASSERT_EQ(d.ETSH[0].Coords.size(), 1u);  // the last group
    EXPECT_EQ(d.ETSH[0].Coords[0].x, 3.0f);
    EXPECT_EQ(d.ETSH[1].sParent, "");
    ASSERT_EQ(d.BURN.size(), 1u);
    EXPECT_EQ(d.BURN[0].nUnknown1, 0.75f);
    ASSERT_EQ(s.NAVL.size(), 1u);
    EXPECT_EQ(s.NAVL[0].lights.size(), 1u);
    ASSERT_EQ(d.BNDV.size(), 2u);  // both kept
    EXPECT_EQ(d.BNDV[0].sName, "Box");
    EXPECT_EQ(d.BNDV[0].nUnknown1, -3);
    EXPECT_EQ(d.BNDV[1].sName, "Box2");
    EXPECT_EQ(d.BNDV[1].nUnknown1, 9);

    // Nodes come in reading order, joints first and then the chunks of each run. The light "nl1"
    // gets no node, and "Trail2", with its empty parent, stands at the top level.
    const std::vector<TreeNode> tree = {{"", "Root", "SHIP"},       {"Root", "Engine", "Engine"},
                                        {"Engine", "Trail", "Trail"}, {"", "Trail2", "Trail2"},
                                        {"Engine", "Burn", "Burn"},   {"Root", "Box", "Box"},
                                        {"Engine", "Box2", "Box2"}};
    EXPECT_EQ(Nodes(l.shown.tree), Nodes(tree));
    EXPECT_EQ(l.shown.expanded,
              (std::vector<std::string>{"Root", "Engine", "Trail", "Trail2", "Burn", "Box", "Box2"}));
}

// The position lines of a log part: the runs' start lines and the "- FORM"
// line after them.
std::vector<std::string> PositionLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // An empty line has to be ruled out first: find_first_not_of returns npos for it as well, so
    // it would pass as a line of digits.
    for (const std::string& line : lines)
        if (!line.empty() && (line.find_first_not_of("0123456789") == std::string::npos ||
                              line.find(" - FORM") != std::string::npos))
            out.push_back(line);
    return out;
}

// What can stand right after an ETSH chunk's last group: the groups end at
// the chunk's end, the chunk that follows is read by its own reader, and the
// runs between them start where it stands.
TEST(Hierarchy, EtshGroupsEndAtTheChunksEnd) {
    // `runsBefore` counts the runs after ETSH whose start line falls at the follower. BURN, NAVL
    // and BNDV all start there when BNDV follows, so it is 3; when BURN follows, BURN alone starts
    // there and the others start at the form's end. A second ETSH belongs to the run already under
    // way, so it gives 0.
    const struct {
        const char* name;
        HodBuilder::Body follower;
        const char* readLine;  // a line only the follower's reader writes
        int runsBefore;        // run start lines at the follower
    } cases[] = {
        {"BNDV", [](HodBuilder& d) { d.Chunk("BNDV", [](HodBuilder& c) { c.Name("Box").Name("Root").Long(0).Long(0); }); },
         "BNDV Length=23", 3},
        {"NRML NAVL", [](HodBuilder& d) { test::Navl(d, {"nl1"}); }, "-------NRML NAVL---------", 2},
        {"BURN", [](HodBuilder& d) { d.Chunk("BURN", [](HodBuilder& c) { c.Name("B").Name("Root").Long(0).Float(1); }); },
         "BURN Length=21", 1},
        {"ETSH", [](HodBuilder& d) { d.Chunk("ETSH", [](HodBuilder& c) { c.Name("E").Name("Root"); }); },
         "ETSH Length=13", 0},
        {"the end of the form", [](HodBuilder&) {}, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t followerAt = 0;
        const DtrmModel m = ModelWithDtrm([&](HodBuilder& d) {
            d.Chunk("ETSH", [](HodBuilder& e) { e.Name("Trail").Name("Root").Long(1).Floats({1, 2, 3}); });
            // Taken between the two chunks, this is the first one's end and the follower's start.
            // It is compared with file positions below, so it must count from the start of the
            // file.
            followerAt = static_cast<int64_t>(d.Size());
            c.follower(d);
        });
        TempDir dir;
        const test::Loaded l = test::LoadFixture(m.b, dir);
        ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
        const auto& log = l.sink.log;
        // No follower writes a group of its own, so a "Group No=2" line could only come from
        // reading the follower's bytes as another group.
        EXPECT_EQ(test::Count(log, "Group No=1"), 1);
        EXPECT_EQ(test::Count(log, "Group No=2"), 0);
        if (c.readLine) {
            EXPECT_EQ(test::Count(log, c.readLine), 1);
        }
        ASSERT_EQ(l.outcome.model->structure.DTRM.ETSH.size(), c.name == std::string("ETSH") ? 2u : 1u);
        EXPECT_EQ(l.outcome.model->structure.DTRM.ETSH[0].groups.size(), 1u);

        const std::string formEnd = std::to_string(m.infoAt);
        std::vector<std::string> expected;
        // Three start lines remain after the group, one for each run behind ETSH. With NAVL as
        // follower the first two are followerAt + 1 and the third is infoAt + 1.
        for (int i = 0; i < 3; ++i)
            expected.push_back(std::to_string((i < c.runsBefore ? followerAt : m.infoAt) + 1));
        expected.push_back(std::to_string(m.infoAt + 5) + " - FORM");
        // The search begins at the coordinate line, which leaves out the start line of the ETSH
        // run itself.
        EXPECT_EQ(PositionLines(test::Lines(log, "#1= 1 | 2 | 3", expected.back())), expected);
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
        bool etsh;  // an ETSH chunk whose parent is not a joint
    } cases[] = {
        {"unknown parent", [](HodBuilder& h) { Joint(h, "Gun", "Nowhere"); }, {{"", "Gun", "Gun"}},
         "Tree: parent \"Nowhere\" of \"Gun\" is not in the tree; added at the top level", false},
        {"empty parent", [](HodBuilder& h) { Joint(h, "Gun", ""); }, {{"", "Gun", "Gun"}},
         "Tree: \"Gun\" has no parent; added at the top level", false},
        {"duplicate name",
         [](HodBuilder& h) {
             Joint(h, "Gun", "Root");
             Joint(h, "Gun", "Root");
         },
         {{"Root", "Gun", "Gun"}, {"Root", "Gun (2)", "Gun"}},
         "Tree: \"Gun\" is already a node; added as \"Gun (2)\"", false},
        // The suffix is the lowest free number: a joint already named "Gun (3)" is passed over.
        {"duplicates around a name that holds a suffix",
         [](HodBuilder& h) {
             Joint(h, "Gun", "Root");
             Joint(h, "Gun (3)", "Root");
             // The first of these becomes "Gun (2)". The next finds both "Gun (2)" and "Gun (3)"
             // taken and becomes "Gun (4)", and the last becomes "Gun (5)".
             for (int i = 0; i < 3; ++i) Joint(h, "Gun", "Root");
         },
         {{"Root", "Gun", "Gun"},
          {"Root", "Gun (3)", "Gun (3)"},
          {"Root", "Gun (2)", "Gun"},
          {"Root", "Gun (4)", "Gun"},
          {"Root", "Gun (5)", "Gun"}},
         "Tree: \"Gun\" is already a node; added as \"Gun (4)\"", false},
        {"a later joint named Root", [](HodBuilder& h) { Joint(h, "Root", "Root"); }, {{"Root", "Root (2)", "Root"}},
         "Tree: \"Root\" is already a node; added as \"Root (2)\"", false},
        {"ETSH with an unknown parent", [](HodBuilder&) {}, {{"", "Trail", "Trail"}},
         "Tree: parent \"Hull\" of \"Trail\" is not in the tree; added at the top level", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each expected node stands for one joint, except the ETSH node, and the root joint adds
        // one. The case with five nodes therefore stores a count of 6; a wrong count would make
        // the reader stop early or run past the records.
        const int32_t count = 1 + static_cast<int32_t>(c.nodes.size()) - (c.etsh ? 1 : 0);
        const DtrmModel m = ModelWithDtrm(
            [&](HodBuilder& d) {
                if (c.etsh) d.Chunk("ETSH", [](HodBuilder& e) { e.Name("Trail").Name("Hull"); });
            },
            count,
            [&](HodBuilder& h) {
                // The root joint is deliberately not called "Root", yet the cases name "Root" as
                // parent, so they rely on the first joint getting that key.
                Joint(h, "First", "");
                c.joints(h);
            });
        TempDir dir;
        const test::Loaded l = test::LoadFixture(m.b, dir, ShowHierarchy(), "x.hod");
        EXPECT_TRUE(l.outcome.completed) << l.outcome.error;
        std::vector<TreeNode> nodes = {{"", "Root", "X"}};
        nodes.insert(nodes.end(), c.nodes.begin(), c.nodes.end());
        EXPECT_EQ(Nodes(l.shown.tree), Nodes(nodes));
        // Exactly one match is expected even where several nodes are renamed, because each line
        // names the new key: "Gun (4)" is given out once.
        EXPECT_EQ(test::Count(l.sink.log, c.line), 1);
        EXPECT_EQ(test::Count(l.sink.log, std::to_string(m.infoAt + 5) + " - FORM"), 1);  // read to the end
    }
}

// A negative count is logged as it stands and then treated like zero. Without a first joint there
// is no root node either, so the tree stays empty. The form is 24 bytes long, which puts the " -
// FORM" line at At(29).
TEST(Hierarchy, NoJointsGiveAnEmptyTable) {
    for (int32_t count : {0, -5}) {
        SCOPED_TRACE(count);
        const DtrmModel m = ModelWithDtrm([](HodBuilder&) {}, count, [](HodBuilder&) {});
        TempDir dir;
        const test::Loaded l = test::LoadFixture(m.b, dir, ShowHierarchy());
        EXPECT_TRUE(l.outcome.completed) << l.outcome.error;
        EXPECT_TRUE(l.outcome.model->structure.DTRM.HIER.empty());
        EXPECT_TRUE(l.shown.tree.empty());
        EXPECT_EQ(test::Count(l.sink.log, "Num HIER=" + std::to_string(count)), 1);
        EXPECT_EQ(test::Count(l.sink.log, m.At(29) + " - FORM"), 1);
    }
}

// A count that its chunk cannot hold, or bytes that are no chunk, fail that
// chunk before anything is sized from them; the report names the reader and
// the walk goes on to the owner.
TEST(Hierarchy, CorruptChunksFailAndTheWalkGoesOn) {
    // The offsets in the reports count from 0, unlike the logged positions. FORM DTRM starts at
    // 50, so the joint count ends at 50 + 24 = 74, and a form with the single joint "Root" has its
    // next chunk at 137. The record sizes are minimums with empty names: 59 bytes for a joint and
    // 46 for a light. "JUNK" read as a little-endian integer gives 1263424842.
    const struct {
        const char* name;
        int32_t numJoints;
        HodBuilder::Body joints;
        HodBuilder::Body rest;
        const char* report;  // the reader's report, after "failed at offset N: "
    } cases[] = {
        {"joint count", 0x7fffffff, [](HodBuilder&) {}, [](HodBuilder&) {},
         "ReadDTRM failed at offset 74: nNumHIER=2147483647 records of 59 bytes do not fit in the 0 bytes left"},
        {"joint name count", 1, [](HodBuilder& h) { h.Long(1000000000).Zeros(60); }, [](HodBuilder&) {},
         "ReadDTRM failed at offset 78: nNameLength=1000000000 bytes do not fit in the 60 bytes left"},
        {"foreign bytes for an ETSH group count", 1, [](HodBuilder& h) { Joint(h, "Root", ""); },
         [](HodBuilder& d) { d.Chunk("ETSH", [](HodBuilder& e) { e.Name("Trail").Name("Root").Raw("JUNKJUNK"); }); },
         "ReadDTRM failed at offset 166: nNumCoords=1263424842 records of 12 bytes do not fit in the 4 bytes left"},
        {"light count", 1, [](HodBuilder& h) { Joint(h, "Root", ""); },
         [](HodBuilder& d) { d.Typed("NRML", "NAVL", [](HodBuilder& n) { n.LongBE(3).Long(30000); }); },
         "ReadDTRM failed at offset 157: nNumNAVL=30000 records of 46 bytes do not fit in the 0 bytes left"},
        {"BNDV cut before its integer", 1, [](HodBuilder& h) { Joint(h, "Root", ""); },
         [](HodBuilder& d) { d.Chunk("BNDV", [](HodBuilder& c) { c.Name("Box").Name("Root").Long(0); }); },
         "ReadDTRM failed at offset 164: reads past the end of its chunk at offset 164"},
        {"bytes that begin no chunk", 1, [](HodBuilder& h) { Joint(h, "Root", ""); },
         [](HodBuilder& d) { d.Raw("junkjunk"); },
         "LoadHOD failed at offset 137: the bytes here do not begin a chunk; the 8 bytes to the end of FORM DTRM "
         "are not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DtrmModel m = ModelWithDtrm(c.rest, c.numJoints, c.joints);
        TempDir dir;
        const test::Loaded l = test::LoadFixture(m.b, dir, ShowHierarchy());
        // The load counts as failed although the walk went on, and the outcome carries the report
        // word for word.
        EXPECT_EQ(l.outcome.end, LoadEnd::Failed);
        EXPECT_EQ(l.outcome.error, c.report);
        EXPECT_EQ(l.outcome.ExitStatus(), 1);
        const auto& log = l.sink.log;
        // Count compares whole lines, so the closing "Not read completely: " line, which repeats
        // the report, is not counted here.
        EXPECT_EQ(test::Count(log, c.report), 1);
        EXPECT_EQ(test::Count(log, "sName=Owner"), 1);  // the owner, after the failed chunk
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), std::string("Not read completely: ") + c.report);
    }
}

}  // namespace
}  // namespace tessary
