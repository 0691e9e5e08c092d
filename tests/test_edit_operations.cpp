// The edit operations against the writer: each kind of edit, saved and read
// back, holds its new value and leaves every other byte of the file as it
// was; undoing every edit gives the file's bytes again; a value that does not
// fit is refused with a sentence that says why, and the model is unchanged.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "edit/ModelEdit.h"
#include "model/Hierarchy.h"
#include "model/TextureEncode.h"
#include "tests/test_edit_fixtures.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

using test::EditableShip;
using test::LoadBytes;

std::vector<uint8_t> Written(const HodModel& model) {
    const WrittenHod hod = WriteHOD(model);
    EXPECT_TRUE(hod.notes.empty()) << hod.notes.front();
    return std::vector<uint8_t>(hod.bytes.begin(), hod.bytes.end());
}

// The model saved as a file through SaveHOD (and its read-back check), then loaded.
LoadOutcome SavedAndRead(const HodModel& model, const test::TempDir& dir, std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = dir.path() / "edited.hod";
    std::filesystem::remove(path);
    SaveHOD(model, path);
    const std::string text = test::ReadFile(path);
    bytes.assign(text.begin(), text.end());
    return LoadBytes(Bytes(bytes.begin(), bytes.end()));
}

struct EditCase {
    const char* what;
    std::function<ModelEdit(const HodModel&)> make;
    std::function<bool(const HodModel&)> holdsNewValue;
    // The bytes of the file the edit may change, all in one run; 0 when the
    // edit changes the file's length (a name), which is then checked through
    // the read-back alone.
    size_t width;
};

Coord With(Coord c, float x) {
    c.x = x;
    return c;
}

int32_t Bits(float f) {
    int32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

const std::vector<EditCase>& Cases() {
    static const std::vector<EditCase> cases = {
        {"joint offset",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[1];
             j.Offset = With(j.Offset, 5.5f);
             return SetJoint(m, 1, j);
         },
         [](const HodModel& m) { return m.structure.DTRM.HIER[1].Offset.x == 5.5f; }, 4},
        {"joint rotation and scale",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[2];
             j.Rotation = {0.25f, 0.5f, 0.75f};
             j.Scale = {2, 2, 2};
             return SetJoint(m, 2, j);
         },
         [](const HodModel& m) {
             const HierJoint& j = m.structure.DTRM.HIER[2];
             return j.Rotation.z == 0.75f && j.Scale.y == 2;
         },
         24},
        {"joint name, and the records that name it",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[1];
             j.sName = "Turret";
             return SetJoint(m, 1, j);
         },
         [](const HodModel& m) {
             const StructureTables& s = m.structure;
             return s.DTRM.HIER[1].sName == "Turret" && s.DTRM.HIER[2].sParent == "Turret" &&
                    s.DTRM.ETSH[0].sParent == "Turret" && s.DTRM.BURN[0].sParent == "Turret" &&
                    s.DOCK[0].paths[0].sAttach == "Turret" && s.GLOW[0].sParent == "Nozzle";
         },
         0},
        {"nav light colour",
         [](const HodModel& m) {
             NavLight l = m.structure.NAVL[0].lights[0];
             l.Colour[1] = 0.5f;
             return SetNavLight(m, 0, 0, l);
         },
         [](const HodModel& m) { return m.structure.NAVL[0].lights[0].Colour[1] == 0.5f; }, 4},
        {"nav light size, phase, frequency, distance and flags",
         [](const HodModel& m) {
             NavLight l = m.structure.NAVL[0].lights[0];
             l.Coords = {4, 0.5f, 9};
             l.fUnknown3 = 100;
             l.nUnknown4 = 0x0101;
             return SetNavLight(m, 0, 0, l);
         },
         [](const HodModel& m) {
             const NavLight& l = m.structure.NAVL[0].lights[0];
             return l.Coords.z == 9 && l.fUnknown3 == 100 && l.nUnknown4 == 0x0101;
         },
         0},  // the type's text stands between the coords and the rest
        {"nav light type",
         [](const HodModel& m) {
             NavLight l = m.structure.NAVL[0].lights[0];
             l.sType = "blinking";
             return SetNavLight(m, 0, 0, l);
         },
         [](const HodModel& m) { return m.structure.NAVL[0].lights[0].sType == "blinking"; }, 0},
        {"dock point tolerance and speed",
         [](const HodModel& m) {
             DockPath p = m.structure.DOCK[0].paths[0];
             p.points[1].values[1] = Bits(12);
             p.points[1].values[3] = Bits(20);
             return SetDockPath(m, 0, 0, p);
         },
         [](const HodModel& m) {
             const PathPoint& q = m.structure.DOCK[0].paths[0].points[1];
             return q.values[1] == Bits(12) && q.values[3] == Bits(20);
         },
         12},
        {"dock point position and flags",
         [](const HodModel& m) {
             DockPath p = m.structure.DOCK[0].paths[0];
             p.points[0].Position = {1, 2, 3};
             p.points[0].values[6] = 1;
             return SetDockPath(m, 0, 0, p);
         },
         [](const HodModel& m) {
             const PathPoint& q = m.structure.DOCK[0].paths[0].points[0];
             return q.Position.y == 2 && q.values[6] == 1;
         },
         12 + 12 + 4 * 7},
        {"dock path values",
         [](const HodModel& m) {
             DockPath p = m.structure.DOCK[0].paths[0];
             p.nUnknown1 = 7;
             return SetDockPath(m, 0, 0, p);
         },
         [](const HodModel& m) { return m.structure.DOCK[0].paths[0].nUnknown1 == 7; }, 4},
        {"dock path: a point added",
         [](const HodModel& m) {
             DockPath p = m.structure.DOCK[0].paths[0];
             p.points.push_back(p.points.back());
             p.points.back().Position.z = 200;
             return SetDockPath(m, 0, 0, p);
         },
         [](const HodModel& m) {
             const DockPath& p = m.structure.DOCK[0].paths[0];
             return p.points.size() == 3 && p.points[2].Position.z == 200;
         },
         0},
        {"marker position and rotation",
         [](const HodModel& m) {
             MarkerRecord r = m.structure.MRKR[0];
             r.Block = MarkerBlock({0, 1.5, 2.5, 3.5, 0, 0.125, 0});
             return SetMarker(m, 0, r);
         },
         [](const HodModel& m) {
             const std::array<double, 7> v = MarkerValues(m.structure.MRKR[0]);
             return v[1] == 1.5 && v[3] == 3.5 && v[5] == 0.125;
         },
         56},
        {"marker name",
         [](const HodModel& m) {
             MarkerRecord r = m.structure.MRKR[0];
             r.sName = "weapon_marker";
             return SetMarker(m, 0, r);
         },
         [](const HodModel& m) { return m.structure.MRKR[0].sName == "weapon_marker"; }, 0},
        {"engine shape point",
         [](const HodModel& m) {
             DetailEntry e = m.structure.DTRM.ETSH[0];
             e.groups[0][1] = {0, 2, 0};
             return SetEngineShape(m, 0, e);
         },
         [](const HodModel& m) { return m.structure.DTRM.ETSH[0].groups[0][1].y == 2; }, 4},
        {"engine burn points and value",
         [](const HodModel& m) {
             BurnEntry e = m.structure.DTRM.BURN[0];
             e.Coords[1].x = 3;
             e.nUnknown1 = 0.5f;
             return SetEngineBurn(m, 0, e);
         },
         [](const HodModel& m) {
             const BurnEntry& e = m.structure.DTRM.BURN[0];
             return e.Coords[1].x == 3 && e.nUnknown1 == 0.5f;
         },
         16},
        {"bounding points",
         [](const HodModel& m) {
             BndvEntry e = m.structure.DTRM.BNDV[0];
             e.Coords[0].z = -3;
             return SetBoundingPoints(m, 0, e);
         },
         [](const HodModel& m) { return m.structure.DTRM.BNDV[0].Coords[0].z == -3; }, 4},
        {"collision box and battle-scar sphere",
         [](const HodModel& m) {
             ColdRecord c = m.structure.COLD[0];
             c.BBOX.Max.y = 20;
             ModelEdit a = SetCollision(m, 0, c);
             BsrmRecord b = m.structure.BSRM[0];
             b.BSPH.sphere[3] = 9;
             ModelEdit both = SetBattleScar(m, 0, b);
             both.changes.insert(both.changes.begin(), a.changes.begin(), a.changes.end());
             return both;
         },
         [](const HodModel& m) { return m.structure.COLD[0].BBOX.Max.y == 20 && m.structure.BSRM[0].BSPH.sphere[3] == 9; },
         0},
        {"material shader",
         [](const HodModel& m) {
             STATRecord s = m.materials.materials[0];
             s.sType = "glow";
             return SetMaterial(m, 0, s);
         },
         [](const HodModel& m) { return m.materials.materials[0].sType == "glow"; }, 4},
        {"material layer texture",
         [](const HodModel& m) {
             STATRecord s = m.materials.materials[0];
             s.layers[0].nTextureIndex = 1;
             return SetMaterial(m, 0, s);
         },
         [](const HodModel& m) { return m.materials.materials[0].layers[0].nTextureIndex == 1; }, 4},
        {"texture name",
         [](const HodModel& m) { return SetTextureName(m, 1, "lights[0]"); },
         [](const HodModel& m) { return m.textures.LMIP[1].sName == "lights[0]"; }, 0},
        {"owner",
         [](const HodModel& m) { return SetOwnerName(m, "Other"); },
         [](const HodModel& m) { return m.structure.INFO.sName == "Other"; }, 5},
        {"owner, longer",
         [](const HodModel& m) { return SetOwnerName(m, "Somebody Else"); },
         [](const HodModel& m) { return m.structure.INFO.sName == "Somebody Else"; }, 0},
    };
    return cases;
}

// Each edit of `cases` by itself on the fixture: applied, saved and read
// back, then undone.
void EachEditSavedAndUndone(const std::vector<EditCase>& cases) {
    const test::HodBuilder fixture = EditableShip();
    const std::vector<uint8_t> original = fixture.Bytes();
    {
        const LoadOutcome read = LoadBytes(fixture);
        ASSERT_EQ(read.end, LoadEnd::EndOfFile) << read.error;
        ASSERT_EQ(Written(*read.model), original);
    }
    const test::TempDir dir;
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoadOutcome read = LoadBytes(fixture);
        HodModel& model = *read.model;
        const ModelEdit edit = c.make(model);
        ASSERT_FALSE(edit.Empty());
        ASSERT_FALSE(edit.name.empty());
        const ModelEdit undo = ApplyEdit(model, edit);
        EXPECT_TRUE(c.holdsNewValue(model));

        std::vector<uint8_t> bytes;
        const LoadOutcome back = SavedAndRead(model, dir, bytes);
        ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
        EXPECT_TRUE(c.holdsNewValue(*back.model));
        if (c.width > 0) {
            ASSERT_EQ(bytes.size(), original.size());
            size_t first = original.size(), last = 0;
            for (size_t k = 0; k < original.size(); ++k)
                if (bytes[k] != original[k]) first = std::min(first, k), last = k;
            ASSERT_LE(first, last) << "nothing changed in the file";
            EXPECT_LT(last - first, c.width) << "bytes " << first << " to " << last << " changed";
        }
        // Undone, the model writes the file as it was.
        ApplyEdit(model, undo);
        EXPECT_EQ(Written(model), original);
    }
}

TEST(EditOperations, EachEditIsSavedWithItsNewValueAndNothingElseChanges) { EachEditSavedAndUndone(Cases()); }

TEST(EditOperations, RecordsAreAddedAndTakenOut) {
    const std::vector<EditCase> cases = {
        {"a nav light added, a copy of one with its own name and colour",
         [](const HodModel& m) {
             NavLight l = m.structure.NAVL[0].lights[0];
             l.sName = "nl2";
             l.Colour = {0, 0, 1, 1};
             return AddNavLight(m, 0, l);
         },
         [](const HodModel& m) {
             const auto& lights = m.structure.NAVL[0].lights;
             return lights.size() == 2 && lights[1].sName == "nl2" && lights[1].Colour[2] == 1 &&
                    lights[1].Colour[0] == 0 && lights[1].sType == "default";
         },
         0},
        {"a nav light built in code",
         [](const HodModel& m) {
             NavLight l;
             l.sName = "fresh";
             l.sType = "default";
             l.Colour = {1, 1, 0, 1};
             return AddNavLight(m, 0, l);
         },
         [](const HodModel& m) {
             const auto& lights = m.structure.NAVL[0].lights;
             return lights.size() == 2 && lights[1].sName == "fresh" && lights[1].Colour[1] == 1;
         },
         0},
        {"a nav light taken out",
         [](const HodModel& m) { return RemoveNavLight(m, 0, 0); },
         [](const HodModel& m) { return m.structure.NAVL[0].lights.empty(); }, 0},
        {"a dock path added",
         [](const HodModel& m) {
             DockPath p = m.structure.DOCK[0].paths[0];
             p.sName = "Path2";
             p.points.pop_back();
             return AddDockPath(m, 0, p);
         },
         [](const HodModel& m) {
             const auto& paths = m.structure.DOCK[0].paths;
             return paths.size() == 2 && paths[1].sName == "Path2" && paths[1].points.size() == 1;
         },
         0},
        {"a dock path taken out",
         [](const HodModel& m) { return RemoveDockPath(m, 0, 0); },
         [](const HodModel& m) { return m.structure.DOCK[0].paths.empty(); }, 0},
        {"a dock point taken out",
         [](const HodModel& m) {
             DockPath p = m.structure.DOCK[0].paths[0];
             p.points.erase(p.points.begin());
             return SetDockPath(m, 0, 0, p);
         },
         [](const HodModel& m) {
             const auto& points = m.structure.DOCK[0].paths[0].points;
             return points.size() == 1 && points[0].Position.z == 100;
         },
         0},
        {"a marker added, a copy of one with its key frames",
         [](const HodModel& m) {
             MarkerRecord r = m.structure.MRKR[0];
             r.sName = "marker2";
             r.Block = MarkerBlock({0, 5, 6, 7, 0, 0, 0});
             return AddMarker(m, r);
         },
         [](const HodModel& m) {
             const auto& markers = m.structure.MRKR;
             return markers.size() == 2 && markers[1].sName == "marker2" && MarkerValues(markers[1])[2] == 6 &&
                    markers[1].keyFrames.size() == 1 && markers[0].sName == "marker1";
         },
         0},
        {"a marker built in code",
         [](const HodModel& m) {
             MarkerRecord r;
             r.sName = "new_marker";
             r.sParent = "Gun";
             r.Block = MarkerBlock({0, 1, 1, 1, 0, 0, 0});
             return AddMarker(m, r);
         },
         [](const HodModel& m) {
             const auto& markers = m.structure.MRKR;
             return markers.size() == 2 && markers[1].sParent == "Gun" && !markers[1].hasKeyFrames;
         },
         0},
        {"a marker taken out",
         [](const HodModel& m) { return RemoveMarker(m, 0); },
         [](const HodModel& m) { return m.structure.MRKR.empty() && m.structure.GLOW.size() == 1; }, 0},
    };
    EachEditSavedAndUndone(cases);
}

TEST(EditOperations, EveryEditUndoneInTurnGivesTheOriginalBytes) {
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    HodModel& model = *read.model;
    std::vector<ModelEdit> undos;
    for (const EditCase& c : Cases()) {
        if (std::string(c.what) == "owner, longer") continue;  // the same record as "owner"
        undos.push_back(ApplyEdit(model, c.make(model)));
    }
    const test::TempDir dir;
    std::vector<uint8_t> bytes;
    const LoadOutcome back = SavedAndRead(model, dir, bytes);
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
    for (const EditCase& c : Cases()) {
        if (std::string(c.what) != "owner, longer") {
            EXPECT_TRUE(c.holdsNewValue(*back.model)) << c.what;
        }
    }
    // The joint renamed: the tree's node of it follows.
    bool renamedNode = false;
    for (const HierarchyNode& n : HierarchyNodes(*back.model)) renamedNode = renamedNode || n.node.text == "Turret";
    EXPECT_TRUE(renamedNode);

    for (auto it = undos.rbegin(); it != undos.rend(); ++it) ApplyEdit(model, *it);
    EXPECT_EQ(Written(model), fixture.Bytes());
}

// An image of `w` x `h` pixels: a soft gradient with an alpha ramp.
TextureImage Gradient(int32_t w, int32_t h) {
    TextureImage image{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (const int v : {64 + x * 4, 64 + y * 4, 128, 255 - x * 2})
                image.rgba.push_back(static_cast<uint8_t>(v % 256));
    return image;
}

TEST(EditOperations, ATextureReplacedByAnImageIsSavedWithItsWholeMipChain) {
    struct Case {
        const char* what;
        TextureImage image;
        const char* format;     // asked for; empty: the texture's own
        const char* written;    // the format the file then holds
        double leastPsnr;       // of its first level against the image
    };
    const Case cases[] = {
        {"a larger image, the texture's own format", Gradient(16, 8), "", "DXT5", 30},
        {"the same size, 8888 chosen", Gradient(4, 4), "8888", "8888", 1000},
        {"a smaller image, DXT1 chosen", Gradient(2, 2), "DXT1", "DXT1", 30},
    };
    const test::HodBuilder fixture = EditableShip();
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadOutcome read = LoadBytes(fixture);
        HodModel& model = *read.model;
        const ModelEdit undo = ApplyEdit(model, ReplaceTexture(model, 1, c.image, c.format));
        std::vector<uint8_t> bytes;
        const LoadOutcome back = SavedAndRead(model, dir, bytes);
        ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
        const LMIPRecord& t = back.model->textures.LMIP[1];
        EXPECT_EQ(t.sType, c.written);
        EXPECT_EQ(t.sName, "glow[0]");
        // Every level down to 1 x 1, each half the one before.
        EXPECT_EQ(WholeChainLevels(t), t.MIP.size());
        ASSERT_FALSE(t.MIP.empty());
        EXPECT_EQ(t.MIP[0].nWidth, c.image.width);
        EXPECT_EQ(t.MIP.back().nWidth, 1);
        EXPECT_EQ(t.MIP.back().nHeight, 1);
        const std::optional<TextureImage> first = DecodeTextureLevel(t, 0);
        ASSERT_TRUE(first);
        EXPECT_GE(Psnr(c.image, *first), c.leastPsnr);
        // The other texture and everything before the replaced one as they
        // were, but for the length of FORM HVMD, which holds it.
        EXPECT_EQ(back.model->textures.LMIP[0].MIP[0].Data.size(), 16u);
        const size_t at = static_cast<size_t>(read.model->textures.LMIP[1].offset);
        size_t hvmdLength = 0;
        for (const ChunkEntry& e : read.model->chunks)
            if (e.chunk.Is("FORM", "HVMD")) hvmdLength = static_cast<size_t>(e.chunk.start) + 4;
        for (size_t k = 0; k < at; ++k) {
            if (k >= hvmdLength && k < hvmdLength + 4) continue;
            ASSERT_EQ(bytes[k], fixture.Bytes()[k]) << "at " << k;
        }
        ApplyEdit(model, undo);
        EXPECT_EQ(Written(model), fixture.Bytes());
    }
    LoadOutcome read = LoadBytes(fixture);
    const std::pair<TextureImage, const char*> refused[] = {
        {Gradient(6, 4), "The image is 6 x 4 pixels; a texture's sides must be powers of two"},
        {Gradient(16384, 1), "at most 8192"},
        {TextureImage{4, 4, std::vector<uint8_t>(10)}, "do not fill"},
    };
    for (const auto& [image, message] : refused) {
        try {
            ReplaceTexture(*read.model, 0, image);
            ADD_FAILURE() << "not refused: " << message;
        } catch (const EditError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ReplaceTexture(*read.model, 0, Gradient(4, 4), "DXT2"), EditError);
    EXPECT_EQ(Written(*read.model), fixture.Bytes());
}

struct RefusedCase {
    const char* what;
    std::function<ModelEdit(const HodModel&)> make;
    const char* message;  // a part of the sentence
};

TEST(EditOperations, AValueThatDoesNotFitIsRefusedBeforeAnythingChanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<RefusedCase> cases = {
        {"a colour over 1",
         [](const HodModel& m) {
             NavLight l = m.structure.NAVL[0].lights[0];
             l.Colour[0] = 1.5f;
             return SetNavLight(m, 0, 0, l);
         },
         "Navigation light \"nl1\"'s red value must lie between 0 and 1; 1.5 does not."},
        {"a negative alpha",
         [](const HodModel& m) {
             NavLight l = m.structure.NAVL[0].lights[0];
             l.Colour[3] = -0.25f;
             return SetNavLight(m, 0, 0, l);
         },
         "alpha value"},
        {"an offset that is not a number",
         [nan](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[1];
             j.Offset.y = nan;
             return SetJoint(m, 1, j);
         },
         "Joint \"Gun\"'s offset's y must be a number"},
        {"a name too long for its count",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[1];
             j.sName = std::string(kLongestName + 1, 'a');
             return SetJoint(m, 1, j);
         },
         "32,767 characters long; a name holds at most 32,766."},
        {"a name with a control character",
         [](const HodModel& m) {
             MarkerRecord r = m.structure.MRKR[0];
             r.sName = "mark\ner";
             return SetMarker(m, 0, r);
         },
         "holds a control character"},
        {"an empty joint name",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[1];
             j.sName.clear();
             return SetJoint(m, 1, j);
         },
         "cannot be empty"},
        {"a joint name another joint has",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[1];
             j.sName = "nl1";
             return SetJoint(m, 1, j);
         },
         "Another joint is named \"nl1\""},
        {"a parent that is no joint",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[2];
             j.sParent = "Nowhere";
             return SetJoint(m, 2, j);
         },
         "There is no joint \"Nowhere\""},
        {"a parent below the joint",
         [](const HodModel& m) {
             HierJoint j = m.structure.DTRM.HIER[1];
             j.sParent = "nl1";
             return SetJoint(m, 1, j);
         },
         "\"nl1\" stands below \"Gun\""},
        {"a texture the model does not have",
         [](const HodModel& m) {
             STATRecord s = m.materials.materials[0];
             s.layers[1].nTextureIndex = 2;
             return SetMaterial(m, 0, s);
         },
         "numbered 0 to 1"},
        {"a layer more",
         [](const HodModel& m) {
             STATRecord s = m.materials.materials[0];
             s.layers.push_back(s.layers[0]);
             return SetMaterial(m, 0, s);
         },
         "has 2 layers"},
        {"a speed that is not a number",
         [nan](const HodModel& m) {
             DockPath p = m.structure.DOCK[0].paths[0];
             p.points[0].values[3] = Bits(nan);
             return SetDockPath(m, 0, 0, p);
         },
         "point 1's speed must be a number"},
        {"a burn point that is infinite",
         [](const HodModel& m) {
             BurnEntry e = m.structure.DTRM.BURN[0];
             e.Coords.push_back({0, std::numeric_limits<float>::infinity(), 0});
             return SetEngineBurn(m, 0, e);
         },
         "point 3's y must be a number"},
        {"a record that is not there",
         [](const HodModel& m) { return SetNavLight(m, 0, 1, m.structure.NAVL[0].lights[0]); },
         "no navigation light 2"},
    };
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.make(*read.model);
            ADD_FAILURE() << "not refused";
        } catch (const EditError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Written(*read.model), fixture.Bytes());
    }
}

TEST(EditOperations, AnEditOfARecordTheModelNoLongerHoldsChangesNothing) {
    const test::HodBuilder fixture = EditableShip();
    LoadOutcome read = LoadBytes(fixture);
    HodModel& model = *read.model;
    HierJoint j = model.structure.DTRM.HIER[1];
    j.sName = "Turret";
    const ModelEdit rename = SetJoint(model, 1, j);
    model.structure.DOCK.clear();  // the dock path the rename follows into
    EXPECT_THROW(ApplyEdit(model, rename), EditError);
    EXPECT_EQ(model.structure.DTRM.HIER[1].sName, "Gun");
    // An edit that changes nothing is empty.
    EXPECT_TRUE(SetJoint(model, 1, model.structure.DTRM.HIER[1]).Empty());
}

}  // namespace
}  // namespace tessary
