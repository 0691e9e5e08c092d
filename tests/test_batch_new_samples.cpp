// The further real files, as a load and the --json report see them: a
// background and an interface mesh that end after their last whole chunk with
// no owner chunk, and an asteroid. Each is walked to its end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/JsonReport.h"
#include "model/Geometry.h"
#include "tests/TestSupport.h"

namespace tessary {
namespace {

struct NoOwnerCase {
    const char* file;
    const char* lastChunk;  // the chunk the file ends after
};

TEST(NewSamples, FilesWithoutAnOwnerChunkAreReadToTheirEnd) {
    for (const NoOwnerCase& c : {NoOwnerCase{"pale_green.hod", "NRML STRF"},
                                 NoOwnerCase{"teamcolourstripes.hod", "FORM HVMD"}}) {
        SCOPED_TRACE(c.file);
        TESSARY_REQUIRE_NEW_SAMPLE(path, c.file);
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = path.string();
        const LoadOutcome o = LoadHOD(request, {}, sink);
        EXPECT_TRUE(o.completed) << o.error;
        EXPECT_EQ(o.end, LoadEnd::EndOfFile);
        EXPECT_EQ(o.ExitStatus(), 0);
        EXPECT_EQ(o.walked, o.fileSize);
        ASSERT_GE(sink.log.size(), 2u);
        EXPECT_EQ(sink.log.back(), "EOF");
        EXPECT_EQ(sink.log[sink.log.size() - 2],
                  std::string("No owner chunk: the file ends after ") + c.lastChunk + " with no FORM INFO");
        EXPECT_FALSE(o.model->structure.hasINFO);
        EXPECT_EQ(cli::FileReport(path.string(), o).at("owner"), nullptr);
    }
}

TEST(NewSamples, AsteroidWalksToItsOwner) {
    TESSARY_REQUIRE_NEW_SAMPLE(path, "asteroid_4.hod");
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = path.string();
    const LoadOutcome o = LoadHOD(request, {}, sink);
    EXPECT_TRUE(o.completed) << o.error;
    EXPECT_EQ(o.walked, o.fileSize);
    EXPECT_TRUE(o.model->structure.hasINFO);
    EXPECT_EQ(cli::FileReport(path.string(), o).at("owner"), o.model->structure.INFO.sName);
    EXPECT_EQ(o.model->textures.LMIP.size(), 4u);
}

// The asteroid's material names its picture in the layer "$diffuseA": the
// OBJ files' materials name that texture's PNG file, as the glTF and the
// preview take it.
TEST(NewSamples, AsteroidMaterialsNameTheirLetteredDiffuseLayer) {
    TESSARY_REQUIRE_NEW_SAMPLE(path, "asteroid_4.hod");
    test::TempDir dir;
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = path.string();
    request.outputDir = dir.path();
    LoadOptions options;
    options.extractObjects = options.extractTextures = true;
    options.textureFormat = TextureFileFormat::Png;
    const LoadOutcome o = LoadHOD(request, options, sink);
    ASSERT_TRUE(o.completed) << o.error;
    const MaterialTextures t = TexturesOfMaterial(*o.model, 0);
    ASSERT_GE(t.diffuse, 0);
    const LMIPRecord& diffuse = o.model->textures.LMIP.at(static_cast<size_t>(t.diffuse));
    EXPECT_EQ(diffuse.sType, "DXT3");  // the layer $diffuseA
    const std::string map = "map_Kd " + diffuse.fileStem + ".png";
    size_t mtlFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (e.path().extension() != ".mtl") continue;
        ++mtlFiles;
        EXPECT_NE(test::ReadFile(e.path()).find(map + "\r\n"), std::string::npos) << e.path();
    }
    EXPECT_GT(mtlFiles, 0u);
}

}  // namespace
}  // namespace tessary
