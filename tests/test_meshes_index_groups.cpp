// Index groups: triangle lists, strips and fans, nMaxIndex, staying in step
// over groups of other kinds, the vertex offset the export adds, and the
// triangles it leaves out for a corner past their group's vertices.

#include <gtest/gtest.h>

#include <cstdio>

#include "readers/IndexGroups.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

using Tri = std::array<int, 3>;

// The index groups as the whole payload of a chunk, another chunk after it.
HodBuilder IndexChunk(const HodBuilder::Body& body) {
    HodBuilder b;
    b.Chunk("IDXG", body);
    b.Chunk("NEXT", [](HodBuilder& c) { c.Long(0); });
    return b;
}
HodBuilder IndexChunk(const std::vector<IndexRun>& runs) {
    return IndexChunk([&](HodBuilder& c) { WriteIndexGroups(c, runs); });
}

// Reads the index groups of the first chunk into `group`.
void ReadGroups(ReaderHarness& h, TextureGroupRecord& group) {
    const Chunk c = h.Enter(0);
    ReadIndexGroups(h.ctx, group);
    // Every group, of whatever kind, is consumed to its last index.
    EXPECT_EQ(h.stream.Offset(), c.end);
}

// `count` vertices of zeros, as a texture group's records.
MeshVertexRecords ZeroVertices(size_t count) {
    static const std::vector<uint8_t> zeros(40 * 40000, 0);
    return MeshVertexRecords(std::span<const uint8_t>(zeros.data(), 40 * count), 40);
}

// The face lines the OBJ export writes for `group`, given `vertices` vertices
// (-1: as many as its largest index asks for), when a texture group of
// nVertexBase vertices before it puts its first vertex at nVertexBase + 1, as
// triangles; `log` gets the export's log.
std::vector<Tri> ExportedFaces(TextureGroupRecord group, int32_t nVertexBase, int32_t vertices = -1,
                               std::vector<std::string>* log = nullptr) {
    HodBuilder none;
    ReaderHarness h(none);
    TempDir dir;
    h.ctx.outputDir = dir.path();
    h.options.extractObjects = true;
    MULTRecord mult;
    mult.sName = "Hull";
    mult.nOrdinal = 1;
    BMSHRecord level;
    if (nVertexBase > 0) {
        TextureGroupRecord before;  // vertices and no faces
        before.Vertices = ZeroVertices(static_cast<size_t>(nVertexBase));
        level.groups.push_back(before);
    }
    group.Vertices = ZeroVertices(static_cast<size_t>(vertices >= 0 ? vertices : group.nMaxIndex + 1));
    level.groups.push_back(group);
    mult.BMSH.push_back(level);
    ExportMULT(h.ctx, mult, h.model.textures);
    if (log) *log = h.sink.log;
    std::vector<Tri> faces;
    for (const std::string& line : CrLfLines(ReadFile(dir / "fixture_Hull_1_lod0.obj"))) {
        Tri t{}, uv{}, n{};
        if (std::sscanf(line.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d", &t[0], &uv[0], &n[0], &t[1], &uv[1], &n[1],
                        &t[2], &uv[2], &n[2]) == 9) {
            EXPECT_TRUE(t == uv && t == n) << line;
            faces.push_back(t);
        }
    }
    return faces;
}

struct IndexCase {
    const char* what;
    std::vector<IndexRun> runs;
    int32_t nVertexBase;
    std::vector<Tri> triangles;  // of all groups, in order, as the face lines number them
    int32_t nMaxIndex;
    int64_t position;  // logged after a triangle list, 0 for none
    // The group's vertices (-1: nMaxIndex + 1), and the triangles left out of
    // the face lines for a corner past them.
    int32_t vertices = -1;
    int dropped = 0;
};

class IndexGroupsTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexGroupsTest, AssemblesTrianglesAndConsumesEveryIndex) {
    const IndexCase& c = GetParam();
    ReaderHarness h(IndexChunk(c.runs));
    TextureGroupRecord group;
    ReadGroups(h, group);

    EXPECT_EQ(group.nIndexGroups, static_cast<int16_t>(c.runs.size()));
    ASSERT_EQ(group.indexGroups.size(), c.runs.size());
    for (size_t k = 0; k < c.runs.size(); ++k) {
        EXPECT_EQ(group.indexGroups[k].nType, c.runs[k].nType);
        EXPECT_EQ(group.indexGroups[k].IndexCount(), c.runs[k].indices.size());
    }
    EXPECT_EQ(group.nMaxIndex, c.nMaxIndex);
    std::vector<std::string> exportLog;
    EXPECT_EQ(ExportedFaces(group, c.nVertexBase, c.vertices, &exportLog), c.triangles);
    std::vector<std::string> dropped;
    if (c.dropped == 1) dropped = {"ReadMULT: mesh \"Hull\": 1 triangle with a corner past its texture group's vertices is left out of its OBJ file"};
    if (c.dropped > 1)
        dropped = {"ReadMULT: mesh \"Hull\": " + std::to_string(c.dropped) +
                   " triangles with a corner past its texture group's vertices are left out of its OBJ file"};
    EXPECT_EQ(exportLog, dropped);

    std::vector<std::string> log = {"Index Groups=" + std::to_string(c.runs.size())};
    if (c.position) log.push_back(std::to_string(c.position));
    EXPECT_EQ(h.sink.log, log);
}

// Positions are 1-based and count the chunk's 8-byte header.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexGroupsTest,
    ::testing::Values(
        IndexCase{"list", {{0x202, {0, 1, 2, 2, 1, 3}}}, 0, {{1, 2, 3}, {3, 2, 4}}, 3, 31},
        IndexCase{"list_offset_base", {{0x202, {0, 1, 2, 2, 1, 3}}}, 10, {{11, 12, 13}, {13, 12, 14}}, 3, 31},
        IndexCase{"strip", {{0x206, {0, 1, 2, 3, 4}}}, 0, {{1, 2, 3}, {4, 3, 2}, {3, 4, 5}}, 4, 0},
        IndexCase{"strip_of_three", {{0x206, {4, 2, 7}}}, 0, {{5, 3, 8}}, 7, 0},
        IndexCase{"strip_repeated_index_kept", {{0x206, {0, 1, 1, 2}}}, 0, {{1, 2, 2}, {3, 2, 2}}, 2, 0},
        // The fourth index is not used by a triangle but still counts for nMaxIndex.
        IndexCase{"list_of_four", {{0x202, {0, 1, 2, 9}}}, 0, {{1, 2, 3}}, 9, 27},
        IndexCase{"fan", {{0x205, {0, 1, 2, 3, 4}}}, 0, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}, 4, 0},
        IndexCase{"two_groups_share_base", {{0x202, {0, 1, 2}}, {0x206, {5, 3, 4}}}, 2, {{3, 4, 5}, {8, 6, 7}}, 5, 25},
        // A group of an unknown kind: its indices are passed over, the next group reads right.
        IndexCase{"unknown_kind_skipped", {{0x203, {7, 7, 7, 7}}, {0x202, {0, 1, 2}}}, 0, {{1, 2, 3}}, 2, 41},
        IndexCase{"no_groups", {}, 0, {}, 0, 0},
        // Corners past the group's vertices: the triangle is left out, the others keep their numbers.
        IndexCase{"list_index_past_the_vertices", {{0x202, {0, 1, 2, 2, 1, 3, 1, 2, 0}}}, 5, {{6, 7, 8}, {7, 8, 6}}, 3, 37, 3, 1},
        IndexCase{"negative_indices", {{0x202, {-1, 0, 1, -32768, -32768, -32768}}}, 0, {}, 1, 31, 2, 2},
        IndexCase{"strip_past_the_vertices", {{0x206, {0, 1, 2, 7, 3}}}, 0, {{1, 2, 3}}, 7, 0, 4, 2},
        IndexCase{"fan_of_a_group_without_vertices", {{0x205, {0, 1, 2, 3}}}, 0, {}, 3, 0, 0, 2},
        IndexCase{"strip_too_short", {{0x206, {0, 1}}, {0x205, {}}}, 0, {}, 1, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(IndexGroups, NegativeCountsReadAsEmpty) {
    ReaderHarness h(IndexChunk([](HodBuilder& c) { c.Short(-2); }));  // nIndexGroups
    TextureGroupRecord none;
    ReadGroups(h, none);
    EXPECT_TRUE(none.indexGroups.empty());

    ReaderHarness k(IndexChunk([](HodBuilder& c) { c.Short(1).Short(0x202).Short(0).Long(-6); }));  // nNumIndexes
    TextureGroupRecord empty;
    ReadGroups(k, empty);
    ASSERT_EQ(empty.indexGroups.size(), 1u);
    EXPECT_EQ(empty.indexGroups[0].IndexCount(), 0u);
    EXPECT_TRUE(ExportedFaces(empty, 0).empty());
}

struct IndexError {
    const char* what;
    HodBuilder::Body body;
    const char* message;
};

class IndexGroupsErrorTest : public ::testing::TestWithParam<IndexError> {};

TEST_P(IndexGroupsErrorTest, FailsWithAClearMessage) {
    const IndexError& c = GetParam();
    ReaderHarness h(IndexChunk(c.body));
    TextureGroupRecord group;
    const std::string error = ThrownError([&] {
        h.Enter(0);
        ReadIndexGroups(h.ctx, group);
    });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexGroupsErrorTest,
    ::testing::Values(
        // Five indices round to two triangles, the second of which has only two.
        IndexError{"list_remainder_two", [](HodBuilder& b) { WriteIndexGroups(b, {{0x202, {0, 1, 2, 3, 4}}}); },
                   "triangle 2 reaches past its last index"},
        // Four indices claimed, three in the chunk: the next chunk's bytes are not read as the fourth.
        IndexError{"indices_past_the_chunk", [](HodBuilder& b) { b.Short(1).Short(0x206).Short(0).Long(4).Short(0).Short(1).Short(2); },
                   "reads past the end of its chunk at offset 24"},
        IndexError{"groups_past_the_chunk", [](HodBuilder& b) { b.Short(2).Short(0x206).Short(0).Long(0); },
                   "nIndexGroups=2 records of 8 bytes do not fit in the 8 bytes left"},
        IndexError{"index_count_above_16_bits",
                   [](HodBuilder& b) { b.Short(1).Short(0x206).Short(0).Long(40000).Zeros(80000); },
                   "overflow: nNumIndexes=40000 exceeds the 16-bit counter"}),
    [](const auto& info) { return std::string(info.param.what); });

// Past 32767 the face lines cannot number a vertex: the export fails.
TEST(IndexGroups, VertexNumberPast16BitsFailsTheExport) {
    ReaderHarness h(IndexChunk(std::vector<IndexRun>{{0x202, {0, 1, 2}}}));
    TextureGroupRecord group;
    ReadGroups(h, group);
    EXPECT_EQ(ExportedFaces(group, 32764), (std::vector<Tri>{{32765, 32766, 32767}}));
    EXPECT_EQ(ThrownError([&] { ExportedFaces(group, 32765); }),
              "overflow: vertex number 32768 (index 2 + 32765 + 1) exceeds 32767");
    // An index past the vertices is left out before any number is given: it overflows nothing.
    ReaderHarness past(IndexChunk(std::vector<IndexRun>{{0x202, {0, 1, 2, 0, 1, 30000}}}));
    TextureGroupRecord wide;
    ReadGroups(past, wide);
    EXPECT_EQ(ExportedFaces(wide, 32764, 3), (std::vector<Tri>{{32765, 32766, 32767}}));
}

}  // namespace
}  // namespace tessary::test
