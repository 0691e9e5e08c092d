// HOD -> .glb -> Blender -> .glb -> HOD, headless: Blender's exporter keeps
// the extras (custom properties) but not the buffer views they name, and
// splits and reorders vertices; with the original as the base, what the
// scene did not change keeps its bytes. Blender is installed by
// scripts/setup.sh; without it these tests are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>

#include "base/Text.h"
#include "export/GltfExport.h"
#include "import/GltfImport.h"
#include "model/ChunkOrder.h"
#include "model/Geometry.h"
#include "model/Placements.h"
#include "model/TextureEncode.h"
#include "tests/TestSupport.h"
#include "tests/test_import_fixtures.h"
#include "writer/HodWriter.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sends HOD models out as .glb, through a headless Blender and back through the importer, and
// compares the result with the model that went in. The helpers write a model's .glb and run
// Blender on it with a list of edit strings. Each test then points an ImportRequest at Blender's
// output, with the original HOD as the base where there is one, and checks the records or bytes
// that come back. Everything a test produces, logs included, stays in its own TempDir. The sample
// tests compare edited parts with a tolerance and the rest bit for bit.
std::string Quoted(const fs::path& p) {
    std::string q = "'";
    // Between single quotes the shell takes every character literally except the quote itself, so
    // a quote closes the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
    for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the round-trip script: `source` ("-" for none) through Blender's
// import, the edits, and its export to `target`.
bool Blender(const std::string& source, const fs::path& target, const std::vector<std::string>& edits,
             const fs::path& log) {
    // Factory startup keeps the user's own settings and add-ons out of the result. The exit code
    // option matters because Blender otherwise ends with 0 even when the script raises an
    // exception. Blender leaves what follows the bare -- to the script.
    std::string command = "blender -b --factory-startup --python-exit-code 1 --python " +
                          Quoted(fs::path(TESSARY_SOURCE_DIR) / "tests" / "gltf" / "blender_roundtrip.py") + " -- " +
                          (source == "-" ? std::string("-") : Quoted(source)) + " " + Quoted(target);
    // Every edit is quoted as one argument, since the names in it may hold spaces.
    for (const std::string& e : edits) command += " " + Quoted(e);
    // Both output streams go to the log, which the callers show or name on failure. A zero exit is
    // not enough: the target must exist as well.
    return std::system((command + " >" + Quoted(log) + " 2>&1").c_str()) == 0 && fs::exists(target);
}

using test::LoadFile;

// The top node takes its name from the file's stem, and true asks for every level of detail.
void WriteGlb(const HodModel& model, const fs::path& path) { test::WriteText(path, test::Glb(model, path.stem().string(), true)); }

// Every sample that walks to its end, imported into Blender and exported
// again without a change, comes back byte for byte with its original as the base.
TEST(ImportBlender, EverySampleComesBackThroughBlenderByteForByte) {
    TESSARY_REQUIRE_SAMPLES();
    TESSARY_REQUIRE_TOOL(test::HaveCommand("blender"), "blender");
    const std::vector<fs::path> samples = test::AllSamples();
    TempDir dir;
    // Four Blenders at a time.
    std::vector<std::future<std::string>> runs;
    for (const fs::path& path : samples) {
        // Tasks report through a string, empty for success, so that the expectations run on the
        // test's own thread. They share dir by reference; runs is declared after it and so
        // destroyed first, and a future from std::async waits in its destructor, so no task
        // outlives the directory.
        runs.push_back(std::async(std::launch::async, [&dir, path] {
            const LoadOutcome original = LoadFile(path);
            // A sample that does not walk to its end has nothing to compare and counts as a
            // success.
            if (!original.completed) return std::string();
            const std::string stem = path.stem().string();
            WriteGlb(*original.model, dir / (stem + ".glb"));
            if (!Blender((dir / (stem + ".glb")).string(), dir / (stem + "-blender.glb"), {}, dir / (stem + ".log")))
                return stem + ": Blender failed (" + (dir / (stem + ".log")).string() + ")";
            ImportRequest request;
            request.gltfPath = dir / (stem + "-blender.glb");
            request.basePath = path;
            // The temporary import result lives to the end of the full expression, long enough for
            // its model to be written.
            const WrittenHod written = WriteHOD(*ImportGltf(request).model);
            return written.bytes == *original.model->fileBytes ? std::string() : stem + ": other bytes";
        }));
        // After every fourth start the loop waits for all that are running. get() leaves a future
        // invalid, so valid() skips earlier batches: at eight runs, 0 to 3 are done with and 4 to
        // 7 are waited for.
        if (runs.size() % 4 == 0) {
            for (auto& r : runs) {
                if (r.valid()) {
                    EXPECT_EQ(r.get(), "");
                }
            }
        }
    }
    // Collects the last, incomplete batch: of ten samples, runs 8 and 9 are first waited for here.
    for (auto& r : runs) {
        if (r.valid()) {
            EXPECT_EQ(r.get(), "");
        }
    }
}

// Edits made by a Blender script: each is in the HOD file read back, and
// nothing else changed.
TEST(ImportBlender, EditsMadeInBlenderAreInTheFileAndNothingElse) {
    TESSARY_REQUIRE_SAMPLES();
    TESSARY_REQUIRE_TOOL(test::HaveCommand("blender"), "blender");
    const fs::path path = test::SamplesDir() / "vgr_weaponplatform_lance.hod";
    if (!test::SampleThere(path)) return;
    const LoadOutcome original = LoadFile(path);
    ASSERT_TRUE(original.completed);
    const HodModel& before = *original.model;
    ASSERT_GE(before.meshes.MULT.size(), 2u);
    ASSERT_FALSE(before.structure.NAVL.empty());
    const std::string joint = before.structure.DTRM.HIER[1].sName;
    const std::string light = before.structure.NAVL[0].lights[0].sName;
    // Two meshes of names no other mesh has (Blender names a second one ".001").
    std::vector<size_t> unique;
    // Keeps the indices of records whose name occurs exactly once: names A, B, A, C give 1 and 3.
    // The edits find their meshes by name, and the check that the deleted name is gone would fail
    // if another record shared it.
    for (size_t r = 0; r < before.meshes.MULT.size(); ++r)
        if (std::count_if(before.meshes.MULT.begin(), before.meshes.MULT.end(), [&](const MULTRecord& x) {
                return x.sMULTName == before.meshes.MULT[r].sMULTName;
            }) == 1)
            unique.push_back(r);
    ASSERT_GE(unique.size(), 2u);
    const std::string gone = before.meshes.MULT[unique[0]].sMULTName, copied = before.meshes.MULT[unique[1]].sMULTName;
    // The image to replace belongs to the mesh that gets a new level, not to the one deleted, so a
    // mesh left in the scene still uses it.
    const MaterialTextures mt = TexturesOfMaterial(before, before.meshes.MULT[unique[1]].BMSH[0].groups[0].nMaterial);
    // A negative index would turn into a huge one in the cast below.
    ASSERT_GE(mt.diffuse, 0);
    const LMIPRecord& replaced = before.textures.LMIP[static_cast<size_t>(mt.diffuse)];

    TempDir dir;
    WriteGlb(before, dir / "ship.glb");
    // An edit is a verb, a name in the scene and its values, joined by colons. Names go to Blender
    // as UTF-8, while the checks below compare them as the HOD file holds them. The suffix _LOD3
    // is what should make the copied mesh level 3 of its record.
    ASSERT_TRUE(Blender((dir / "ship.glb").string(), dir / "edited.glb",
                        {"move:" + Cp1252ToUtf8(joint) + ":1.5,2.5,3.5", "colour:" + Cp1252ToUtf8(light) + ":0.25,0.5,0.75",
                         "level:" + Cp1252ToUtf8(copied) + ":" + Cp1252ToUtf8(copied) + "_LOD3",
                         "delete:" + Cp1252ToUtf8(gone), "image:" + Cp1252ToUtf8(replaced.sDDSLongName) + ":0.9,0.2,0.4"},
                        dir / "blender.log"))
        << test::ReadFile(dir / "blender.log");
    ImportRequest request;
    request.gltfPath = dir / "edited.glb";
    request.basePath = path;
    const SavedHod saved = ImportGltfToHod(request, dir.path() / "out");
    // The saved file is loaded again, so the checks see what is on disk and not the importer's
    // model in memory.
    const LoadOutcome after = LoadFile(saved.path);
    ASSERT_TRUE(after.completed) << after.Summary();
    const HodModel& m = *after.model;

    for (size_t j = 0; j < before.structure.DTRM.HIER.size(); ++j) {
        const HierJoint &a = before.structure.DTRM.HIER[j], &b = m.structure.DTRM.HIER[j];
        if (a.sName == joint) {
            // The moved joint has passed through Blender's float arithmetic and gets a tolerance.
            // The others are compared with memcmp, which is stricter than == and tells 0 from -0.
            EXPECT_NEAR(b.Offset.x, 1.5f, 1e-5);
            EXPECT_NEAR(b.Offset.y, 2.5f, 1e-5);
            EXPECT_NEAR(b.Offset.z, 3.5f, 1e-5);
        } else {
            EXPECT_TRUE(std::memcmp(&a.Offset, &b.Offset, sizeof a.Offset) == 0) << a.sName;
            EXPECT_TRUE(std::memcmp(&a.Rotation, &b.Rotation, sizeof a.Rotation) == 0) << a.sName;
        }
    }
    for (size_t k = 0; k < before.structure.NAVL[0].lights.size(); ++k) {
        const NavLight &a = before.structure.NAVL[0].lights[k], &b = m.structure.NAVL[0].lights[k];
        if (a.sName == light) {
            EXPECT_NEAR(b.Colour[1], 0.5f, 1e-5);
        } else {
            EXPECT_EQ(a.Colour, b.Colour) << a.sName;
        }
    }
    for (const MULTRecord& r : m.meshes.MULT) EXPECT_NE(r.sMULTName, gone);
    // Exactly one record fewer: the deletion takes out a whole record, while the new level joins
    // an existing one and adds none.
    ASSERT_EQ(m.meshes.MULT.size(), before.meshes.MULT.size() - 1);
    for (const MULTRecord& a : before.meshes.MULT) {
        if (a.sMULTName == gone) continue;
        // The deletion shifts the records after it, so they are paired by name and not by index.
        // The second name is compared too, since several records can share the first.
        const auto b = std::find_if(m.meshes.MULT.begin(), m.meshes.MULT.end(), [&](const MULTRecord& x) {
            return x.sMULTName == a.sMULTName && x.sName == a.sName;
        });
        ASSERT_NE(b, m.meshes.MULT.end()) << a.sMULTName;
        const size_t extra = a.sMULTName == copied ? 1 : 0;
        ASSERT_EQ(b->BMSH.size(), a.BMSH.size() + extra) << a.sMULTName;
        if (extra) {
            // The new level has to come last, so that the old levels keep their indices for the
            // comparison below.
            EXPECT_EQ(b->BMSH.back().nLoD, 3);
        }
        // Runs over the original's levels only, which leaves the added one out of the comparison.
        for (size_t l = 0; l < a.BMSH.size(); ++l)
            for (size_t g = 0; g < a.BMSH[l].groups.size(); ++g) {
                const auto x = a.BMSH[l].groups[g].Vertices.Bytes(), y = b->BMSH[l].groups[g].Vertices.Bytes();
                EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << a.sMULTName << " level " << l;
            }
    }
    for (size_t t = 0; t < before.textures.LMIP.size(); ++t) {
        const LMIPRecord &a = before.textures.LMIP[t], &b = m.textures.LMIP[t];
        if (a.sName == replaced.sName) {
            EXPECT_EQ(b.sType, a.sType);
            // Only the largest level is checked for new content; the format, checked above, has to
            // stay the same.
            EXPECT_FALSE(std::equal(a.MIP[0].Data.begin(), a.MIP[0].Data.end(), b.MIP[0].Data.begin(), b.MIP[0].Data.end()));
            continue;
        }
        ASSERT_EQ(a.MIP.size(), b.MIP.size());
        for (size_t l = 0; l < a.MIP.size(); ++l)
            EXPECT_TRUE(std::equal(a.MIP[l].Data.begin(), a.MIP[l].Data.end(), b.MIP[l].Data.begin(), b.MIP[l].Data.end()))
                << a.sName;
    }
}

// Edits of the structure made in Blender: a dock path's last point moved 5
// from where it stood, an engine burn's and an engine shape's first point
// moved. The file read back differs from the original only inside those
// three chunks, where the points stand where Blender put them.
TEST(ImportBlender, StructureEditsMadeInBlenderAreInTheFileAndNothingElse) {
    TESSARY_REQUIRE_SAMPLES();
    TESSARY_REQUIRE_TOOL(test::HaveCommand("blender"), "blender");
    const fs::path path = test::SamplesDir() / "more" / "hgn_battleshipyard.hod";
    if (!test::SampleThere(path)) return;
    const LoadOutcome original = LoadFile(path);
    ASSERT_TRUE(original.completed);
    const HodModel& before = *original.model;
    const DtrmRecord& d = before.structure.DTRM;
    ASSERT_FALSE(before.structure.DOCK.empty());
    ASSERT_FALSE(d.BURN.empty());
    ASSERT_FALSE(d.ETSH.empty());
    // at(0) throws when the record has no paths, which fails the test instead of reading past the
    // end.
    const DockPath& dock = before.structure.DOCK[0].paths.at(0);
    ASSERT_GE(dock.points.size(), 2u);
    // Points are named from 1, so the number of points is also the last one's number: a path of
    // four ends in "point 4".
    const std::string lastPoint = Cp1252ToUtf8(dock.sName) + " point " + std::to_string(dock.points.size());

    TempDir dir;
    WriteGlb(before, dir / "ship.glb");
    // nudge is relative and move is absolute. The nudge by 3, 0, 4 has length sqrt(9 + 0 + 16) =
    // 5, the distance checked below. In "point 1.1" the first number is the group and the second
    // the point in it.
    ASSERT_TRUE(Blender((dir / "ship.glb").string(), dir / "edited.glb",
                        {"nudge:" + lastPoint + ":3,0,4", "move:" + Cp1252ToUtf8(d.BURN[0].sName) + " point 1:7,8,9",
                         "move:" + Cp1252ToUtf8(d.ETSH[0].sName) + " point 1.1:4,5,6"},
                        dir / "blender.log"))
        << test::ReadFile(dir / "blender.log");
    ImportRequest request;
    request.gltfPath = dir / "edited.glb";
    request.basePath = path;
    const SavedHod saved = ImportGltfToHod(request, dir.path() / "out");
    const LoadOutcome after = LoadFile(saved.path);
    ASSERT_TRUE(after.completed) << after.Summary();
    const HodModel& m = *after.model;

    // Byte for byte outside the three chunks.
    const Bytes &a = *before.fileBytes, &b = *m.fileBytes;
    // Moving points changes values but no lengths. Equal sizes are also what allows the comparison
    // offset by offset, with the chunk ranges of the original holding for both files.
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::pair<int64_t, int64_t>> changed;
    for (const auto& [kind, index] : {std::pair{ChunkKind::DOCK, size_t{0}}, {ChunkKind::BURN, size_t{0}}, {ChunkKind::ETSH, size_t{0}}}) {
        const int entry = EntryOf(before, kind, index);
        ASSERT_GE(entry, 0);
        changed.emplace_back(before.chunks[static_cast<size_t>(entry)].chunk.start, before.chunks[static_cast<size_t>(entry)].chunk.end);
    }
    // Differing bytes outside the ranges are counted and checked once, so a shifted file gives one
    // failure and not thousands.
    size_t outside = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && std::none_of(changed.begin(), changed.end(), [&](const auto& r) {
                // The end is exclusive: a chunk from 100 to 120 covers bytes 100 to 119.
                return static_cast<int64_t>(i) >= r.first && static_cast<int64_t>(i) < r.second;
            }))
            ++outside;
    EXPECT_EQ(outside, 0u);

    // Inside them: the points where Blender put them, the others as they were.
    const DockPath& moved = m.structure.DOCK[0].paths.at(0);
    ASSERT_EQ(moved.points.size(), dock.points.size());
    for (size_t p = 0; p < dock.points.size(); ++p) {
        const Coord &x = dock.points[p].Position, &y = moved.points[p].Position;
        // The angle has to stay as it was for every point, the moved one included.
        EXPECT_TRUE(std::memcmp(&dock.points[p].Angle, &moved.points[p].Angle, sizeof(Coord)) == 0) << p;
        // The last point is checked by distance, because the nudge is made in the scene's local
        // space, whose axes may be turned against the file's. Turning changes the components but
        // not the length.
        if (p + 1 < dock.points.size())
            EXPECT_TRUE(std::memcmp(&x, &y, sizeof x) == 0) << p;
        else
            EXPECT_NEAR(std::hypot(y.x - x.x, y.y - x.y, y.z - x.z), 5.0, 1e-3);
    }
    const BurnPoints burn = BurnPointsOf(m.structure.DTRM.BURN[0]), was = BurnPointsOf(d.BURN[0]);
    ASSERT_EQ(burn.points.size(), was.points.size());
    EXPECT_NEAR(burn.points[0].x, 7, 1e-4);
    EXPECT_NEAR(burn.points[0].y, 8, 1e-4);
    EXPECT_NEAR(burn.points[0].z, 9, 1e-4);
    // Starts at 1, as point 0 is the one that was moved.
    for (size_t p = 1; p < was.points.size(); ++p) EXPECT_TRUE(std::memcmp(&burn.points[p], &was.points[p], sizeof(Coord)) == 0) << p;
    const DetailEntry& shape = m.structure.DTRM.ETSH[0];
    ASSERT_EQ(shape.groups.size(), d.ETSH[0].groups.size());
    EXPECT_NEAR(shape.groups[0][0].x, 4, 1e-4);
    EXPECT_NEAR(shape.groups[0][0].y, 5, 1e-4);
    EXPECT_NEAR(shape.groups[0][0].z, 6, 1e-4);
}

// A scene built from nothing by a Blender script becomes a ship file that
// walks to its end with the chunks a ship holds, and its own .glb imports
// into Blender again.
TEST(ImportBlender, ASceneFromNothingBecomesAShipFile) {
    TESSARY_REQUIRE_TOOL(test::HaveCommand("blender"), "blender");
    TempDir dir;
    ASSERT_TRUE(Blender("-", dir / "scratch.glb", {"scratch"}, dir / "blender.log")) << test::ReadFile(dir / "blender.log");
    // No base is set, so everything in the HOD file has to come from the scene or be made by the
    // importer.
    ImportRequest request;
    request.gltfPath = dir / "scratch.glb";
    ImportResult result;
    const SavedHod saved = ImportGltfToHod(request, dir.path() / "out", &result);
    const LoadOutcome loaded = LoadFile(saved.path);
    ASSERT_TRUE(loaded.completed) << loaded.Summary();
    const HodModel& m = *loaded.model;
    // A set, since a kind can occur many times and only its presence counts.
    std::set<std::string> kinds;
    for (const ChunkEntry& e : m.chunks) kinds.insert(e.chunk.Name());
    for (const char* kind : {"FORM VERS", "FORM NAME", "FORM HVMD", "NRML STAT", "LMIP", "NRML MULT", "FORM DTRM", "HIER",
                             "NRML NAVL", "FORM COLD", "FORM BSRM", "BNDV", "FORM INFO"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    ASSERT_EQ(m.meshes.MULT.size(), 1u);
    EXPECT_EQ(m.meshes.MULT[0].sName, "Hull");
    EXPECT_EQ(m.meshes.MULT[0].BMSH.size(), 2u);
    ASSERT_EQ(m.structure.NAVL.size(), 1u);
    EXPECT_EQ(m.structure.NAVL[0].lights.size(), 2u);
    // The same scene as .gltf with its buffer and image in files beside it.
    ASSERT_TRUE(Blender("-", dir / "files.gltf", {"scratch"}, dir / "files.log")) << test::ReadFile(dir / "files.log");
    ImportRequest files;
    files.gltfPath = dir / "files.gltf";
    // The same scene has to give the same bytes from a .gltf with files beside it as from a single
    // .glb, although the two scene files have different names.
    EXPECT_TRUE(WriteHOD(*ImportGltf(files).model).bytes == *m.fileBytes);

    // Closes the circle with the model read back from disk; here only Blender's success is
    // checked, not what it exports.
    WriteGlb(m, dir / "again.glb");
    EXPECT_TRUE(Blender((dir / "again.glb").string(), dir / "again-blender.glb", {}, dir / "again.log"))
        << test::ReadFile(dir / "again.log");
}

}  // namespace
}  // namespace tessary
