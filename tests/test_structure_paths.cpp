// Navigation lights, dock paths and markers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "readers/ReadDOCK.h"
#include "readers/ReadMRKR.h"
#include "readers/ReadNAVL.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::DtrmModel;
using test::HodBuilder;
using test::ModelWithDtrm;
using test::ReaderHarness;
using test::TempDir;

TEST(NavLights, ColourIsClampedAndRoundedHalfToEven) {
    const struct {
        float in;
        float clamped;
        int byte;
    } cases[] = {
        {1.5f, 1, 255}, {0.5f, 0.5f, 128},  // 127.5 goes to the even 128
        {-0.2f, 0, 0},  {1, 1, 255},
        {0.498f, 0.498f, 127}, {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {126.5f / 255.0f, 126.5f / 255.0f, 126},  // 126.5 goes to the even 126
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ClampColour(c.in), c.clamped);
        EXPECT_EQ(ColourByte(ClampColour(c.in)), c.byte);
    }
}

// The record keeps the clamped colour, the log shows its bytes; in the
// hierarchy's run the chunk's header fields are not logged.
TEST(NavLights, ChunkKeepsTheClampedColourAndLogsItsBytes) {
    HodBuilder b;
    b.Typed("NRML", "NAVL", [](HodBuilder& c) {
        c.LongBE(3).Long(1);  // nUnknown1, nNumNAVL
        test::Light(c, std::string("nl\0" "1", 4), {1.5f, 0.5f, -0.2f, 1});
    });
    for (NavlStyle style : {NavlStyle::Lights, NavlStyle::InHierarchy}) {
        SCOPED_TRACE(style == NavlStyle::Lights ? "lights" : "in the hierarchy");
        ReaderHarness h(b);
        const Chunk c = h.Enter();
        const NavlRecord navl = ReadNAVL(h.ctx, c, style);
        EXPECT_EQ(h.stream.Offset(), c.end);  // 12 + 8 + 46 + 4 + 7 bytes
        std::vector<std::string> expected = {"-------NRML NAVL---------", "NRML NAVL, nUnknown1=3, nNumNAVL=1",
                                             "Name=nl1 7 | 1 | 2 | 3", "Type=default 255 | 128 | 0 | 255 | 0.25 | 1"};
        if (style == NavlStyle::InHierarchy) expected.erase(expected.begin() + 1);
        EXPECT_EQ(h.sink.log, expected);
        EXPECT_EQ(navl.sNAVL, "NAVL");
        EXPECT_EQ(SwapLong(navl.nUnknown1), 3);
        ASSERT_EQ(navl.lights.size(), 1u);
        const NavLight& light = navl.lights[0];
        EXPECT_EQ(light.sName, "nl1");
        EXPECT_EQ(light.sType, "default");
        EXPECT_EQ(light.Coords.z, 3.0f);
        EXPECT_EQ(light.Colour, (std::array<float, 4>{1, 0.5f, 0, 1}));
        EXPECT_EQ(light.ColourBytes, (std::array<uint8_t, 4>{255, 128, 0, 255}));
        EXPECT_EQ(light.nUnknown4, 1);
    }
}

// Two NAVL chunks after the glow forms, no DOCK chunk: each is logged with
// its header line and kept, and the four light and dock runs end at the
// form after them.
TEST(NavLights, RunAfterTheGlowFormsReadsAndKeepsEveryChunk) {
    const DtrmModel m = ModelWithDtrm([](HodBuilder& d) {
        test::Glow(d, "Glow1");
        test::Navl(d, {"a", "b"});
        test::Navl(d, {"c"});
    });
    TempDir dir;
    const test::Loaded l = test::LoadFixture(m.b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    const std::string end = std::to_string(m.infoAt), after = std::to_string(m.infoAt + 1);
    const std::vector<std::string> expected = {
        "ReadNAVL: NRML | NAVL", "-------NRML NAVL---------", "NRML NAVL, nUnknown1=3, nNumNAVL=2",
        "Name=a 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        "Name=b 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        "ReadNAVL: NRML | NAVL", "-------NRML NAVL---------", "NRML NAVL, nUnknown1=3, nNumNAVL=1",
        "Name=c 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        "ReadNAVL: FORM | INFO", "ReadNAVL: " + end,  // what ends the run, and its offset
        end,                                          // the dock run's offset
        "ReadNAVL: FORM | INFO", "ReadNAVL: " + end, end,
        "ReadMRKR: FORM | INFO", "ReadMRKR: " + after, "ReadCOLD: FORM | INFO", "ReadCOLD: " + after,
        "ReadBSRM: " + after};
    EXPECT_EQ(test::Lines(l.sink.log, "ReadNAVL: NRML | NAVL", "ReadBSRM: " + after), expected);
    const auto& navl = l.outcome.model->structure.NAVL;
    ASSERT_EQ(navl.size(), 2u);
    ASSERT_EQ(navl[0].lights.size(), 2u);
    EXPECT_EQ(navl[0].lights[1].sName, "b");
    ASSERT_EQ(navl[1].lights.size(), 1u);
    EXPECT_EQ(navl[1].lights[0].sName, "c");
}

TEST(NavLights, CountsAboveTheSixteenBitCounterFailTheChunk) {
    for (const char* field : {"nNumNAVL", "nNameLength"}) {
        SCOPED_TRACE(field);
        HodBuilder b;
        b.Typed("NRML", "NAVL", [&](HodBuilder& c) {
            c.LongBE(3);
            if (std::string(field) == "nNumNAVL") {
                c.Long(40000);
            } else {
                c.Long(1).Long(40000).Zeros(100);
            }
        });
        ReaderHarness h(b);
        const Chunk c = h.Enter();
        try {
            ReadNAVL(h.ctx, c, NavlStyle::Lights);
            ADD_FAILURE() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("overflow: ") + field + "=40000"), std::string::npos)
                << e.what();
        }
    }
}

// A dock path's points are 64 bytes when its nUnknown2 is 10, else 60.
void DockPathRecord(HodBuilder& c, int32_t unknown2, int32_t points) {
    c.Name("path1").Name("World");
    c.Long(6).Long(unknown2).Long(1).Long(0).Long(99);  // nUnknown1..5
    c.Name("Fighter");                                  // sCanDockList
    c.Long(0).Name("");                                 // nUnknown6, sShareList
    c.Long(points);
    for (int32_t p = 0; p < points; ++p) {
        c.Floats({0, 0, float(-10 * p)}).Floats({0, -3.141593f, 0});
        c.Zeros(unknown2 == 10 ? 40 : 36);
    }
}

TEST(DockPaths, PointSizeFollowsTheSecondUnknown) {
    for (int32_t unknown2 : {10, 11}) {
        SCOPED_TRACE(unknown2);
        HodBuilder b;
        b.Chunk("DOCK", [&](HodBuilder& c) {
            c.Long(1);
            DockPathRecord(c, unknown2, 2);
        });
        ReaderHarness h(b);
        const Chunk c = h.Enter();
        const DockRecord dock = ReadDOCK(h.ctx, c);
        EXPECT_EQ(h.stream.Offset(), c.end);  // the points fill the chunk
        const std::vector<std::string> expected = {
            "-------DOCK---------", "DOCK Num Dock Paths=1", "Name=path1, Attach=World",
            "6 | " + std::to_string(unknown2) + " | 1 | 0 | 7",  // nUnknown1..4, the list's byte count
            "Can Dock List=Fighter", "0 | 0", "Share List=", "Num Path Points=2",
            "Position=0 | 0 | 0", "Angle=0 | -3.141593 | 0", "Position=0 | 0 | -10", "Angle=0 | -3.141593 | 0"};
        EXPECT_EQ(h.sink.log, expected);
        ASSERT_EQ(dock.paths.size(), 1u);
        EXPECT_EQ(dock.paths[0].nUnknown5, 99);
        ASSERT_EQ(dock.paths[0].points.size(), 2u);
        EXPECT_EQ(dock.paths[0].points[1].Position.z, -10.0f);
    }
}

// The two light runs and the two dock runs, one chunk each: each run's end
// is logged with what stands after it, and every chunk is kept.
TEST(DockPaths, LightAndDockRunsTakeTurns) {
    int64_t dock1At = 0, navl2At = 0, dock2At = 0, markerAt = 0;
    const DtrmModel m = ModelWithDtrm([&](HodBuilder& d) {
        test::Glow(d, "Glow1");
        test::Navl(d, {"a"});
        dock1At = static_cast<int64_t>(d.Size());
        test::Dock(d, "path1");
        navl2At = static_cast<int64_t>(d.Size());
        test::Navl(d, {"b"});
        dock2At = static_cast<int64_t>(d.Size());
        test::Dock(d, "path2");
        markerAt = static_cast<int64_t>(d.Size());
        test::Marker(d, "marker1");
    });
    TempDir dir;
    const test::Loaded l = test::LoadFixture(m.b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    // A DOCK chunk's count of paths stands where a typed header has its type.
    const std::string dockType = std::string("DOCK | ") + std::string("\x01\0\0\0", 4);
    const std::vector<std::string> light = {"Type=default 255 | 255 | 255 | 255 | 0.25 | 1"};
    const std::vector<std::string> expected = {
        "ReadNAVL: NRML | NAVL", "-------NRML NAVL---------", "NRML NAVL, nUnknown1=3, nNumNAVL=1",
        "Name=a 7 | 1 | 2 | 3", light[0],
        "ReadNAVL: " + dockType, "ReadNAVL: " + std::to_string(dock1At),
        "-------DOCK---------", "DOCK Num Dock Paths=1", "Name=path1, Attach=Root", "6 | 11 | 1 | 0 | 7",
        "Can Dock List=Fighter", "0 | 0", "Share List=", "Num Path Points=0",
        std::to_string(navl2At),
        "ReadNAVL: NRML | NAVL", "-------NRML NAVL---------", "NRML NAVL, nUnknown1=3, nNumNAVL=1",
        "Name=b 7 | 1 | 2 | 3", light[0],
        "ReadNAVL: " + dockType, "ReadNAVL: " + std::to_string(dock2At),
        "-------DOCK---------", "DOCK Num Dock Paths=1", "Name=path2, Attach=Root", "6 | 11 | 1 | 0 | 7",
        "Can Dock List=Fighter", "0 | 0", "Share List=", "Num Path Points=0",
        std::to_string(markerAt),
        "FORMMRKR: Name=marker1, Parent=Root",
        "ReadMRKR: " + std::to_string(m.infoAt + 1)};  // after markers, no line of what ends the run
    EXPECT_EQ(test::Lines(l.sink.log, "ReadNAVL: NRML | NAVL", "ReadMRKR: " + std::to_string(m.infoAt + 1)),
              expected);
    const StructureTables& s = l.outcome.model->structure;
    ASSERT_EQ(s.NAVL.size(), 2u);
    ASSERT_EQ(s.DOCK.size(), 2u);
    EXPECT_EQ(s.DOCK[0].paths[0].sName, "path1");
    EXPECT_EQ(s.DOCK[1].paths[0].sName, "path2");
    ASSERT_EQ(s.MRKR.size(), 1u);
}

TEST(Markers, FormKeepsItsHeadAndEveryKeyFrameChunk) {
    HodBuilder b;
    test::Marker(b, "marker1", [](HodBuilder& k) {
        k.Typed("NRML", "ANIM", [](HodBuilder& a) { a.Long(2).Floats({0, 1}); });
        k.Typed("NRML", "ANIM", [](HodBuilder& a) { a.Long(0); });
    });
    // FORM MRKR 12, NRML HEAD 12 + 4 + 11 + 8 + 56, FORM KEYF 12, the ANIM chunks.
    const int64_t firstAnim = 12 + 91 + 12, secondAnim = firstAnim + 12 + 12;
    ReaderHarness h(b);
    const Chunk c = h.Enter();
    const MarkerRecord m = ReadMRKR(h.ctx, c, "FORMMRKR");
    EXPECT_EQ(h.stream.Offset(), c.end);
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{
                              "FORMMRKR: Name=marker1, Parent=Root",
                              "Skipped NRML ANIM Length=16 at offset " + std::to_string(firstAnim) + ": not read",
                              "Skipped NRML ANIM Length=8 at offset " + std::to_string(secondAnim) + ": not read"}));
    EXPECT_EQ(m.sHeaderId, "FORM");
    EXPECT_EQ(m.sType, "MRKR");
    EXPECT_EQ(m.sId2, "NRML");
    EXPECT_EQ(m.sType2, "HEAD");
    EXPECT_EQ(m.nUnknown1, 1);
    EXPECT_EQ(m.sName, "marker1");
    EXPECT_EQ(m.sParent, "Root");
    EXPECT_TRUE(m.hasKeyFrames);
    ASSERT_EQ(m.keyFrames.size(), 2u);
    EXPECT_EQ(m.keyFrames[0].sType, "ANIM");
    EXPECT_EQ(m.keyFrames[0].offset, firstAnim);
    EXPECT_EQ(m.keyFrames[0].bytes.size(), 12u);  // after its typed header
    EXPECT_EQ(m.keyFrames[1].bytes.size(), 4u);
}

// The first marker of the run is labelled with its form, the later ones with
// the key-frame form that stood before them; a marker with no key frames is
// read all the same. After the markers only the run's end position is logged.
TEST(Markers, RunLabelsItsMarkersAndLogsWhereItEnds) {
    int64_t coldAt = 0;
    const DtrmModel m = ModelWithDtrm([&](HodBuilder& d) {
        test::Marker(d, "marker1");
        test::Marker(d, "marker2", nullptr);
        test::Marker(d, "marker3");
        coldAt = static_cast<int64_t>(d.Size());
        test::Cold(d, "Root");
    });
    TempDir dir;
    const test::Loaded l = test::LoadFixture(m.b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    const std::vector<std::string> expected = {
        "FORMMRKR: Name=marker1, Parent=Root", "FORMKEYF: Name=marker2, Parent=Root",
        "FORMKEYF: Name=marker3, Parent=Root", "ReadMRKR: " + std::to_string(coldAt + 1), "ReadCOLD: FORM | COLD"};
    EXPECT_EQ(test::Lines(l.sink.log, expected.front(), expected.back()), expected);
    const auto& markers = l.outcome.model->structure.MRKR;
    ASSERT_EQ(markers.size(), 3u);  // one record per marker form
    EXPECT_EQ(markers[1].sName, "marker2");
    EXPECT_FALSE(markers[1].hasKeyFrames);
    EXPECT_TRUE(markers[2].hasKeyFrames);
    EXPECT_TRUE(markers[2].keyFrames.empty());
}

// In real files the BNDV chunk comes after the marker forms: it is read as
// BNDV, its node joins the tree, and the marker run's exit line is its end
// position alone.
TEST(Markers, BndvAfterTheMarkersIsReadAsBndv) {
    int64_t coldAt = 0;
    const DtrmModel m = ModelWithDtrm([&](HodBuilder& d) {
        test::Marker(d, "marker1");
        d.Chunk("BNDV", [](HodBuilder& c) {
            c.Name("Whole").Name("Root");
            c.Long(2).Floats({1, 2, 3}).Floats({4, 5, 6});
            c.Long(0);
        });
        coldAt = static_cast<int64_t>(d.Size());
        test::Cold(d, "Root");
    });
    TempDir dir;
    LoadOptions options;
    options.showHierarchy = true;
    const test::Loaded l = test::LoadFixture(m.b, dir, options);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    const std::vector<std::string> expected = {
        "FORMMRKR: Name=marker1, Parent=Root",
        "BNDV", "BNDV Length=49", "Name Length=5", "Name=Whole", "Parent Length=4", "Parent=Root",
        "Num Coords=2", "#1= 1 | 2 | 3", "#2= 4 | 5 | 6", "Unknown1=0",
        "ReadMRKR: " + std::to_string(coldAt + 1), "ReadCOLD: FORM | COLD"};
    EXPECT_EQ(test::Lines(l.sink.log, expected.front(), expected.back()), expected);
    const DtrmRecord& d = l.outcome.model->structure.DTRM;
    ASSERT_EQ(d.BNDV.size(), 1u);
    EXPECT_EQ(d.BNDV[0].Coords.size(), 2u);
    ASSERT_EQ(l.shown.tree.size(), 2u);
    EXPECT_EQ(l.shown.tree[1].parentKey, "Root");
    EXPECT_EQ(l.shown.tree[1].key, "Whole");
    EXPECT_EQ(l.shown.expanded, (std::vector<std::string>{"Root", "Whole"}));
}

}  // namespace
}  // namespace tessary
