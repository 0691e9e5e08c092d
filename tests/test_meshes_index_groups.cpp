// Index groups: triangle lists, strips and fans, the vertex offset, nMaxIndex,
// and staying in step over groups of other kinds.

#include <gtest/gtest.h>

#include "readers/IndexGroups.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

using Tri = std::array<int, 3>;

struct IndexCase {
    const char* what;
    std::vector<IndexRun> runs;
    int32_t nVertexBase;
    std::vector<Tri> triangles;  // of all groups, in order
    int32_t nMaxIndex;
    int64_t position;  // logged after a triangle list, 0 for none
};

class IndexGroupsTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexGroupsTest, AssemblesTrianglesAndConsumesEveryIndex) {
    const IndexCase& c = GetParam();
    HodBuilder b;
    WriteIndexGroups(b, c.runs);
    b.Id("NEXT");
    ReaderHarness h(b);

    const IndexGroupsRead read = ReadIndexGroups(h.ctx, c.nVertexBase, nullptr);

    std::vector<Tri> got;
    for (const IndexGroup& g : h.tables.meshes.indexGroups)
        for (const Triangle& t : g.Triangles) got.push_back({t.a, t.b, t.c});
    EXPECT_EQ(got, c.triangles);
    EXPECT_EQ(read.nMaxIndex, c.nMaxIndex);
    EXPECT_EQ(read.nIndexGroupAfter, static_cast<int32_t>(c.runs.size()) + 1);
    // Every group, of whatever kind, is consumed to its last index.
    EXPECT_EQ(h.stream.ReadId(), "NEXT");

    std::vector<std::string> log = {"Index Groups=" + std::to_string(c.runs.size())};
    if (c.position) log.push_back(std::to_string(c.position));
    EXPECT_EQ(h.sink.log, log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexGroupsTest,
    ::testing::Values(
        IndexCase{"list", {{0x202, {0, 1, 2, 2, 1, 3}}}, 0, {{1, 2, 3}, {3, 2, 4}}, 3, 23},
        IndexCase{"list_offset_base", {{0x202, {0, 1, 2, 2, 1, 3}}}, 10, {{11, 12, 13}, {13, 12, 14}}, 3, 23},
        IndexCase{"strip", {{0x206, {0, 1, 2, 3, 4}}}, 0, {{1, 2, 3}, {4, 3, 2}, {3, 4, 5}}, 4, 0},
        IndexCase{"strip_of_three", {{0x206, {4, 2, 7}}}, 0, {{5, 3, 8}}, 7, 0},
        IndexCase{"strip_repeated_index_kept", {{0x206, {0, 1, 1, 2}}}, 0, {{1, 2, 2}, {3, 2, 2}}, 2, 0},
        // The fourth index is not used by a triangle but still counts for nMaxIndex.
        IndexCase{"list_of_four", {{0x202, {0, 1, 2, 9}}}, 0, {{1, 2, 3}}, 9, 19},
        IndexCase{"fan", {{0x205, {0, 1, 2, 3, 4}}}, 0, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}, 4, 0},
        IndexCase{"two_groups_share_base", {{0x202, {0, 1, 2}}, {0x206, {5, 3, 4}}}, 2, {{3, 4, 5}, {8, 6, 7}}, 5, 17},
        // A group of an unknown kind: its indices are passed over, the next group reads right.
        IndexCase{"unknown_kind_skipped", {{0x203, {7, 7, 7, 7}}, {0x202, {0, 1, 2}}}, 0, {{1, 2, 3}}, 2, 33},
        IndexCase{"no_groups", {}, 0, {}, 0, 0},
        IndexCase{"strip_too_short", {{0x206, {0, 1}}, {0x205, {}}}, 0, {}, 1, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(IndexGroups, NegativeCountsReadAsEmpty) {
    HodBuilder b;
    b.Short(-2);  // nIndexGroups
    b.Id("NEXT");
    ReaderHarness h(b);
    EXPECT_EQ(ReadIndexGroups(h.ctx, 0, nullptr).nIndexGroupAfter, 1);
    EXPECT_EQ(h.stream.ReadId(), "NEXT");

    HodBuilder c;
    c.Short(1).Short(0x202).Short(0).Long(-6);  // nNumIndexes below 0
    c.Id("NEXT");
    ReaderHarness k(c);
    ReadIndexGroups(k.ctx, 0, nullptr);
    EXPECT_TRUE(k.tables.meshes.indexGroups.at(0).Triangles.empty());
    EXPECT_EQ(k.stream.ReadId(), "NEXT");
}

struct IndexError {
    const char* what;
    std::vector<IndexRun> runs;
    int32_t nVertexBase;
    const char* message;
};

class IndexGroupsErrorTest : public ::testing::TestWithParam<IndexError> {};

TEST_P(IndexGroupsErrorTest, FailsWithAClearMessage) {
    const IndexError& c = GetParam();
    HodBuilder b;
    WriteIndexGroups(b, c.runs);
    ReaderHarness h(b);
    try {
        ReadIndexGroups(h.ctx, c.nVertexBase, nullptr);
        FAIL() << "no error";
    } catch (const HodError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexGroupsErrorTest,
    ::testing::Values(
        // Five indices round to two triangles, the second of which has only two.
        IndexError{"list_remainder_two", {{0x202, {0, 1, 2, 3, 4}}}, 0, "triangle 2 reaches past its last index"},
        IndexError{"vertex_number_past_16_bits", {{0x202, {0, 1, 2}}}, 32766,
                   "vertex number 32769 (index 2 + 32766 + 1) exceeds 32767"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(IndexGroups, IndexCountAboveSixteenBitsOverflowsBeforeReading) {
    HodBuilder b;
    b.Short(1).Short(0x206).Short(0).Long(40000);
    b.Zeros(80000);
    ReaderHarness h(b);
    EXPECT_THROW(
        {
            try {
                ReadIndexGroups(h.ctx, 0, nullptr);
            } catch (const HodError& e) {
                EXPECT_STREQ(e.what(), "overflow: nNumIndexes=40000 exceeds the 16-bit counter");
                throw;
            }
        },
        HodError);
}

}  // namespace
}  // namespace tessary::test
