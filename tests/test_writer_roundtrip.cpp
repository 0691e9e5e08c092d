// The writer and the reader against each other: a model built in code is
// written, read back and compared field by field; files built with the byte
// builder that hold what the records do not interpret are written back byte
// for byte; a changed model writes a file that reads back consistently.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/test_meshes_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"
#include "model/ChunkOrder.h"
#include "readers/MeshVertices.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

using test::ByteStore;
using test::HodBuilder;
using test::LoadBytes;
using test::ModelText;

// Lays the floats out as a file holds them, four bytes each, so 1.0f becomes 00 00 80 3F on a
// little-endian machine. The result goes into vertex and coordinate blocks.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> fs) {
    std::vector<uint8_t> b(fs.size() * 4);
    std::memcpy(b.data(), fs.begin(), b.size());
    return b;
}

// Sets a text and its stored count together. `zeros` adds zero bytes that the file counts but the
// text does not show: "ship" with one zero gets a count of 5, and the count read back must again
// be 5.
void SetText(std::string& text, int32_t& count, const std::string& value, int zeros = 0) {
    text = value;
    count = static_cast<int32_t>(value.size()) + zeros;
}

// Makes a texture group whose vertex bytes fit its format, which the writer insists on. The vertex
// number is used as x, so no two vertices of a group are the same and a mixed-up order would show.
TextureGroupRecord Group(ByteStore& store, int32_t nTexture, int32_t format, int vertices,
                         std::vector<IndexGroup> indexGroups) {
    TextureGroupRecord g;
    g.nTexture = nTexture;
    g.nUnknown = format;
    g.nNumVertices = vertices;
    const size_t size = static_cast<size_t>(MeshVertexSize(format));
    std::vector<uint8_t> bytes;
    for (int v = 0; v < vertices; ++v) {
        std::vector<uint8_t> one = FloatBytes({float(v), 1, 2, 1, 0, 0, 1, 0, 0.5f, 0.25f});
        // Ten floats make 40 bytes, exactly what format 0x1B takes, so nothing is added there.
        // Format 0x601B takes 64, and the remaining 24 bytes are filled.
        one.resize(size, 0x7E);  // the tangent and binormal of the wider formats
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    // The records view the kept copy with `size` as the stride. The local vector is gone when the
    // function returns and must not be viewed.
    g.Vertices = MeshVertexRecords(store.Keep(bytes), size);
    // The count is taken before the vector is moved in the next step. Afterwards the parameter
    // would no longer tell how many groups there were.
    g.nIndexGroups = static_cast<int16_t>(indexGroups.size());
    g.indexGroups = std::move(indexGroups);
    return g;
}

// Each index takes two bytes, as the initializer list is of int16_t: three indexes make 6 bytes.
// The count is stored in indexes, not in bytes.
IndexGroup Indexes(ByteStore& store, int16_t type, std::initializer_list<int16_t> indexes) {
    IndexGroup ig;
    ig.nType = type;
    ig.nNumIndexes = static_cast<int32_t>(indexes.size());
    ig.indexBytes = store.KeepValues(indexes);
    return ig;
}

// A ship model with a record of every kind the readers know, every field stated.
HodModel BuiltModel(ByteStore& store) {
    // The vertices, mip levels and other byte blocks of the model are spans into `store`, so the
    // store has to outlive the returned model. The chunk list stays empty, which leaves the order
    // of chunks to the writer.
    HodModel m;
    m.kind = HodKind::Ship;
    // The 0 is the chunk's length. The writer works it out, and the comparison leaves it out, so a
    // placeholder is enough.
    m.version = {"FORM", 0, "VERS", 512};
    m.name.sId = "FORM";
    m.name.sType = "NAME";
    m.name.sName = "Built Model";

    // Materials: a NRML STAT with two layers, then an elite one (number 2).
    STATRecord& stat = m.materials.materials.emplace_back();
    stat.sNRML = "NRML";
    stat.sSTAT = "STAT";
    stat.nUnknown1 = 1001;
    SetText(stat.sName, stat.nNameLength, "hull");
    // The count is 5 for four letters, so this record also tests that a closing zero byte is
    // written and counted again.
    SetText(stat.sType, stat.nTypeLength, "ship", 1);
    stat.nNumLayers = 2;
    for (int i = 0; i < 2; ++i) {
        // Texture numbers 1 and 2 and the names $diffuse0 and $diffuse1 differ between the layers,
        // so swapped layers would be noticed.
        STATLayer& layer = stat.layers.emplace_back();
        layer.nUnknown1 = 5 + i;
        layer.nUnknown2 = 4;
        layer.nTextureIndex = i + 1;
        SetText(layer.sName, layer.nNameLength, "$diffuse" + std::to_string(i));
    }
    // Places the elite material at index 1 and leaves slot 0 blank, because material 1 is the
    // ordinary one above. Later calls name this chunk by index 1 for the same reason.
    m.materials.elite.resize(2);  // number 2 is the elite one
    EliteSTATRecord& elite = m.materials.elite[1];
    elite.sSTAT = "STAT";
    SetText(elite.sName, elite.nNameLength, "glow");
    SetText(elite.sType, elite.nTypeLength, "elite");
    elite.nNumElements = 6;  // one short element, five long ones
    // Elements have two sizes, 12 bytes for the short one and 24 for the long ones. Four long ones
    // fill the array and the fifth goes into longElement5, which together with the short one makes
    // the six counted above.
    elite.shortElements.push_back(store.Keep(std::vector<uint8_t>(12, 0x11)));
    for (auto& element : elite.longElements) element = store.Keep(std::vector<uint8_t>(24, 0x22));
    elite.longElement5 = store.Keep(std::vector<uint8_t>(24, 0x33));
    m.materials.nNumMaterials = 2;

    // Textures: DXT1 with two levels, 8888, and a format no reader knows.
    auto texture = [&](const std::string& name, const std::string& type) -> LMIPRecord& {
        // emplace_back may move the records made earlier and leave references to them dangling.
        // Each texture is therefore filled completely before the next call.
        LMIPRecord& t = m.textures.LMIP.emplace_back();
        t.sLMIP = "LMIP";
        SetText(t.sName, t.nNameLength, name);
        t.sType = type;
        return t;
    };
    LMIPRecord& dxt = texture("tex/hull.tga[0]", "DXT1");
    dxt.nMIPLevels = 2;
    // DXT1 stores blocks of 4 x 4 pixels in 8 bytes each. A level of 8 x 4 is two blocks, 16
    // bytes. One of 4 x 2 still needs a whole block, 8 bytes.
    dxt.MIP = {{8, 4, store.Keep(std::vector<uint8_t>(16, 0xA1))}, {4, 2, store.Keep(std::vector<uint8_t>(8, 0xA2))}};
    LMIPRecord& rgba = texture("tex/glow.tga[1]", "8888");
    rgba.nMIPLevels = 1;
    // Four bytes per pixel, so 2 x 1 pixels take 8 bytes.
    rgba.MIP = {{2, 1, store.Keep(std::vector<uint8_t>(8, 0xB1))}};
    LMIPRecord& odd = texture("tex/odd.tga[0]", "ABCD");
    // The format is unknown, so the level count of 3 is kept as a plain number with no MIP entries
    // behind it, and the contents go into `unread`.
    odd.nMIPLevels = 3;
    odd.unread = store.Keep({1, 2, 3, 4, 5});

    // Meshes: a MULT of two levels, a GOBG, a VARY, and a LITE chunk.
    MULTRecord& mult = m.meshes.MULT.emplace_back();
    mult.sNRML = "NRML";
    mult.sMULT = "MULT";
    // The record keeps this number as the file's big-endian bytes look when read little-endian, so
    // the swapped value is stored here. The same holds for the other SwapLong values below.
    mult.nMULTLength = SwapLong(1400);
    SetText(mult.sMULTName, mult.nMULTNameLength, "Hull_mesh");
    SetText(mult.sName, mult.nNameLength, "Hull");
    // Has to agree with the number of levels the loop adds, since the comparison shows both the
    // count and the levels.
    mult.nNumBMSH = 2;
    for (int lod = 0; lod < 2; ++lod) {
        BMSHRecord& level = mult.BMSH.emplace_back();
        level.sNRML = "NRML";
        level.sBMSH = "BMSH";
        level.nBMSHLength = SwapLong(1400);
        level.nLoD = lod;
        level.nTextureGroups = 2;
        level.groups.push_back(Group(store, 0, 0x1B, 3, {Indexes(store, 0x202, {0, 1, 2})}));
        // The second group differs between the levels: level 0 has 40-byte vertices, level 1 has
        // 64-byte ones. Two vertex sizes in one mesh catch a stride carried over from the group
        // before. The test of records that cannot be written changes the format of this level 1
        // group.
        level.groups.push_back(
            Group(store, 1, lod == 0 ? 0x1B : 0x601B, 4,
                  {Indexes(store, 0x206, {0, 1, 2, 3}), Indexes(store, 0x101, {3, 2, 1})}));  // 0x101: passed over
    }
    GOBGRecord& gobg = m.meshes.GOBG.emplace_back();
    gobg.sNRML = "NRML";
    gobg.sGOBG = "GOBG";
    gobg.nGOBGLength = SwapLong(1000);
    SetText(gobg.sGOBGName, gobg.nGOBGNameLength, "Gun_goblins");
    SetText(gobg.sName, gobg.nNameLength, "Gun");
    // The level of a GOBG has no record of its own, so its header fields are set on the mesh
    // itself.
    gobg.sLevelId = "NRML";
    gobg.sLevelType = "BMSH";
    gobg.nLevelValue = SwapLong(1400);
    gobg.nTextureGroups = 1;
    gobg.groups.push_back(Group(store, 0, 0x1B, 3, {Indexes(store, 0x205, {0, 1, 2})}));
    VARYRecord& vary = m.meshes.VARY.emplace_back();
    vary.sVARY = "VARY";
    SetText(vary.sName, vary.nNameLength, "Blob");
    SetText(vary.sParent, vary.nParentLength, "Hull");
    // These counts match the lists below: two vertices, one wedge and one face. The collapse that
    // is counted has no list, and the record keeps the last 8 bytes as they are.
    vary.nNumVertices = 2;
    vary.nNumWedges = 1;
    vary.nNumFaces = 1;
    vary.nNumCollapses = 1;
    vary.nNumSetUVS = 0;
    vary.Vertices = {{1, 2, 3}, {4, 5, 6}};
    // Refers to vertex 1, the second of the two, so a number that fell back to 0 would be noticed.
    vary.Wedges = {{1, {0, 0, 1}, {0.5f, 0.5f}, 7}};
    // All three corners use wedge 0, the single one there is. The twelve nines fill the bytes that
    // no field interprets, and they must come back as well.
    vary.Faces = {{0, 0, 0, 0, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}}};
    vary.rest = store.Keep({0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8});
    LiteRecord& lite = m.lights.emplace_back();
    lite.sLITE = "LITE";
    lite.nNumLights = 1;
    LiteLight& light = lite.lights.emplace_back();
    SetText(light.sName, light.nNameLength, "sun");
    light.nType = 2;
    // Position and the two colours hold nine different floats in a row, apart from the repeated 1,
    // 2 and 3 being position values, so an exchange of neighbouring groups changes the lines.
    light.Position = {1, 2, 3};
    light.Colour = {1, 0.9f, 0.8f};
    light.SecondColour = {0.1f, 0.2f, 0.3f};
    light.nUnknown1 = 4;
    light.nUnknown2 = 5;

    // The hierarchy and everything FORM DTRM holds.
    StructureTables& s = m.structure;
    DtrmRecord& d = s.DTRM;
    d.sFORM = "FORM";
    d.sDTRM = "DTRM";
    d.sHIER = "HIER";
    // Two joints follow. Each is filled before the next is added, as growing the list may move the
    // first one.
    d.nNumHIER = 2;
    HierJoint& root = d.HIER.emplace_back();
    SetText(root.sName, root.nNameLength, "Root");
    root.Scale = {1, 1, 1};
    root.ByteData = {1, 1, 1};
    HierJoint& hull = d.HIER.emplace_back();
    SetText(hull.sName, hull.nNameLength, "Hull");
    // Joints are tied together by the parent's name and not by an index. The root sets no parent.
    SetText(hull.sParent, hull.nParentLength, "Root");
    hull.Offset = {0, 5, -2};
    hull.Rotation = {0, 0.5f, 0};
    hull.Scale = {2, 2, 2};
    hull.Shear = {0, 0, 0};
    // 255 is the largest value a byte holds, and would show if a reader or writer treated the byte
    // as signed.
    hull.ByteData = {0, 1, 255};
    // Fills the header that the three kinds of entry share. It takes the common type, so the same
    // lambda serves ETSH, BURN and BNDV, and all of them hang from the joint "Hull".
    auto detail = [](DetailEntry& e, const char* id, const std::string& name) {
        e.sId = id;
        SetText(e.sName, e.nNameLength, name);
        SetText(e.sParent, e.nParentLength, "Hull");
    };
    DetailEntry& etsh = d.ETSH.emplace_back();
    detail(etsh, "ETSH", "Engine");
    // Two groups of different length, two coordinates and one, so the border between the groups
    // must survive the way through the file.
    etsh.groups = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}}};
    etsh.nNumCoords = 1;  // the last group's, as the reader leaves them
    etsh.Coords = etsh.groups.back();
    BurnEntry& burn = d.BURN.emplace_back();
    detail(burn, "BURN", "Burn");
    burn.nNumCoords = 1;
    burn.Coords = {{0, 0, -9}};
    // A fraction that a float holds exactly. If the field were treated as an integer, as the one
    // of BNDV is, it would be lost.
    burn.nUnknown1 = 0.75f;
    BndvEntry& bndv = d.BNDV.emplace_back();
    detail(bndv, "BNDV", "Bound");
    bndv.nNumCoords = 2;
    bndv.Coords = {{-1, -1, -1}, {1, 1, 1}};
    bndv.nUnknown1 = 12;
    NavlRecord& navl = s.NAVL.emplace_back();
    navl.sNRML = "NRML";
    navl.sNAVL = "NAVL";
    navl.nUnknown1 = SwapLong(3);
    navl.nNumNAVL = 1;
    NavLight& nav = navl.lights.emplace_back();
    SetText(nav.sName, nav.nNameLength, "Nav1");
    nav.nUnknown2 = 7;
    nav.Coords = {1, 2, 3};
    SetText(nav.sType, nav.nTypeLength, "default");
    // All components lie between 0 and 1, so bringing colours into range changes nothing and the
    // comparison can use them directly.
    nav.Colour = {1, 0.5f, 0, 1};
    nav.fUnknown3 = 0.25f;
    nav.nUnknown4 = 1;
    DockRecord& dock = s.DOCK.emplace_back();
    dock.sDOCK = "DOCK";
    dock.nNumDockPaths = 1;
    DockPath& path = dock.paths.emplace_back();
    SetText(path.sName, path.nNameLength, "Path1");
    SetText(path.sAttach, path.nAttachLength, "Hull");
    path.nUnknown1 = 6;
    path.nUnknown2 = 10;  // ten values per point
    path.nUnknown3 = 1;
    // nUnknown4 and nUnknown6 are left at their defaults, while the neighbours have values, so
    // numbers that moved by one place would show.
    path.nUnknown5 = 99;
    SetText(path.sCanDockList, path.nCanDockListLength, "Fighter");
    SetText(path.sShareList, path.nShareListLength, "");
    path.nNumPathPoints = 1;
    PathPoint& point = path.points.emplace_back();
    point.Position = {1, 2, 3};
    point.Angle = {0, 90, 0};
    // Ten values, as nUnknown2 above promises. The numbers 1 to 10 reveal a value that is lost or
    // out of order.
    point.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MarkerRecord& marker = s.MRKR.emplace_back();
    marker.sHeaderId = "FORM";
    marker.sType = "MRKR";
    marker.sId2 = "NRML";
    marker.sType2 = "HEAD";
    marker.nUnknown1 = 1;
    SetText(marker.sName, marker.nNameLength, "Marker1");
    SetText(marker.sParent, marker.nParentLength, "Hull");
    marker.Block.fill(0x44);
    // Set together with the key frames below, because the flag and the list are separate fields
    // and the comparison shows both.
    marker.hasKeyFrames = true;
    marker.keyFrames = {{"NRML", 0, "KEYS", 0, store.Keep({1, 2, 3, 4})}, {"TIME", 0, "", 0, store.Keep({5, 6})}};
    GlowRecord& glow = s.GLOW.emplace_back();
    glow.sFORM = "FORM";
    glow.sGLOW = "GLOW";
    glow.sNRMLINFO = "NRML";
    glow.sINFO = "INFO";
    glow.nUnknown1 = SwapLong(1000);
    SetText(glow.sName, glow.nNameLength, "Glow1");
    SetText(glow.sParent, glow.nParentLength, "Nozzle");
    glow.sNRMLBMSH = "NRML";
    glow.sBMSH = "BMSH";
    glow.nUnknown3 = SwapLong(1400);
    glow.nTextureGroups = 1;
    glow.nUnknown = 0x1B;
    glow.nNumVertices = 1;
    // One vertex of ten floats, viewed with a stride of 40 bytes, which is the size that format
    // 0x1B takes.
    glow.vertices = MeshVertexRecords(store.Keep(FloatBytes({0, 1, 2, 1, 0, 1, 0, 0, 0.5f, 0.25f})), 40);
    glow.nIndexGroups = 1;
    glow.nType = 0x202;
    glow.nNumIndexes = 3;
    // One triangle of three 16-bit indexes, 6 bytes. All are 0, as the glow has a single vertex.
    glow.triangles = Triangle16Records(store.KeepValues<int16_t>({0, 0, 0}));
    ColdRecord& cold = s.COLD.emplace_back();
    cold.sFORM = "FORM";
    cold.sCOLD = "COLD";
    // Counted as 5 bytes for four letters, like the material type above, but here in the name at
    // the start of a form.
    SetText(cold.sName, cold.nNameLength, "Hull", 1);
    cold.BBOX.sBBOX = "BBOX";
    cold.BBOX.Min = {-1, -2, -3};
    cold.BBOX.Max = {1, 2, 3};
    cold.BSPH.sBBOX = "BSPH";
    cold.BSPH.sphere = {0, 0.5f, 0, 4};
    cold.TRIS.sTRISVNRM = "TRIS";
    cold.TRIS.nNumVertices = 3;
    // Nine floats give three coordinates of 12 bytes each, in agreement with nNumVertices.
    cold.TRIS.vertices = CoordRecords(store.Keep(FloatBytes({0, 0, 1, 1, 0, 1, 2, 0, 1})));
    cold.TRIS.nNumIndexes = 3;
    cold.TRIS.triangles = Triangle16Records(store.KeepValues<int16_t>({0, 1, 2}));
    BsrmRecord& bsrm = s.BSRM.emplace_back();
    bsrm.sFORM = "FORM";
    bsrm.sBSRM = "BSRM";
    bsrm.sNRML = "NRML";
    bsrm.sDESC = "DESC";
    bsrm.nUnknown1 = SwapLong(1000);
    SetText(bsrm.sName, bsrm.nNameLength, "Bound1");
    SetText(bsrm.sParent, bsrm.nParentLength, "Root");
    bsrm.nUnknown2 = 1;
    // The members follow the order of the file: id, chunk length, type, then the box's own swapped
    // number and its two corners. The chunk length is 0 because the writer works it out. The
    // sphere in the next line is laid out the same way.
    bsrm.BBOX = {"NRML", 0, "BBOX", SwapLong(1000), {-1, -1, -1}, {1, 1, 1}, {}};
    bsrm.BSPH = {"NRML", 0, "BSPH", SwapLong(1000), {0, 0, 0, 2}, {}};
    // Both blocks have the same layout, so the loop goes over their addresses and fills them
    // alike. The pointer comparison inside picks the id, which is what tells the two apart.
    for (TriangleBlock* t : {&bsrm.TRIS, &bsrm.VNRM}) {
        t->sNRML = "NRML";
        t->sTRISVNRM = t == &bsrm.TRIS ? "TRIS" : "VNRM";
        t->nNumVertices = 2;
        t->vertices = CoordRecords(store.Keep(FloatBytes({0, 0, 0, 1, 1, 1})));
        // Six indexes make two triangles, that is 12 bytes of 16-bit numbers. They stay within 0
        // and 1, the two vertices there are.
        t->nNumIndexes = 6;
        t->triangles = Triangle16Records(store.KeepValues<int16_t>({0, 1, 0, 1, 0, 1}));
    }
    bsrm.SSUB.sNRML = "NRML";
    bsrm.SSUB.sSSUB = "SSUB";
    bsrm.SSUB.nFlags = {1, 2, 3};
    bsrm.SSUB.indexes = Index16Records(store.KeepValues<int16_t>({4, 5, 6}));

    // The fields of INFO exist whether or not the model has the form, so this flag is needed to
    // say that it does.
    s.hasINFO = true;
    s.INFO.sFORM = "FORM";
    s.INFO.sINFO = "INFO";
    s.INFO.warnings = {"a warning of the exporter"};
    s.INFO.sOWNR = "OWNR";
    SetText(s.INFO.sName, s.INFO.nNameLength, "Builder", 1);
    return m;
}

// Checks the way through the file in both directions: writing and reading must keep every field
// shown by ModelText, and writing the model that was read must give the same bytes. The second
// write works from the chunk list that the reader made, the first from an empty list, so the two
// orders have to agree.
TEST(WriterRoundTrip, AModelBuiltInCodeReadsBackFieldByField) {
    ByteStore store;
    const HodModel built = BuiltModel(store);
    const WrittenHod written = WriteHOD(built);
    // A note reports a chunk that was left out. With no chunk list there is nothing that could
    // lack its record.
    EXPECT_TRUE(written.notes.empty());
    const LoadOutcome back = LoadBytes(written.bytes);
    // Stops the test here if the load did not reach the end, before the model is looked into.
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
    EXPECT_EQ(test::FieldDifference(ModelText(*back.model).Lines(), ModelText(built).Lines()), "");
    // Written again from what was read, the file is the same.
    EXPECT_EQ(test::AsVector(WriteHOD(*back.model).bytes), test::AsVector(written.bytes));
}

// The order of a model built in memory, entry by entry through the order's
// functions: the top level's chunks go before FORM INFO, a form's after its
// last chunk (an entry's number moves when one is added before it, so the
// forms are looked up each time). Written, it is the file of the order real
// files hold, and reads back whole.
TEST(WriterRoundTrip, AModelBuiltInMemoryIsWrittenInTheOrderItsEntriesName) {
    using K = ChunkKind;
    ByteStore store;
    HodModel m = BuiltModel(store);
    // Written while the chunk list is still empty, so this is the writer's own order. The list is
    // filled from the next step on.
    const Bytes canonical = WriteHOD(m).bytes;
    AddChunk(m, K::VERS, 0);
    AddChunk(m, K::INFO, 0);
    // NAME is added after INFO but lands in front of it, which shows that INFO keeps the last
    // place at the top level.
    AddChunk(m, K::NAME, 0);
    // Called for its effect: it adds the entry for the form, which the list lacks so far. Doing
    // this before DTRM is first asked for puts HVMD in front of DTRM.
    FormEntry(m, K::HVMD);
    // The ten kinds are given in the order in which the file holds them, and each goes behind the
    // last chunk of the form. FormEntry is evaluated again in every round, so its number is up to
    // date when AddChunk uses it.
    for (const K kind : {K::HIER, K::ETSH, K::BURN, K::BNDV, K::GLOW, K::NAVL, K::DOCK, K::MRKR, K::COLD, K::BSRM})
        AddChunk(m, kind, 0, FormEntry(m, K::DTRM));
    AddChunk(m, K::STAT, 0, FormEntry(m, K::HVMD));
    // Index 1 names the slot in the elite vector, where slot 0 is blank. Material numbers and
    // elite slots run in step.
    AddChunk(m, K::EliteSTAT, 1, FormEntry(m, K::HVMD));
    // All textures have the same kind, so the record's index tells the entries apart.
    for (size_t k = 0; k < m.textures.LMIP.size(); ++k) AddChunk(m, K::LMIP, k, FormEntry(m, K::HVMD));
    for (const K kind : {K::MULT, K::GOBG, K::VARY, K::LITE}) AddChunk(m, kind, 0, FormEntry(m, K::HVMD));
    // Two forms with what they hold and three more at the top: 10 chunks in DTRM, 9 in HVMD (two
    // materials, three textures, four others), the two forms themselves, VERS, NAME and INFO make
    // 24.
    ASSERT_EQ(m.chunks.size(), 24u);
    EXPECT_EQ(m.chunks.back().kind, K::INFO);
    // DTRM stood at 3 when it was made, after VERS, NAME and HVMD. The nine chunks added to HVMD
    // later pushed it to 12, which is why its number must not be remembered.
    EXPECT_EQ(FormEntry(m, K::DTRM), 12);

    const WrittenHod written = WriteHOD(m);
    // The text after << is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(written.notes.empty()) << written.notes.front();
    // Equal bytes show that the order built entry by entry is the one the writer uses by itself.
    EXPECT_EQ(test::AsVector(written.bytes), test::AsVector(canonical));
    const LoadOutcome back = LoadBytes(written.bytes);
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
    EXPECT_EQ(test::FieldDifference(ModelText(*back.model).Lines(), ModelText(m).Lines()), "");
}

// Records added to and taken out of a model that was read: the file written
// holds what the model then holds, every other chunk as read.
TEST(WriterRoundTrip, RecordsAddedAndTakenOutAreWrittenWhereTheirEntriesStand) {
    ByteStore store;
    HodModel m = BuiltModel(store);
    // Gives the model an explicit list in the writer's order, so that this file is written from
    // entries and not from an empty list.
    m.chunks = CanonicalOrder(m);
    const LoadOutcome read = LoadBytes(WriteHOD(m).bytes);
    ASSERT_EQ(read.end, LoadEnd::EndOfFile) << read.Summary();
    // The outcome is const, but the model it points to is not, so it can be changed through this
    // reference.
    HodModel& model = *read.model;
    // Kept to check the sum at the end of the changes, one entry added and two taken out.
    const size_t entries = model.chunks.size();

    // A second dock path chunk, last in FORM DTRM; the mesh and a texture taken out.
    DockRecord dock = model.structure.DOCK.at(0);
    dock.paths.at(0).sName = "Added";
    dock.paths.at(0).nNameLength = 5;
    // The record comes first and its chunk entry second, as the entry refers to the record by its
    // index, 1 for this second one.
    model.structure.DOCK.push_back(dock);
    const size_t added = AddChunk(model, ChunkKind::DOCK, 1, FormEntry(model, ChunkKind::DTRM));
    // DTRM is the last form before INFO, so the entry after its new last chunk is INFO.
    EXPECT_EQ(model.chunks.at(added + 1).kind, ChunkKind::INFO);
    // A chunk stands at the top or in a form, never inside another chunk.
    EXPECT_THROW(AddChunk(model, ChunkKind::DOCK, 0, EntryOf(model, ChunkKind::NAVL, 0)), HodError);
    // Two ways to take something out: RemoveRecord goes by kind and record index, RemoveChunk by
    // the entry's number, which EntryOf looks up. Both are meant to drop the record and its entry
    // together.
    RemoveRecord(model, ChunkKind::MULT, 0);
    RemoveChunk(model, static_cast<size_t>(EntryOf(model, ChunkKind::LMIP, 1)));
    // One dock chunk more, one mesh and one texture fewer.
    EXPECT_EQ(model.chunks.size(), entries - 1);
    EXPECT_EQ(EntryOf(model, ChunkKind::LMIP, 2), -1);  // the third texture is now the second
    EXPECT_GE(EntryOf(model, ChunkKind::LMIP, 1), 0);

    // The writer adds a note for an entry without a record, so an empty list shows that entries
    // and records still match after the changes.
    const WrittenHod written = WriteHOD(model);
    EXPECT_TRUE(written.notes.empty()) << written.notes.front();
    const LoadOutcome back = LoadBytes(written.bytes);
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
    const HodModel& b = *back.model;
    EXPECT_TRUE(b.meshes.MULT.empty());
    ASSERT_EQ(b.textures.LMIP.size(), 2u);
    // The first and third texture remain, in their old order. The third moved from index 1 + 1 to
    // index 1, and its entry had to be renumbered with it.
    EXPECT_EQ(b.textures.LMIP[0].sName, "tex/hull.tga[0]");
    EXPECT_EQ(b.textures.LMIP[1].sName, "tex/odd.tga[0]");
    ASSERT_EQ(b.structure.DOCK.size(), 2u);
    EXPECT_EQ(b.structure.DOCK[1].paths.at(0).sName, "Added");
    // One record from each form that was not touched, to show that the chunks around the changes
    // are still there.
    EXPECT_EQ(b.meshes.GOBG.size(), 1u);
    EXPECT_EQ(b.structure.BSRM.size(), 1u);
    EXPECT_TRUE(b.structure.hasINFO);
    // Taking out a form takes what it holds.
    HodModel& again = *back.model;
    // The model that was just read back is changed here, so the chunk list it works on is one made
    // by the reader.
    RemoveChunk(again, static_cast<size_t>(FormEntry(again, ChunkKind::DTRM)));
    EXPECT_TRUE(again.structure.DOCK.empty());
    EXPECT_TRUE(again.structure.DTRM.HIER.empty());
    const LoadOutcome without = LoadBytes(WriteHOD(again).bytes);
    EXPECT_EQ(without.end, LoadEnd::EndOfFile) << without.Summary();
    // Everything that stood in FORM DTRM is gone, while the textures in FORM HVMD are both there.
    EXPECT_TRUE(without.model->structure.NAVL.empty());
    EXPECT_EQ(without.model->textures.LMIP.size(), 2u);
}

// What the records keep beyond the fields they show, each in a whole file
// that walks to its end: the writer must write it back byte for byte.
struct ExactCase {
    // Shown with a failure, to tell which case it belongs to.
    const char* what;
    // Gets an empty builder and fills it. A case may append chunks to it or assign a finished
    // model over it.
    std::function<void(HodBuilder&)> build;
};

// A whole ship model: `hvmd` writes the chunks of FORM HVMD, `dtrm` those of
// FORM DTRM after its one joint, `info` those of FORM INFO.
HodBuilder Ship(const HodBuilder::Body& hvmd, const HodBuilder::Body& dtrm = {},
                const HodBuilder::Body& info = [](HodBuilder& i) { i.Chunk("OWNR", [](HodBuilder& o) { o.Name("Me"); }); }) {
    // The file is built in its order: what Start writes, the contents of HVMD, the end of that
    // form, then DTRM and INFO. Cases that need another order at the top level build their file by
    // hand.
    HodBuilder b;
    b.Start();
    // An empty body means that the form holds nothing. Calling an empty function object would
    // throw, so it is tested first. The body for DTRM is treated the same way.
    if (hvmd) hvmd(b);
    b.EndHVMD();
    test::Dtrm(b, 1, [](HodBuilder& h) { test::Joint(h, "Root", ""); }, [&](HodBuilder& d) {
        if (dtrm) dtrm(d);
    });
    // Passed on without a test, unlike the other two: its default writes an OWNR chunk with the
    // name "Me", which makes the form 26 bytes long.
    b.Typed("FORM", "INFO", info);
    return b;
}

// One MULT mesh: a level of one texture group of three vertices and a triangle list.
void Mult(HodBuilder& b, int32_t nTexture = 0, const HodBuilder::Body& tail = {}) {
    b.Typed("NRML", "MULT", [&](HodBuilder& c) {
        // One level follows, as the 1 at the end says. The two numbers 1400 here and in the level
        // are big-endian, the others little-endian.
        c.LongBE(1400).Name("Hull_mesh").Name("Hull").Long(1);
        c.Typed("NRML", "BMSH", [&](HodBuilder& l) {
            l.LongBE(1400).Long(0).Long(1);
            l.Long(nTexture).Long(0x1B).Long(3);
            // Three vertices of ten floats, 40 bytes each, with the vertex number as x.
            for (int v = 0; v < 3; ++v) l.Floats({float(v), 0, 0, 1, 0, 1, 0, 0, 0, 0});
            // One index group: its type, a second short, a count of 3 and then three 16-bit
            // indexes.
            l.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(1).Short(2);
        });
        // Runs after the last level, so the bytes it adds count to the MULT chunk but belong to no
        // level.
        if (tail) tail(c);
    });
}

// The list is built once, on the first call, and lives to the end of the program, so the returned
// reference stays good.
const std::vector<ExactCase>& ExactCases() {
    static const std::vector<ExactCase> cases = {
        {"names whose bytes hold zero bytes, inside and at the end",
         [](HodBuilder& b) {
             b = Ship(
                 [](HodBuilder& h) {
                     h.Typed("NRML", "STAT", [](HodBuilder& c) {
                         // Text with zero bytes needs its size stated, since a string made from
                         // the bare literal would end at the first zero. The count is written
                         // separately in front and takes in the zeros: 4 for the name, 5 for the
                         // type.
                         c.Long(0).Long(4).Raw(std::string("h\0ul", 4)).Long(5).Raw(std::string("ship\0", 5)).Long(1);
                         c.Long(0).Long(4).Long(1).Long(4).Raw(std::string("\0\0$d", 4));
                     });
                     // Twelve characters and two zero bytes make the 14. The level is one DXT5
                     // block of 4 x 4 pixels, 16 bytes.
                     test::AddLMIP(h, std::string("tex/a.tga[0]\0\0", 14), "DXT5", {{4, 4, 16}});
                 },
                 [](HodBuilder& d) {
                     d.Chunk("BURN", [](HodBuilder& c) {
                         c.Long(3).Raw(std::string("B\0n", 3)).Name("Root").Long(0).Float(0);
                     });
                 },
                 [](HodBuilder& i) { i.Chunk("OWNR", [](HodBuilder& o) { o.Long(4).Raw(std::string("Me\0\0", 4)); }); });
         }},
        {"counts of 0 or less, which read nothing",
         [](HodBuilder& b) {
             b = Ship(
                 [](HodBuilder& h) {
                     // The first name has a count of -2 and no bytes, so the next field follows at
                     // once. The count of levels is -1 and no level follows.
                     h.Typed("NRML", "MULT", [](HodBuilder& c) { c.LongBE(1400).Long(-2).Name("Hull").Long(-1); });
                     h.Typed("NRML", "MULT", [](HodBuilder& c) {
                         c.LongBE(1400).Name("m").Name("Hull").Long(1);
                         c.Typed("NRML", "BMSH", [](HodBuilder& l) {
                             // The index group count comes directly after the vertex count, as -7
                             // vertices take no bytes. A writer that changed -7 to 0 would produce
                             // a file of the same size, and the byte comparison would find it.
                             l.LongBE(1400).Long(0).Long(1).Long(0).Long(0x1B).Long(-7);  // no vertices
                             l.Short(1).Short(0x202).Short(0).Long(-3);                  // no indexes
                         });
                     });
                 },
                 [](HodBuilder& d) {
                     // The first group has a count of -2 and no coordinates. The second has one,
                     // so the reader must carry on after the empty group.
                     d.Chunk("ETSH", [](HodBuilder& c) { c.Name("E").Name("Root").Long(-2).Long(1).Floats({1, 2, 3}); });
                     d.Chunk("DOCK", [](HodBuilder& c) {
                         c.Long(1).Name("P").Name("Root").Long(0).Long(0).Long(0).Long(0).Long(0);
                         c.Long(-1).Long(0).Long(0).Long(-4);  // lists of -1 and 0 bytes, -4 points
                     });
                 });
         }},
        {"lengths and counts that say more or less than the reader takes: a MULT level's length of 0, a GOBG "
         "level's length short of its level, an owner name's count past its chunk's end",
         [](HodBuilder& b) {
             b = Ship(
                 [](HodBuilder& h) {
                     h.Typed("NRML", "MULT", [](HodBuilder& c) {
                         c.LongBE(1400).Name("Hull_mesh").Name("Hull").Long(1);
                         // The header is written piece by piece because Typed would put in the
                         // true length. The level's contents follow as usual, up to the three
                         // indexes.
                         c.Id("NRML").LongBE(0).Id("BMSH");  // the level's header: a length of 0
                         c.LongBE(1400).Long(0).Long(1).Long(0).Long(0x1B).Long(3);
                         for (int v = 0; v < 3; ++v) c.Floats({float(v), 0, 0, 1, 0, 1, 0, 0, 0, 0});
                         c.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(1).Short(2);
                     });
                     test::WriteGOBG(h, "Gun", 0, {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {{0x202, {0, 0, 0}}}}});
                 },
                 {}, [](HodBuilder& i) { i.Chunk("OWNR", [](HodBuilder& o) { o.Long(0x7FFFFFFF).Raw("abc"); }); });
         }},
        {"an owner count past its chunk's end, with no byte of the name in the chunk",
         [](HodBuilder& b) {
             // The chunk's body is just the four bytes of the count. The count has to come back as
             // it was, although the name behind it is empty.
             b = Ship({}, {}, [](HodBuilder& i) { i.Chunk("OWNR", [](HodBuilder& o) { o.Long(22088); }); });
         }},
        {"an inner chunk whose length claims past its form's end, read up to that end",
         [](HodBuilder& b) {
             b = Ship({}, [](HodBuilder& d) { test::Marker(d, "M", [](HodBuilder& k) { k.Raw("no chunk"); }); });
             std::vector<uint8_t>& bytes = b.MutableBytes();
             // In a form the length stands in the four bytes before the type, big-endian. The type
             // is searched for, and at - 3 is then the second highest byte of the length. Setting
             // it to 3 makes the length at least 196608, far more than the form around it holds.
             const std::string keyf = "KEYF";
             const size_t at = static_cast<size_t>(std::search(bytes.begin(), bytes.end(), keyf.begin(), keyf.end()) - bytes.begin());
             bytes[at - 3] = 0x03;  // the length of FORM KEYF: 0x0003xxxx
         }},
        {"a marker form that holds no chunk, only bytes",
         [](HodBuilder& b) {
             b = Ship({}, [](HodBuilder& d) { d.Typed("FORM", "MRKR", [](HodBuilder& m) { m.Raw("NRM\x17 no chunk here"); }); });
         }},
        {"a collision mesh's last inner chunk whose length claims past its form's end",
         [](HodBuilder& b) {
             b = Ship({}, [](HodBuilder& d) { test::Cold(d, "Root"); });
             std::vector<uint8_t>& bytes = b.MutableBytes();
             // TRIS is a chunk without a type, so here the length follows the id that is searched
             // for. Its second highest byte is at + 5, whereas for FORM KEYF above it lay before
             // the name.
             const std::string tris = "TRIS";
             const size_t at = static_cast<size_t>(std::search(bytes.begin(), bytes.end(), tris.begin(), tris.end()) - bytes.begin());
             bytes[at + 5] = 0x03;  // the length of TRIS: 0x0003xxxx
         }},
        {"bytes a reader leaves at the end of its chunk",
         [](HodBuilder& b) {
             b = Ship(
                 [](HodBuilder& h) {
                     h.Typed("NRML", "STAT", [](HodBuilder& c) {
                         // The one promised layer is complete, so the "?" is a byte left over in
                         // the chunk and not the start of another layer.
                         c.Long(0).Name("hull").Name("ship").Long(1).Long(0).Long(4).Long(1).Name("$d").Raw("?");
                     });
                     h.Chunk("LMIP", [](HodBuilder& c) {
                         // A DXT1 level of 4 x 4 pixels takes 8 bytes, so "tail" begins right
                         // after the level's data.
                         c.Name("tex/a.tga[0]").Id("DXT1").Long(1).Long(4).Long(4).Zeros(8).Raw("tail");
                     });
                     Mult(h, 0, [](HodBuilder& c) { c.Raw("after the levels"); });
                 },
                 [](HodBuilder& d) {
                     d.Chunk("BURN", [](HodBuilder& c) { c.Name("B").Name("Root").Long(0).Float(1).Raw("xyz"); });
                     d.Typed("FORM", "MRKR", [](HodBuilder& m) {
                         m.Typed("NRML", "HEAD", [](HodBuilder& h) { h.Long(1).Name("M").Name("Root").Zeros(56).Raw("++"); });
                         // The KEYS chunk is followed by eight bytes, as many as a chunk's id and
                         // length take. They must be kept as loose bytes and not be lost as a
                         // broken chunk.
                         m.Typed("FORM", "KEYF", [](HodBuilder& k) { k.Chunk("KEYS", [](HodBuilder& c) { c.Long(1); }).Raw("no chunk"); });
                         m.Raw("end");
                     });
                     d.Typed("FORM", "GLOW", [](HodBuilder& f) {
                         f.Typed("NRML", "INFO", [](HodBuilder& i) { i.LongBE(1000).Name("G").Name("Root").Long(0).Raw("i!"); });
                         f.Typed("NRML", "BMSH", [](HodBuilder& m) {
                             m.LongBE(1400).Long(0).Long(1).Long(0).Long(0x1B).Long(0);
                             // The count of 4 is no multiple of three. The six zero bytes are the
                             // three indexes of the one triangle, so "b!" is left over, and the 4
                             // must be written again although it is not three times the triangles.
                             m.Short(1).Short(0x202).Short(0).Long(4).Zeros(6).Raw("b!");  // 4 indexes: one triangle
                         });
                         f.Raw("g!");
                     });
                     d.Typed("FORM", "COLD", [](HodBuilder& f) {
                         f.Name("C");
                         // Two corners of three floats fill 24 bytes. The sphere in the next chunk
                         // takes 16. Whatever follows them is left over.
                         f.Chunk("BBOX", [](HodBuilder& x) { x.Floats({-1, -2, -3, 1, 2, 3}).Raw("box"); });
                         f.Chunk("BSPH", [](HodBuilder& x) { x.Floats({0, 0, 0, 4}).Raw("s"); });
                         f.Chunk("TRIS", [](HodBuilder& t) { test::TriangleBody(t, 0, 0, 0); t.Raw("t"); });
                     });
                     test::Bsrm(d, "Bounded", 3, 6, 21);  // an odd SSUB length: a byte after its indexes
                 },
                 [](HodBuilder& i) {
                     i.Chunk("WARN", [](HodBuilder& w) { w.Name("careful").Raw("w"); });
                     i.Chunk("OWNR", [](HodBuilder& o) { o.Name("Me").Raw("o"); });
                     // Two bytes are too few for a chunk's header, so they stay as the end of the
                     // form.
                     i.Raw("ab");
                 });
         }},
        {"chunks no reader knows, at every level",
         [](HodBuilder& b) {
             // Built without Ship, because a chunk is to stand between VERS and NAME, where Ship
             // offers no place for one.
             b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(512); });
             b.Chunk("ZZZZ", [](HodBuilder& c) { c.Raw("top"); });
             b.Typed("FORM", "NAME", [](HodBuilder& c) { c.Raw("N"); });
             b.Typed("FORM", "HVMD", [](HodBuilder& h) {
                 h.Typed("NRML", "ANIM", [](HodBuilder& c) { c.Raw("anim"); });
                 Mult(h);
                 // Without a type, unlike ANIM above. The two kinds of header differ in size, 8
                 // bytes and 12, and both must be kept.
                 h.Chunk("XTRA", [](HodBuilder& c) { c.Long(1); });
             });
             test::Dtrm(b, 1, [](HodBuilder& h) { test::Joint(h, "Root", ""); }, [](HodBuilder& d) {
                 d.Chunk("YYYY", [](HodBuilder& c) { c.Raw("in dtrm"); });
                 d.Typed("FORM", "MRKR", [](HodBuilder& m) {
                     // Stands in front of HEAD, so the marker's reader cannot take the first chunk
                     // of the form for it. ODD2 stands behind, and both have to return to their
                     // places.
                     m.Chunk("ODD1", [](HodBuilder& c) { c.Raw("before"); });
                     m.Typed("NRML", "HEAD", [](HodBuilder& h) { h.Long(1).Name("M").Name("Root").Zeros(56); });
                     m.Typed("NRML", "ODD2", [](HodBuilder& c) { c.Raw("after"); });
                 });
             });
             b.Typed("FORM", "INFO", [](HodBuilder& i) {
                 i.Chunk("ODD3", [](HodBuilder& c) { c.Raw("x"); });
                 i.Chunk("OWNR", [](HodBuilder& o) { o.Name("Me"); });
             });
         }},
        {"numbers the readers bring into range: texture numbers and light colours",
         [](HodBuilder& b) {
             b = Ship(
                 [](HodBuilder& h) {
                     // Two textures, so the numbers 5 and 7 used below lie beyond what the file
                     // holds.
                     test::AddSmallDXT5(h, "tex/a.tga[0]");
                     test::AddSmallDXT5(h, "tex/b.tga[0]");
                     Mult(h, 5);  // past the level's one texture group
                     h.Typed("NRML", "GOBG", [](HodBuilder& c) {
                         c.LongBE(1000).Name("Gun_goblins").Name("Gun");
                         c.Typed("NRML", "BMSH", [](HodBuilder& l) {
                             l.LongBE(1400).Long(0).Long(1);
                             l.Long(7).Long(0x1B).Long(0).Short(0);  // texture 7: past the table's last entry
                         });
                     });
                 },
                 [](HodBuilder& d) {
                     d.Typed("NRML", "NAVL", [](HodBuilder& c) {
                         c.LongBE(3).Long(1);
                         // The components 2, -1 and NaN lie outside the range of a colour and 0.5
                         // lies inside. The writer must give back the bytes of the file and not
                         // the values the reader made of them.
                         test::Light(c, "L", {2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f});
                     });
                     // The third colour component: a NaN with a payload of its own.
                     d.MutableBytes().end()[-14] = 0x5A;
                 });
         }},
        {"material layers: a list that ends at the next chunk, layers of values",
         [](HodBuilder& b) {
             b = Ship([](HodBuilder& h) {
                 h.Typed("NRML", "STAT", [](HodBuilder& c) {
                     c.Long(0).Name("early").Name("ship").Long(3);  // promises three layers
                     c.Long(0).Long(4).Long(1).Name("$d");
                     c.Long(9).Id("NRML");  // where the second layer's nUnknown2 would stand
                 });
                 h.Typed("NRML", "STAT", [](HodBuilder& c) {
                     c.Long(0).Name("fx").Name("effect").Long(2);
                     // The second number of each layer is the size in bytes of what stands before
                     // its name: 16 for four floats here, 8 for two in the next line, and 4 for
                     // the texture number of the case above.
                     c.Long(1).Long(16).Floats({0.1f, 0.2f, 0.3f, 1}).Name("$colour");
                     c.Long(2).Long(8).Floats({5, 6}).Name("$pair");
                 });
             });
         }},
        {"elite STAT chunks of one and of seven elements",
         [](HodBuilder& b) {
             b = Ship([](HodBuilder& h) {
                 // One element is the short one alone, 12 bytes.
                 h.Chunk("STAT", [](HodBuilder& c) { c.Name("one").Name("t").Long(1).Zeros(12); });
                 h.Chunk("STAT", [](HodBuilder& c) {
                     // Seven elements are one short and six long ones: 12 + 6 * 24 = 156 bytes.
                     // This is the case that reaches longElement6.
                     c.Name("seven").Name("t").Long(7).Raw(std::vector<uint8_t>(12, 1)).Raw(std::vector<uint8_t>(6 * 24, 2));
                 });
             });
         }},
        {"textures: an unknown format, one after the meshes",
         [](HodBuilder& b) {
             b = Ship([](HodBuilder& h) {
                 h.Chunk("LMIP", [](HodBuilder& c) { c.Name("tex/odd.tga[0]").Id("P8  ").Long(2).Raw("whatever it holds"); });
                 // The mesh stands between the two textures. A writer that put all textures in
                 // front of the meshes would give a file of the same size in another order.
                 Mult(h, 1);
                 test::AddLMIP(h, "tex/late.tga[0]", "8888", {{2, 2, 16}, {1, 1, 4}});
             });
         }},
        {"header fields inside a form where no chunk stands",
         [](HodBuilder& b) {
             b = Ship({}, [](HodBuilder& d) {
                 d.Typed("FORM", "GLOW", [](HodBuilder& f) {
                     // Twelve bytes stand where a header would, but the id is in lower case and
                     // the length is -5. The glow's fields follow them, and the twelve bytes must
                     // come back as they are.
                     f.Id("nrml").LongBE(-5).Id("INFO").LongBE(1000).Name("G").Name("Root").Long(0);
                     f.Typed("NRML", "BMSH", [](HodBuilder& m) {
                         m.LongBE(1400).Long(0).Long(1).Long(0).Long(0x1B).Long(0).Short(1).Short(0x202).Short(0).Long(0);
                     });
                 });
             });
         }},
        {"a background model and its lights",
         [](HodBuilder& b) {
             // A file without FORM DTRM, so it is built chunk by chunk instead of through Ship.
             b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(1000); });
             b.Typed("NRML", "BGLT", [](HodBuilder& c) { c.Long(0); });
             b.Typed("FORM", "BGMS", [](HodBuilder& f) {
                 f.Typed("NRML", "BMSH", [](HodBuilder& m) {
                     // One vertex of four floats and a 32-bit number, 20 bytes. With another
                     // vertex format than the ship meshes use, the stride has to come from the
                     // format field.
                     m.LongBE(1400).Long(0).Long(1).Long(3).Long(0x5).Long(1).Floats({1, 2, 3, 1}).Long(-1);
                     m.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(0).Short(0);
                 });
             });
             b.Typed("FORM", "BGSG", [](HodBuilder& f) { f.Long(5).Raw(std::string("B\0\0a\0", 5)).Long(0); });
             b.Typed("NRML", "STRF", [](HodBuilder& c) {
                 // The count of 1 is followed by seven floats, and the text after them is what
                 // this chunk holds beyond its entry.
                 c.LongBE(1000).Long(1).Floats({1, 2, 3, 0.5f, 0.25f, 1, 3.2f}).Raw("trailing");
             });
             b.Typed("FORM", "HVMD", [](HodBuilder& h) {
                 h.Chunk("LITE", [](HodBuilder& c) {
                     // Nine floats in a row are the position and the two colours, three each.
                     c.Long(1).Name("sun").Long(2).Floats({1, 2, 3, 1, 1, 1, 0, 0, 0}).Long(0).Long(0);
                 });
             });
             b.Typed("FORM", "INFO", [](HodBuilder& i) {
                 i.Chunk("WARN", [](HodBuilder& w) { w.Name("Shaders attached\n"); });
                 i.Chunk("OWNR", [](HodBuilder& o) { o.Name(std::string("bg\0", 3)); });
             });
         }},
        {"collision and bounded parts: an index count of -1 (no triangle), corners past the vertices",
         [](HodBuilder& b) {
             b = Ship({}, [](HodBuilder& d) {
                 test::Cold(d, "Hit", -1, 0);
                 test::Bsrm(d, "Front", -1, 0);
                 // The corners -1 and 7 point at no vertex. They have to be written as the same
                 // numbers, neither dropped nor brought into range.
                 test::Bsrm(d, "Back", 6, 0, 22, {0, 1, -1, 1, 0, 7});
             });
         }},
        {"bytes after the last chunk",
         [](HodBuilder& b) {
             b = Ship({});
             // Added after the finished model, so these 11 bytes lie outside every chunk.
             b.Raw("eleven more");
         }},
    };
    return cases;
}

TEST(WriterRoundTrip, WhatNoFieldShowsIsWrittenBackByteForByte) {
    // The ASSERT inside leaves the whole test, so once a file does not load, the cases after it
    // are not run. A failed EXPECT lets the loop go on.
    for (const ExactCase& c : ExactCases()) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        c.build(b);
        const LoadOutcome read = LoadBytes(b);
        // Two ends are accepted, as a file with bytes behind its last chunk need not end like the
        // others.
        ASSERT_TRUE(read.end == LoadEnd::EndOfFile || read.end == LoadEnd::LeftOver) << read.Summary();
        const WrittenHod written = WriteHOD(*read.model);
        // A file can differ because a chunk was left out, and the note would then say so before
        // the sizes are compared.
        EXPECT_TRUE(written.notes.empty());
        const std::vector<uint8_t> out = test::AsVector(written.bytes);
        EXPECT_EQ(out.size(), b.Size());
        // Both checks together mean equality: the sizes agree and no byte before the end differs.
        // The failure shows an offset, which is easier to use than two printed files.
        EXPECT_EQ(test::FirstDifference(out, b.Bytes()), b.Size());
    }
}

TEST(WriterRoundTrip, AChangedModelWritesAFileThatReadsBackWithTheChanges) {
    // A small model with one part for each change made below: two levels, a joint, a navigation
    // light and a dock path.
    const HodBuilder b = Ship(
        [](HodBuilder& h) {
            h.Typed("NRML", "MULT", [](HodBuilder& c) {
                c.LongBE(1400).Name("Hull_mesh").Name("Hull").Long(2);
                for (int lod = 0; lod < 2; ++lod)
                    c.Typed("NRML", "BMSH", [&](HodBuilder& l) {
                        l.LongBE(1400).Long(lod).Long(1).Long(0).Long(0x1B).Long(1).Floats({0, 0, 0, 1, 0, 1, 0, 0, 0, 0});
                        // No index group, so each level ends after its one vertex.
                        l.Short(0);
                    });
            });
        },
        [](HodBuilder& d) {
            test::Navl(d, {"Nav1"});
            test::Dock(d, "Path1");
        });
    LoadOutcome read = LoadBytes(b);
    ASSERT_EQ(read.end, LoadEnd::EndOfFile) << read.Summary();
    HodModel& m = *read.model;
    m.meshes.MULT[0].sName = "Hull_with_a_longer_name";  // its count is left as read
    // The count nNumBMSH stays at 2 in the record. The file must say 1, so the writer has to count
    // the levels that are there.
    m.meshes.MULT[0].BMSH.pop_back();                     // one level fewer
    m.meshes.MULT[0].BMSH[0].groups[0].nTexture = 3;
    m.structure.DTRM.HIER[0].sName = "R";
    // The record also keeps the colour as the file had it, in ColourInFile. The writer has to
    // notice that Colour was changed and write the new value instead of the kept one.
    m.structure.NAVL[0].lights[0].Colour[1] = 0.5f;
    m.structure.DOCK.clear();  // its chunk is left out

    const WrittenHod written = WriteHOD(m);
    // The record is gone but its entry still stands in the chunk list, second to last, just before
    // INFO. Its offset from the first load is what the note names.
    const int64_t dockAt = m.chunks.at(m.chunks.size() - 2).chunk.start;
    EXPECT_EQ(written.notes, std::vector<std::string>{"DOCK at offset " + std::to_string(dockAt) +
                                                      ": the model holds no record of it; not written"});
    const LoadOutcome back = LoadBytes(written.bytes);
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
    EXPECT_TRUE(back.model->structure.DOCK.empty());
    const MULTRecord& mult = back.model->meshes.MULT.at(0);
    EXPECT_EQ(mult.sName, "Hull_with_a_longer_name");
    // The count now fits the 23 letters of the new name, although the record still had the count
    // of "Hull" when it was written.
    EXPECT_EQ(mult.nNameLength, 23);
    EXPECT_EQ(mult.nNumBMSH, 1);
    ASSERT_EQ(mult.BMSH.size(), 1u);
    // Texture 3 of a level of one texture group: written as set, brought down by the reader again.
    EXPECT_EQ(mult.BMSH[0].groups.at(0).nMaterial, 3);
    EXPECT_EQ(back.model->structure.DTRM.HIER.at(0).sName, "R");
    EXPECT_EQ(back.model->structure.DTRM.HIER.at(0).nNameLength, 1);
    // Read from ColourInFile, so the check sees what the file holds and not a value that the
    // reader adjusted.
    EXPECT_EQ(back.model->structure.NAVL.at(0).lights.at(0).ColourInFile[1], 0.5f);
    // FORM INFO lies behind the changed parts, so it is found again only if the lengths before it
    // were worked out anew.
    EXPECT_EQ(back.model->structure.INFO.sName, "Me");
}

// A length that no reader goes by (here the level header of a GOBG chunk,
// whose length counts 99 bytes, fewer than its level holds) is written as
// read while its level is unchanged (ExactCases), and as what it counts once
// the level is changed.
TEST(WriterRoundTrip, LengthsThatNoReaderTakesAreWrittenAsWhatTheyCountOnceChanged) {
    // Uses a mesh without Ship so that its chunk is the first in FORM HVMD and its offset can be
    // stated as a number.
    HodBuilder b;
    b.Start();
    test::WriteGOBG(b, "Gun", 0, {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {{0x202, {0, 0, 0}}}}});
    test::EndMeshModel(b);
    LoadOutcome read = LoadBytes(b);
    ASSERT_EQ(read.end, LoadEnd::EndOfFile) << read.Summary();
    // Nothing has been changed yet, so the odd length must be written as it was read.
    EXPECT_EQ(test::AsVector(WriteHOD(*read.model).bytes), b.Bytes());
    // The 14 bytes are the index group's type and second short (2 + 2), its count (4) and three
    // indexes (6).
    read.model->meshes.GOBG.at(0).groups.at(0).indexGroups.clear();  // 14 bytes fewer
    const WrittenHod written = WriteHOD(*read.model);
    const std::vector<uint8_t> out = test::AsVector(written.bytes);
    // The short that counts the index groups is still written, now as 0, so no more than the group
    // itself is gone. The positions below rely on this size, hence the ASSERT.
    ASSERT_EQ(out.size(), b.Size() - 14);
    // The GOBG chunk at 50 (after FORM HVMD's header): its header, nGOBGLength
    // and two names, then the level's id and length.
    const size_t levelLengthAt = 50 + 12 + 4 + (4 + 9) + (4 + 3) + 4;
    // The sum above comes to 90. The length itself takes four bytes, so it counts from 94 on.
    const LoadOutcome back = LoadBytes(written.bytes);
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
    EXPECT_TRUE(back.model->meshes.GOBG.at(0).groups.at(0).indexGroups.empty());
    // It counts to the GOBG's end, where FORM INFO (30 bytes) begins.
    EXPECT_EQ(SwapLong(back.model->meshes.GOBG.at(0).nLevelLength),
              static_cast<int32_t>(out.size() - 30 - (levelLengthAt + 4)));
}

// A chunk list can hold two entries of a kind for which the model has room for one record. The
// earlier entry then has no data of its own, and the writer must leave it out with a note instead
// of writing the later record twice.
TEST(WriterRoundTrip, AChunkWhoseRecordALaterOneReplacedIsLeftOutAndSaidSo) {
    // Two HIER chunks and two FORM INFO: the model keeps the last of each.
    HodBuilder b = Ship({}, [](HodBuilder& d) {
        // Ship has already written a HIER chunk with the joint "Root", so this one comes second
        // and its joint "Second" is the one that stays.
        d.Chunk("HIER", [](HodBuilder& h) { h.Long(1); test::Joint(h, "Second", ""); });
    });
    // Added behind the finished model, which ends with the FORM INFO of "Me".
    test::Info(b, "Later");
    const LoadOutcome read = LoadBytes(b);
    ASSERT_EQ(read.end, LoadEnd::EndOfFile) << read.Summary();
    const WrittenHod written = WriteHOD(*read.model);
    // FORM INFO of "Me" (26 bytes) stands before the one of "Later" (29 bytes).
    const int64_t hier = 62, info = static_cast<int64_t>(b.Size()) - 29 - 26;
    // The notes come in the order of the file. The first HIER lies at 62: FORM DTRM begins at 50,
    // as HVMD is empty, and its header takes 12 bytes. The first INFO is found from the end, by
    // taking off both INFO forms, 29 and 26 bytes.
    EXPECT_EQ(written.notes, (std::vector<std::string>{
                                 "HIER at offset " + std::to_string(hier) +
                                     ": a later chunk of its kind replaced its record; not written",
                                 "FORM INFO at offset " + std::to_string(info) +
                                     ": a later chunk of its kind replaced its record; not written"}));
    const LoadOutcome back = LoadBytes(written.bytes);
    EXPECT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
    // Leaving out the replaced chunks loses nothing that the model held, so the two models show
    // the same lines.
    EXPECT_EQ(test::FieldDifference(ModelText(*back.model).Lines(), ModelText(*read.model).Lines()), "");
}

TEST(WriterRoundTrip, RecordsThatCannotBeWrittenSayWhatIsWrong) {
    ByteStore store;
    // One way to spoil a sound model and the exact text of the error it must cause.
    struct Bad {
        const char* what;
        std::function<void(HodModel&)> spoil;
        const char* error;
    };
    const std::vector<Bad> cases = {
        {"a mip level of too few bytes", [](HodModel& m) { m.textures.LMIP[0].MIP[1].Data = m.textures.LMIP[0].MIP[1].Data.first(4); },
         "texture tex/hull.tga[0]: MIP level 2 of 4 x 2 holds 4 bytes, its format DXT1 needs 8"},
        {"an id of three characters", [](HodModel& m) { m.meshes.VARY[0].sVARY = "VRY"; },
         "the id \"VRY\" is not four characters long"},
        {"vertices of another format's size",
         [](HodModel& m) { m.meshes.MULT[0].BMSH[1].groups[1].nUnknown = 0x1B; },
         "vertices of 64 bytes where their format takes 40"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new model, so the damage of one does not reach the next. The
        // store is shared and merely grows.
        HodModel m = BuiltModel(store);
        c.spoil(m);
        // The whole message is compared, as it has to name the place and both numbers: 4 bytes
        // against the 8 of one DXT1 block, and vertices of 64 bytes against the 40 of format 0x1B.
        EXPECT_EQ(test::ThrownError([&] { WriteHOD(m); }), c.error);
    }
}

// Saving reads the new file back before it replaces the target. The test writes a model that can
// be written but not read, and checks that the old file survives.
TEST(WriterRoundTrip, AFileThatWouldNotReadBackIsNotPutInPlace) {
    ByteStore store;
    HodModel m = BuiltModel(store);
    m.textures.LMIP[1].MIP.clear();  // an 8888 texture without a level: the reader refuses it
    // Set to match the empty list, so that the model agrees with itself and the refusal comes from
    // reading the file back.
    m.textures.LMIP[1].nMIPLevels = 0;
    test::TempDir dir;
    const auto target = dir / "ship.hod";
    { std::ofstream(target) << "what stood there"; }
    const std::string error = test::ThrownError([&] { SaveHOD(m, target); });
    // The offset between the two parts depends on the sizes of all the chunks before it, so the
    // beginning and the end of the message are checked and the number is left open.
    EXPECT_TRUE(error.starts_with("the HOD file written for ship.hod does not read back: LMIP at offset ") &&
                error.ends_with(" does not read"))
        << error;
    EXPECT_EQ(test::ReadFile(target), "what stood there");
    // The target is the one file in the folder, so the attempt left no other file behind.
    EXPECT_EQ(test::FilesIn(dir.path()), std::vector<std::string>{"ship.hod"});

    // Whole again, it is put in place and listed.
    std::vector<std::filesystem::path> written;
    // A new model with its 8888 level in place. The target exists already, so this save also
    // covers replacing a file.
    const SavedHod saved = SaveHOD(BuiltModel(store), target, &written);
    EXPECT_EQ(written, std::vector<std::filesystem::path>{target});
    // The size reported by the save is compared with the file on disk, which would differ if the
    // file were cut short.
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(target)), saved.size);
}

}  // namespace
}  // namespace tessary
