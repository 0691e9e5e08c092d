// The model as JSON and back: every sample's document follows the schema in
// docs/ and, applied to its own model, changes nothing; a document's values
// reach the file written; a bad document is refused naming the JSON path of
// what is wrong, and the model stays as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "edit/ModelJson.h"
#include "model/Hierarchy.h"
#include "model/TextureImage.h"
#include "tests/JsonSchemaCheck.h"
#include "tests/test_edit_fixtures.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::EditableShip;
using test::LoadBytes;

// The model's file in memory, so that tests can compare models byte for byte without going through
// the disk.
std::vector<uint8_t> Written(const HodModel& model) {
    const WrittenHod hod = WriteHOD(model);
    return std::vector<uint8_t>(hod.bytes.begin(), hod.bytes.end());
}

test::JsonSchemaCheck Schema() {
    const std::string text = test::ReadFile(fs::path(TESSARY_SOURCE_DIR) / "docs" / "hod-model.schema.json");
    // With exceptions turned off, a bad schema file gives a discarded value, which the next line
    // reports by the file's name instead of ending the test with a parse error.
    const json schema = json::parse(text, nullptr, false);
    EXPECT_FALSE(schema.is_discarded()) << "docs/hod-model.schema.json is not JSON";
    return test::JsonSchemaCheck(schema);
}

// The document as text and parsed again, as a script would hand it back.
json Reparsed(const HodModel& model) { return json::parse(ModelToJson(model, "model.hod").dump(2)); }

std::vector<fs::path> AllSamples() {
    std::vector<fs::path> files;
    for (const fs::path& dir : {test::SamplesDir(), test::SamplesDir() / "more", test::NewSamplesDir()}) {
        // With an error code, a folder that does not exist gives an empty iteration instead of an
        // exception, so any of the three may be absent.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() == ".hod") files.push_back(entry.path());
    }
    // Directory order differs between file systems; sorting keeps the order of the tests' output
    // steady.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(EditJson, EverySamplesDocumentFollowsTheSchemaAndAppliedUnchangedChangesNoByte) {
    TESSARY_REQUIRE_SAMPLES();
    test::JsonSchemaCheck schema = Schema();
    const std::vector<fs::path> samples = AllSamples();
    ASSERT_FALSE(samples.empty());
    for (const fs::path& hod : samples) {
        SCOPED_TRACE(hod.filename().string());
        const std::string text = test::ReadFile(hod);
        LoadOutcome read = LoadBytes(Bytes(text.begin(), text.end()), hod.filename().string());
        ASSERT_TRUE(read.model);
        const json doc = Reparsed(*read.model);
        const std::vector<std::string> problems = schema.Problems(doc);
        // The streamed part of a gtest assertion runs only when it fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        // Taken before the edit, because a load that stopped early can still give a model. Such a
        // model is compared with its own earlier writing, not with the sample.
        const std::vector<uint8_t> before = Written(*read.model);
        const ModelEdit edit = EditFromJson(*read.model, doc);
        EXPECT_TRUE(edit.Empty()) << edit.name;
        ApplyEdit(*read.model, edit);
        EXPECT_EQ(Written(*read.model), before);
        // Only a file read through to its end is held to the stricter rule that writing the model
        // gives the sample's own bytes.
        if (read.end == LoadEnd::EndOfFile) {
            EXPECT_TRUE(Written(*read.model) == std::vector<uint8_t>(text.begin(), text.end()));
        }
    }
}

TEST(EditJson, TheFixturesDocumentFollowsTheSchema) {
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    test::JsonSchemaCheck schema = Schema();
    const std::vector<std::string> problems = schema.Problems(Reparsed(*read.model));
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The check sees a fault: a colour of three values, a name the schema does not know.
    json doc = Reparsed(*read.model);
    // Takes the fourth value out of a list of four. With the unknown name on the next line that
    // makes two faults, and the check must report both rather than stop at the first.
    doc["navLights"][0]["colour"].erase(3);
    doc["joints"][0]["weight"] = 1;
    EXPECT_EQ(schema.Problems(doc).size(), 2u);
}

// A float that is no number travels as its bits and comes back as them.
TEST(EditJson, AFloatThatIsNoNumberKeepsItsBits) {
    test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    HodModel& model = *read.model;
    // A quiet NaN with extra bits set (0x123), so that a NaN merely made anew would not match. It
    // is copied in with memcpy because a conversion from the integer would give a large ordinary
    // number.
    const uint32_t bits = 0x7FC00123;
    float nan;
    std::memcpy(&nan, &bits, 4);
    model.structure.DTRM.HIER[0].Scale.y = nan;  // as a file could hold it
    const json doc = Reparsed(model);
    // JSON has no way to write NaN as a number, hence the text of eight hex digits.
    EXPECT_EQ(doc["joints"][0]["scale"][1], "0x7FC00123");
    // NaN is unequal even to itself, so comparing the floats with == would report a change here.
    // An empty edit needs the bits to be compared.
    EXPECT_TRUE(EditFromJson(model, doc).Empty());
    // Given as bits, any float is taken as them.
    const ModelEdit edit = EditFromJson(model, json::parse(R"({"joints": [{"index": 1, "offset": ["0x40490FDB", 0, 0]}]})"));
    ApplyEdit(model, edit);
    EXPECT_FLOAT_EQ(model.structure.DTRM.HIER[1].Offset.x, 3.14159274f);
}

TEST(EditJson, ADocumentsValuesReachTheFileWritten) {
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    HodModel& model = *read.model;
    // Records are picked by name or by index, and fields left out keep their values. The light is
    // asked for as "light1", a name it has only once joint 2 is renamed, so the joints must be
    // taken before the lights are looked up. The dock path is given three points where the fixture
    // has two, and the burn one where it has two, so lists grow and shrink as well.
    const json doc = json::parse(R"({
        "owner": "Modder",
        "joints": [{"name": "Gun", "offset": [5, 6, 7]}, {"index": 2, "name": "light1"}],
        "navLights": [{"name": "light1", "colour": [0.5, 0.25, 0, 1], "flags": 257}],
        "dockPaths": [{"name": "Path1", "values": [6, 9, 1, 0, 98, 0],
                       "points": [{"speed": 30}, {"tolerance": 2.5, "flags": [0, 0, 1, 1, 1]}, {"position": [0, 0, 300]}]}],
        "markers": [{"name": "marker1", "position": [1, 2, 3.25]}],
        "materials": [{"index": 0, "shader": "badge", "layers": [{"texture": 1}, {}]}],
        "engineBurns": [{"name": "Burn1", "points": [[0, 0, 1]]}],
        "collisionMeshes": [{"index": 0, "sphere": {"radius": 12}}]
    })");
    const ModelEdit edit = EditFromJson(model, doc);
    // ApplyEdit returns the edit that leads back; it is kept for the check at the end of the test.
    const ModelEdit undo = ApplyEdit(model, edit);
    const test::TempDir dir;
    SaveHOD(model, dir / "edited.hod");
    const std::string text = test::ReadFile(dir / "edited.hod");
    const LoadOutcome back = LoadBytes(Bytes(text.begin(), text.end()));
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
    const HodModel& m = *back.model;
    const StructureTables& s = m.structure;
    EXPECT_EQ(s.INFO.sName, "Modder");
    EXPECT_EQ(s.DTRM.HIER[1].Offset.z, 7);
    EXPECT_EQ(s.DTRM.HIER[2].sName, "light1");
    EXPECT_EQ(s.NAVL[0].lights[0].sName, "light1");  // the light of the joint renamed with it, then edited
    EXPECT_EQ(s.NAVL[0].lights[0].Colour[1], 0.25f);
    EXPECT_EQ(s.NAVL[0].lights[0].nUnknown4, 257);
    const DockPath& path = s.DOCK[0].paths[0];
    EXPECT_EQ(path.nUnknown5, 98);
    ASSERT_EQ(path.points.size(), 3u);
    // A point's values are kept as 32-bit integers, some holding the bits of a float, so they are
    // copied out and not converted. The fixture gives this point speed 0 and the next one
    // tolerance 5, so 30 and 2.5 can only come from the document.
    float speed, tolerance;
    std::memcpy(&speed, &path.points[0].values[3], 4);
    std::memcpy(&tolerance, &path.points[1].values[1], 4);
    EXPECT_EQ(speed, 30);
    EXPECT_EQ(tolerance, 2.5f);
    EXPECT_EQ(path.points[1].values[8], 1);
    EXPECT_EQ(path.points[2].Position.z, 300);  // a point added: the last one's values, its own position
    // The position stands at indexes 1 to 3 of the marker's values. 3.25 has an exact binary form,
    // so plain equality works.
    EXPECT_EQ(MarkerValues(s.MRKR[0])[3], 3.25);
    EXPECT_EQ(m.materials.materials[0].sType, "badge");
    // The document's second layer is an empty object: the list must have an entry for each layer
    // of the material, and an empty one leaves its layer alone.
    EXPECT_EQ(m.materials.materials[0].layers[0].nTextureIndex, 1);
    EXPECT_EQ(s.DTRM.BURN[0].Coords.size(), 1u);
    // Only the radius was given; it is the fourth number of the sphere.
    EXPECT_EQ(s.COLD[0].BSPH.sphere[3], 12);
    // One edit: undone, the file's bytes.
    ApplyEdit(model, undo);
    EXPECT_EQ(Written(model), fixture.Bytes());
}

TEST(EditJson, ATextureTakesAnImageFileOrAnotherFormat) {
    const test::HodBuilder fixture = EditableShip();
    const test::TempDir dir;
    // An 8 x 8 image as a DDS file of 32-bit pixels, B G R A.
    std::vector<uint8_t> dds(128, 0);
    // Magic, header size, flags, height and width, in that order. Copying the integers as they lie
    // in memory gives the right file on a little-endian machine, where 0x20534444 becomes the
    // letters "DDS ".
    const uint32_t header[] = {0x20534444, 124, 0, 8, 8};
    std::memcpy(dds.data(), header, sizeof header);
    // The pixel format starts at byte 76: its size, the flags for colour with alpha, no
    // compression code, 32 bits a pixel, then the masks of red, green, blue and alpha.
    const uint32_t format[] = {32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::memcpy(dds.data() + 76, format, sizeof format);
    // Red grows by 4 with each pixel and reaches 252 at the last, number 63; the other channels
    // stay the same.
    for (int p = 0; p < 64; ++p)
        for (const int v : {40, 80, p * 4, 255}) dds.push_back(static_cast<uint8_t>(v));
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before the edit reads it.
    std::ofstream(dir / "glow.dds", std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), static_cast<std::streamsize>(dds.size()));

    LoadOutcome read = LoadBytes(fixture);
    HodModel& model = *read.model;
    // The folder passed last is where the relative name "glow.dds" is looked up. Texture 1 gets
    // new pixels and keeps its format, while texture 0 keeps its picture and changes its format.
    const ModelEdit undo = ApplyEdit(model, EditFromJson(model, json::parse(R"({"textures": [
        {"index": 1, "image": "glow.dds"}, {"index": 0, "format": "8888"}]})"), dir.path()));
    SaveHOD(model, dir / "edited.hod");
    const std::string text = test::ReadFile(dir / "edited.hod");
    const LoadOutcome back = LoadBytes(Bytes(text.begin(), text.end()));
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
    const auto& textures = back.model->textures.LMIP;
    EXPECT_EQ(textures[1].sType, "DXT5");  // its own format
    // The level count follows the new image and not the texture it replaces: four levels for 8 x
    // 8, where the 4 x 4 texture below has three.
    ASSERT_EQ(textures[1].MIP.size(), 4u);  // 8, 4, 2, 1
    const std::optional<TextureImage> glow = DecodeTextureLevel(textures[1], 0);
    ASSERT_TRUE(glow);
    // The last pixel: red from the file's third byte, blue from its first.
    EXPECT_NEAR(glow->rgba[4 * 63], 252, 8);
    // The margin of 8 allows for the loss of DXT5. Red and blue taken the wrong way round would be
    // off by 212.
    EXPECT_NEAR(glow->rgba[4 * 63 + 2], 40, 8);
    EXPECT_EQ(textures[0].sType, "8888");
    EXPECT_EQ(textures[0].MIP.size(), 3u);  // 4, 2, 1
    ApplyEdit(model, undo);
    EXPECT_EQ(Written(model), fixture.Bytes());
}

TEST(EditJson, RecordsAreAddedAndTakenOut) {
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    HodModel& model = *read.model;
    // One document adds and removes in four sections. In the markers the new record comes first
    // and the old one is then removed by name, so an entry must still find its record after an
    // earlier one has changed the list.
    const json doc = json::parse(R"({
        "navLights": [{"add": true, "name": "nl2", "colour": [0, 0, 1, 1]}],
        "dockPaths": [{"name": "Path1", "remove": true}],
        "markers": [{"add": true, "name": "marker2", "position": [1, 2, 3]}, {"name": "marker1", "remove": true}],
        "joints": [{"add": true, "name": "Muzzle", "parent": "Gun", "offset": [0, 0, 5]}]
    })");
    const ModelEdit undo = ApplyEdit(model, EditFromJson(model, doc));
    const test::TempDir dir;
    SaveHOD(model, dir / "edited.hod");
    const std::string text = test::ReadFile(dir / "edited.hod");
    const LoadOutcome back = LoadBytes(Bytes(text.begin(), text.end()));
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
    const StructureTables& s = back.model->structure;
    ASSERT_EQ(s.NAVL[0].lights.size(), 2u);
    EXPECT_EQ(s.NAVL[0].lights[1].sName, "nl2");
    EXPECT_EQ(s.NAVL[0].lights[1].Colour[2], 1);
    EXPECT_EQ(s.NAVL[0].lights[1].sType, "default");  // the rest as the light before it
    // Taking out the last path leaves its DOCK chunk in place with an empty list, which is why
    // DOCK[0] can still be read.
    EXPECT_TRUE(s.DOCK[0].paths.empty());
    // marker2 has moved to index 0 now that marker1 is gone.
    ASSERT_EQ(s.MRKR.size(), 1u);
    EXPECT_EQ(s.MRKR[0].sName, "marker2");
    EXPECT_EQ(MarkerValues(s.MRKR[0])[2], 2);
    EXPECT_EQ(s.MRKR[0].keyFrames.size(), 1u);
    // The fixture's three joints, then Muzzle at the end. The new light nl2 brings no joint of its
    // own.
    ASSERT_EQ(s.DTRM.HIER.size(), 4u);
    EXPECT_EQ(s.DTRM.HIER[3].sName, "Muzzle");
    EXPECT_EQ(s.DTRM.HIER[3].sParent, "Gun");
    EXPECT_EQ(s.DTRM.HIER[3].Scale.x, 1);
    EXPECT_EQ(s.DTRM.HIER[3].Offset.z, 5);
    ApplyEdit(model, undo);
    EXPECT_EQ(Written(model), fixture.Bytes());
}

TEST(EditJson, ABadDocumentIsRefusedNamingItsPathAndNothingChanges) {
    struct Case {
        const char* document;
        const char* path;
        const char* why;  // a part of the sentence
    };
    // The numbers in a path count entries of the document, not records of the model: asking for
    // joint 7 in the first entry is refused at /joints/0/index. Some values pass the reading and
    // are refused by the edit itself, and then the path stops at the whole field: "0x7FC0" fails
    // at offset/1 as badly written, while "0x7FC00000" is well-formed but NaN and fails at offset.
    const Case cases[] = {
        {R"([])", "/", "takes an object"},
        {R"({"bogus": []})", "/bogus", "no section \"bogus\""},
        {R"({"joints": {}})", "/joints", "takes a list"},
        {R"({"joints": [5]})", "/joints/0", "takes an object"},
        {R"({"joints": [{"offset": [0, 0, 0]}]})", "/joints/0", "neither"},
        {R"({"joints": [{"index": "1"}]})", "/joints/0/index", "takes a whole number, not a text"},
        {R"({"joints": [{"index": 7}]})", "/joints/0/index", "no joint 7"},
        {R"({"joints": [{"name": "Nope", "offset": [0, 0, 0]}]})", "/joints/0/name", "no joint named \"Nope\""},
        {R"({"joints": [{"index": 1, "weight": 1}]})", "/joints/0/weight", "no field \"weight\""},
        {R"({"joints": [{"index": 1, "offset": [1, 2]}]})", "/joints/0/offset", "list of 3 values, not 2"},
        {R"({"joints": [{"index": 1, "offset": [1, true, 2]}]})", "/joints/0/offset/1", "takes a number"},
        {R"({"joints": [{"index": 1, "offset": [1, "0x7FC0", 2]}]})", "/joints/0/offset/1", "8 hex digits"},
        {R"({"joints": [{"index": 1, "offset": [1, "0x7FC00000", 2]}]})", "/joints/0/offset", "must be a number"},
        {R"({"joints": [{"index": 1, "scale": [1e39, 1, 1]}]})", "/joints/0/scale/0", "too large for a 32-bit float"},
        {R"({"joints": [{"index": 1, "byteData": [1, 2, 256]}]})", "/joints/0/byteData/2", "outside 0 to 255"},
        {R"({"joints": [{"index": 1, "name": "Gun\u4E00"}]})", "/joints/0/name", "Windows-1252"},
        {R"({"joints": [{"index": 1, "parent": "nl1"}]})", "/joints/0/parent", "stands below"},
        {R"({"navLights": [{"chunk": 0, "index": 0, "colour": [2, 0, 0, 1]}]})", "/navLights/0/colour",
         "between 0 and 1; 2 does not"},
        {R"({"navLights": [{"chunk": 3, "index": 0}]})", "/navLights/0/chunk", "no chunk 3"},
        {R"({"navLights": [{"name": "nl1", "flags": 70000}]})", "/navLights/0/flags", "outside -32768 to 32767"},
        {R"({"navLights": [{"name": "nl1", "colourInFile": [0, 0, 0, 0]}]})", "/navLights/0/colourInFile/0",
         "cannot be changed"},
        {R"({"dockPaths": [{"name": "Path1", "points": [{"flags": [1]}]}]})", "/dockPaths/0/points/0/flags",
         "list of 5 values, not 1"},
        {nullptr, "/dockPaths/0/points", "more points than a dock path can"},
        {R"({"dockPaths": [{"name": "Path1", "points": [{"speed": "fast"}]}]})", "/dockPaths/0/points/0/speed",
         "not \"fast\""},
        {R"({"dockPaths": [{"name": "Path1", "points": [{"height": 1}]}]})", "/dockPaths/0/points/0/height",
         "no field \"height\""},
        {R"({"markers": [{"name": "marker1", "position": ["0x7FF8000000000000", 0, 0]}]})", "/markers/0/position",
         "must be a number"},
        {R"({"materials": [{"index": 0, "layers": [{"texture": 5}, {}]}]})", "/materials/0/layers", "numbered 0 to 1"},
        {R"({"materials": [{"index": 0, "layers": [{}]}]})", "/materials/0/layers", "list of 2 values, not 1"},
        {R"({"materials": [{"index": 0, "layers": [{"size": 8}, {}]}]})", "/materials/0/layers/0/size",
         "cannot be changed"},
        {R"({"textures": [{"index": 0, "format": "DXT2"}]})", "/textures/0/format", "DXT1, DXT3, DXT5 or 8888"},
        {R"({"textures": [{"index": 0, "image": "missing.png"}]})", "/textures/0/image", "missing.png cannot be read"},
        {R"({"textures": [{"index": 0, "image": 5}]})", "/textures/0/image", "takes the name of an image file"},
        {R"({"textures": [{"index": 0, "levels": [{"data": {"hash": "0000000000000000"}}]}]})",
         "/textures/0/levels/0/data/hash", "cannot be changed"},
        {R"({"meshes": [{"index": 0, "joint": "Nowhere"}]})", "/meshes/0/joint", "no joint \"Nowhere\""},
        {R"({"engineShapes": [{"index": 0, "groups": []}]})", "/engineShapes/0/groups", "list of 1 values, not 0"},
        {R"({"owner": null})", "/owner", "cannot be taken away"},
        {R"({"owner": 5})", "/owner", "takes a text, not a number"},
        {R"({"owner": "me\u0001"})", "/owner", "control character"},
        {R"({"kind": "background"})", "/kind", "cannot be changed"},
        {R"({"chunks": [{"offset": 3}]})", "/chunks/0/offset", "cannot be changed"},
        {R"({"joints": [{"add": true, "parent": "Gun"}]})", "/joints/0", "needs its \"name\""},
        {R"({"joints": [{"add": true, "name": "Gun"}]})", "/joints/0", "Another joint is named \"Gun\""},
        {R"({"joints": [{"name": "nl1", "remove": true}]})", "/joints/0", "hangs from it"},
        {R"({"engineBurns": [{"add": true, "name": "Extra"}]})", "/engineBurns/0/add", "an engine burn cannot be added"},
        {R"({"markers": [{"add": "yes"}]})", "/markers/0/add", "takes true or false"},
        {R"({"markers": [{"name": "marker1", "remove": true, "position": [0, 0, 0]}]})", "/markers/0/position",
         "takes no other values"},
        {R"({"navLights": [{"add": true, "chunk": 2}]})", "/navLights/0/chunk", "no NAVL chunk 2"},
        {R"({"navLights": [{"add": true, "index": 1}]})", "/navLights/0/index", "takes no index"},
        {R"({"dockPaths": [{"add": true, "name": ""}]})", "/dockPaths/0", "cannot be empty"},
    };
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    // A document of 200,000 points for one path (nullptr in the table).
    json manyPoints = json::parse(R"({"dockPaths": [{"name": "Path1"}]})");
    // Each point is an empty object, which is valid by itself, so only their number can be the
    // reason for the refusal.
    manyPoints["dockPaths"][0]["points"] = json::array();
    for (int i = 0; i < 200000; ++i) manyPoints["dockPaths"][0]["points"].push_back(json::object());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document ? c.document : "200,000 points");
        try {
            // Text that is not JSON would throw the parser's own error, which is not caught below,
            // so each document in the table must at least parse.
            EditFromJson(*read.model, c.document ? json::parse(c.document) : manyPoints);
            ADD_FAILURE() << "not refused";
        } catch (const JsonEditError& e) {
            // The path of the document as a whole is empty; the table writes it as "/".
            EXPECT_EQ(e.Path().empty() ? "/" : e.Path(), c.path) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
        // Checked after each case and not once at the end, so that a refusal which leaves a change
        // behind is reported with its own document.
        EXPECT_EQ(Written(*read.model), fixture.Bytes());
    }
}

// Every value of the fixture's records changed in turn (a number by one, a
// text by a letter): the edit either refuses it (a value worked out from the
// file, a colour past 1, a parent that is no joint) or the document of the
// model edited holds it at the same place, so that the writer and the reader
// of each field reach the same member of its record.
TEST(EditJson, EveryValueTakenReadsBackWhereItWasGiven) {
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    const json doc = Reparsed(*read.model);
    // Sections not listed here, such as "kind" and "chunks", are passed over by the loop.
    const std::set<std::string> sections = {"owner",         "materials",    "textures",       "meshes",
                                            "joints",        "engineShapes", "engineBurns",    "boundingPoints",
                                            "navLights",     "dockPaths",    "markers",        "glowMeshes",
                                            "collisionMeshes", "battleScarMeshes"};
    size_t taken = 0;
    // Flattening gives one entry for each single value, keyed by its JSON pointer. The result
    // needs a name of its own because items() only refers to it and would outlive a temporary in
    // the loop.
    const json flat = doc.flatten();
    for (const auto& [pointer, value] : flat.items()) {
        const json::json_pointer leaf(pointer);
        // For "/joints/0/name" the second slash is at 7, so six characters from 1 on give
        // "joints". "/owner" has no second slash; the huge length that results is cut off at the
        // end of the text.
        const std::string section = pointer.substr(1, pointer.find('/', 1) - 1);
        // "index" and "chunk" say which record is meant; changed, they would point the other
        // values at a different record.
        if (!sections.count(section) || leaf.back() == "index" || leaf.back() == "chunk") continue;
        json changed;
        // Integers are tested first because is_number is true for them too, and adding to a double
        // would turn them into floats. Booleans and nulls, which also stand for empty lists in the
        // flattened form, are skipped.
        if (value.is_number_integer())
            changed = value.get<int64_t>() + 1;
        else if (value.is_number())
            changed = value.get<double>() + 1;
        else if (value.is_string())
            changed = value.get<std::string>() + "q";
        else
            continue;
        SCOPED_TRACE(pointer + " = " + changed.dump());
        json edited = doc;
        edited[leaf] = changed;
        ModelEdit edit;
        try {
            edit = EditFromJson(*read.model, edited);
        } catch (const JsonEditError&) {
            // A refusal is a correct answer here, so it is not counted; the count below makes sure
            // that not everything ends this way.
            continue;
        }
        ++taken;
        // The edit is applied to a copy, so each value is tried on the unchanged fixture and needs
        // no undo.
        HodModel model = *read.model;
        ApplyEdit(model, edit);
        const json back = Reparsed(model)[leaf];
        // The JSON number is a double, so a sum such as 0.1 + 1 differs from what a 32-bit field
        // gives back; both sides are rounded before comparing.
        if (changed.is_number_float())  // a float field holds the number rounded to a float
            EXPECT_EQ(static_cast<float>(back.get<double>()), static_cast<float>(changed.get<double>()));
        else
            EXPECT_EQ(back, changed);
    }
    // Without a lower limit the test would also pass if every change were refused.
    EXPECT_GT(taken, 50u);
}

// Every value of the fixture's document replaced in turn by values of other
// types and ranges: each document is either refused with a JsonEditError or
// gives an edit whose file reads back whole; none crashes or writes a file
// the load refuses.
TEST(EditJson, EveryValueReplacedByAWrongOneIsRefusedOrWritesAFileThatReads) {
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    const json doc = Reparsed(*read.model);
    // The pointers are collected first, as the same places are used again for each wrong value.
    std::vector<json::json_pointer> leaves;
    const json flat = doc.flatten();
    for (const auto& [pointer, value] : flat.items()) leaves.emplace_back(pointer);
    // Besides the wrong types there are numbers past a range: 4294967296 is 2 to the 32nd, one
    // more than 32 bits hold, 1e300 is finite only as a double, and "0x7F800000" is well-formed
    // but holds the bits of infinity.
    const json wrong[] = {nullptr, "x", -1, 4294967296.0, 1e300, json::array(), json::object(), true, "0x7F800000"};
    size_t refused = 0, taken = 0;
    for (const json::json_pointer& leaf : leaves) {
        for (const json& value : wrong) {
            json bad = doc;
            bad[leaf] = value;
            SCOPED_TRACE(leaf.to_string() + " = " + value.dump());
            ModelEdit edit;
            try {
                edit = EditFromJson(*read.model, bad);
            } catch (const JsonEditError& e) {
                // The message must begin with the path of the value refused, and such a path
                // starts with a slash.
                EXPECT_EQ(e.what()[0], '/');
                ++refused;
                continue;
            }
            ++taken;
            // Unlike the test above, this one edits the shared model and takes each edit back at
            // the end of the round. An undo that misses something would carry over into the later
            // rounds and show in the final comparison.
            const ModelEdit undo = ApplyEdit(*read.model, edit);
            const WrittenHod hod = WriteHOD(*read.model);
            const LoadOutcome back = LoadBytes(Bytes(hod.bytes.begin(), hod.bytes.end()));
            // The reason is read only when the assertion fails, which is when there is one.
            EXPECT_FALSE(RefusedBy(back)) << *RefusedBy(back);
            ApplyEdit(*read.model, undo);
        }
    }
    // Most of these values fit no field, so more edits taken than refused would mean that the
    // checks had become too lax.
    EXPECT_GT(refused, taken);
    EXPECT_EQ(Written(*read.model), fixture.Bytes());
}

}  // namespace
}  // namespace tessary
