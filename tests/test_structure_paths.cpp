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

using test::HodBuilder;
using test::ReaderHarness;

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

TEST(NavLights, RecordKeepsTheClampedColourAndLogsItsBytes) {
    HodBuilder b;
    test::Light(b, std::string("nl\0" "1", 4), {1.5f, 0.5f, -0.2f, 1});
    ReaderHarness h(b);
    NavLight light;
    ReadNavLight(h.ctx, light);
    EXPECT_TRUE(h.stream.AtEnd());  // 46 + 4 + 7 bytes
    EXPECT_EQ(light.sName, "nl1");
    EXPECT_EQ(light.Colour, (std::array<float, 4>{1, 0.5f, 0, 1}));
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{"Name=nl1 7 | 1 | 2 | 3",
                                                    "Type=default 255 | 128 | 0 | 255 | 0.25 | 1"}));
}

// Two NAVL chunks, no DOCK chunk: both are logged, the table holds the
// second one's lights, and the position stops at the foreign header; the
// driver's second call finds nothing more.
TEST(NavLights, RunReadsEveryChunkThenHandsOverToTheDockReader) {
    HodBuilder b;
    test::Navl(b, {"a", "b"});
    test::Navl(b, {"c"});
    const int64_t foreignAt = static_cast<int64_t>(b.Size()) + 1;
    test::Info(b, "Owner");
    ReaderHarness h(b);
    ReadNAVL(h.ctx);
    EXPECT_EQ(h.stream.Position(), foreignAt);
    const std::vector<std::string> expected = {
        "ReadNAVL: NRML | NAVL", "-------NRML NAVL---------", "NRML NAVL, nUnknown1=3, nNumNAVL=2",
        "Name=a 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        "Name=b 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        "ReadNAVL: NRML | NAVL", "-------NRML NAVL---------", "NRML NAVL, nUnknown1=3, nNumNAVL=1",
        "Name=c 7 | 1 | 2 | 3", "Type=default 255 | 255 | 255 | 255 | 0.25 | 1",
        "ReadNAVL: FORM | INFO", "ReadNAVL: " + std::to_string(foreignAt - 1),  // an offset
        std::to_string(foreignAt - 1)};                                          // ReadDOCK's
    EXPECT_EQ(h.sink.log, expected);
    ASSERT_EQ(h.tables.structure.NAVL.lights.size(), 1u);
    EXPECT_EQ(h.tables.structure.NAVL.lights[0].sName, "c");

    h.sink.log.clear();
    ReadNAVL(h.ctx);
    EXPECT_EQ(h.stream.Position(), foreignAt);
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{"ReadNAVL: FORM | INFO", "ReadNAVL: " + std::to_string(foreignAt - 1),
                                                    std::to_string(foreignAt - 1)}));
}

TEST(NavLights, CountsAboveTheSixteenBitCounterEndTheLoad) {
    for (const char* field : {"nNumNAVL", "nNameLength"}) {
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
        try {
            ReadNAVL(h.ctx);
            ADD_FAILURE() << field;
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("overflow: ") + field), std::string::npos) << e.what();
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
        const int64_t foreignAt = static_cast<int64_t>(b.Size()) + 1;
        test::Info(b, "Owner");
        ReaderHarness h(b);
        ReadDOCK(h.ctx);
        EXPECT_EQ(h.stream.Position(), foreignAt);
        const std::vector<std::string> expected = {
            "-------DOCK---------", "DOCK Num Dock Paths=1", "Name=path1, Attach=World",
            "6 | " + std::to_string(unknown2) + " | 1 | 0 | 7",  // nUnknown1..4, the list's byte count
            "Can Dock List=Fighter", "0 | 0", "Share List=", "Num Path Points=2",
            "Position=0 | 0 | 0", "Angle=0 | -3.141593 | 0", "Position=0 | 0 | -10", "Angle=0 | -3.141593 | 0",
            std::to_string(foreignAt - 1)};
        EXPECT_EQ(h.sink.log, expected);
        const DockRecord& dock = h.tables.structure.DOCK;
        ASSERT_EQ(dock.paths.size(), 1u);
        EXPECT_EQ(dock.paths[0].nUnknown5, 99);
        EXPECT_EQ(dock.paths[0].points[1].Position.z, -10.0f);
    }
}

TEST(DockPaths, NoDockChunkLeavesThePositionWhereItWas) {
    HodBuilder b;
    test::Info(b, "Owner");
    ReaderHarness h(b);
    ReadDOCK(h.ctx);
    EXPECT_EQ(h.stream.Position(), 1);
    EXPECT_EQ(h.sink.log, std::vector<std::string>{"0"});
}

// Markers as real files hold them: FORM MRKR { NRML HEAD { ... } FORM KEYF }.
void Marker(HodBuilder& b, std::string_view name, bool keyFrames = true) {
    b.Typed("FORM", "MRKR", [&](HodBuilder& m) {
        m.Typed("NRML", "HEAD", [&](HodBuilder& h) {
            h.Long(1).Name(name).Name("Root");
            h.Zeros(56);
        });
        if (keyFrames) m.Typed("FORM", "KEYF", [](HodBuilder&) {});
    });
}

TEST(Markers, RunStartingWithFormMrkrReadsEachMarker) {
    HodBuilder b;
    Marker(b, "marker1");
    Marker(b, "marker2", false);
    const int64_t foreignAt = static_cast<int64_t>(b.Size()) + 1;
    b.Typed("FORM", "COLD", [](HodBuilder&) {});
    ReaderHarness h(b);
    ReadMRKR(h.ctx);
    // The KEYF header takes the next marker's header as its own; the form
    // after the last marker is not KEYF, so the run steps back over it.
    EXPECT_EQ(h.stream.Position(), foreignAt);
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{"FORMMRKR: Name=marker1, Parent=Root",
                                                    "FORMKEYF: Name=marker2, Parent=Root", "ReadMRKR: FORM | COLD",
                                                    "ReadMRKR: " + std::to_string(foreignAt)}));
    const auto& markers = h.tables.structure.MRKR.markers;
    ASSERT_EQ(markers.size(), 3u);  // one entry per FORM header, the foreign one too
    EXPECT_EQ(markers[0].sHeaderId, "FORM");
    EXPECT_EQ(markers[0].sType, "MRKR");
    EXPECT_EQ(markers[0].sType2, "HEAD");
    EXPECT_EQ(markers[1].sId, "FORM");  // the second marker's header, read after KEYF
    EXPECT_EQ(markers[1].sName, "marker2");
}

// A plain chunk after the markers (in real files the BNDV chunk) is read as
// a key-frame block; its forward skip and the exit's step back of 24 leave
// the position at the form after it.
TEST(Markers, KeyFrameBlockAndTheExitAfterIt) {
    HodBuilder b;
    Marker(b, "marker1");
    b.Chunk("BNDV", [](HodBuilder& c) {
        c.Name("Whole").Name("Root");
        c.Long(2).Floats({1, 2, 3}).Floats({4, 5, 6});  // nNumKeys and the 12-byte keys
        c.Long(0);
    });
    const int64_t nextAt = static_cast<int64_t>(b.Size()) + 1;
    b.Typed("FORM", "BSRM", [](HodBuilder& f) { f.Typed("NRML", "DESC", [](HodBuilder&) {}); });
    ReaderHarness h(b);
    ReadMRKR(h.ctx);
    EXPECT_EQ(h.stream.Position(), nextAt);
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{"FORMMRKR: Name=marker1, Parent=Root",
                                                    "BNDV: Name=Whole, Parent=Root", std::to_string(nextAt - 1),
                                                    "ReadMRKR: " + std::to_string(nextAt)}));
    const KeyFrameRecord& k = h.tables.structure.MRKR.keyFrame;
    EXPECT_EQ(k.sName, "Whole");
    ASSERT_EQ(k.Keys.size(), 2u);
}

TEST(Markers, NoMarkerFormStepsBackTwentyFourBytes) {
    HodBuilder b;
    b.Zeros(12);  // whatever the reader before left behind
    b.Chunk("BNDV", [](HodBuilder& c) { c.Zeros(8); });
    ReaderHarness h(b);
    h.stream.Seek(13);
    ReadMRKR(h.ctx);
    EXPECT_EQ(h.stream.Position(), 1);
    EXPECT_EQ(h.sink.log, std::vector<std::string>{"ReadMRKR: 1"});
}

}  // namespace
}  // namespace tessary
