// Values typed into a node's details (views/DetailEdits.h): each editable
// row's text becomes the edit of its own field through the model's edit
// operations, and a text that does not fit is refused with a sentence while
// the model stays as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "edit/ModelEdit.h"
#include "model/Hierarchy.h"
#include "views/DetailEdits.h"

namespace tessary {
namespace {

// Typed texts take the path a user's entry takes: a node's rows are listed, one is picked by label
// and key, its text becomes a ModelEdit, and that edit is applied to a small model built in
// memory. Applying returns the reverse edit, which the first test uses to take the change back. A
// text that does not fit throws EditError before there is an edit to apply. Fixture and typed
// texts depend on each other: a value typed in the first test must differ from the one set here.
HodModel SmallModel() {
    HodModel m;
    StructureTables& s = m.structure;
    HierJoint root;
    root.sName = "Root";
    root.Scale = {1, 1, 1};
    HierJoint hull = root;
    hull.sName = "Hull";
    hull.sParent = "Root";
    hull.Offset = {0.5f, 2, 3};
    s.DTRM.HIER = {root, hull};
    NavLight light;
    // The light bears the joint's name, which is what brings it up among the rows of joint Hull
    // under the key light:0:0.
    light.sName = "Hull";
    light.sType = "default";
    light.Colour = {1, 0.5f, 0, 1};
    s.NAVL.resize(1);
    s.NAVL[0].lights = {light};
    DockPath path;
    path.sName = "path1";
    path.sAttach = "Hull";
    path.nUnknown2 = 9;
    // Keys count the points from 0 and labels from 1, so the second point is the row Point 2 with
    // the key point:1.
    path.points.resize(2);
    s.DOCK.resize(1);
    s.DOCK[0].paths = {path};
    MarkerRecord marker;
    marker.sName = "marker1";
    marker.sParent = "Root";
    s.MRKR = {marker};
    DetailEntry shape;
    shape.sName = "Trail";
    shape.sParent = "Hull";
    shape.groups = {{{0, 0, 0}, {1, 1, 1}}};
    s.DTRM.ETSH = {shape};
    BurnEntry burn;
    burn.sName = "Burn";
    burn.sParent = "Hull";
    burn.Coords = {{0, 0, 0}};
    s.DTRM.BURN = {burn};
    BndvEntry box;
    box.sName = "Box";
    box.sParent = "Root";
    box.Coords = {{0, 0, 0}, {2, 2, 2}};
    s.DTRM.BNDV = {box};
    STATRecord material;
    material.sSTAT = "STAT";
    material.sName = "hull";
    material.sType = "ship";
    material.layers.resize(1);
    m.materials.materials = {material};
    // Two textures make 0 and 1 the valid numbers. One more here would change the range quoted in
    // a refusal below and make the typed 2 valid.
    m.textures.LMIP.resize(2);
    m.textures.LMIP[0].sDDSLongName = "hull[0]";
    m.textures.LMIP[1].sDDSLongName = "hull[1]";
    s.hasINFO = true;
    s.INFO.sName = "Owner";
    return m;
}

// The root's node: it stands for the file too.
HierarchyNode Root() {
    HierarchyNode n;
    n.node.key = "Root";
    return n;
}

HierarchyNode Node(TreeNodeKind kind, size_t index = 0, size_t item = 0) {
    HierarchyNode n;
    n.kind = kind;
    n.index = index;
    n.item = item;
    return n;
}

// The details' row of `field` whose edit key begins with `key`.
DetailRow RowOf(const HodModel& m, const HierarchyNode& node, const std::string& field, const std::string& key) {
    // A label can occur more than once on a node, so the beginning of the key decides; rfind from
    // position 0 matches at the start and nowhere else. The first match wins. The key "values"
    // also begins "values:0", so the dock path's own row has to be listed before those of its
    // points.
    for (const DetailRow& r : NodeDetails(m, node))
        if (r.field == field && r.edit.rfind(key, 0) == 0) return r;
    // ASSERT macros need a void function, so the failure is recorded and the caller carries on
    // with an empty row.
    ADD_FAILURE() << "no row " << field << " (" << key << ")";
    return {};
}

// A dock point keeps its floats as raw bits in int32_t values. 12.5 is stored as 0x41480000;
// copying the bytes gives 12.5 back, where a cast would convert the integer to about 1.1 billion.
float FloatOf(int32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(DetailEdits, EachRowEditsItsOwnField) {
    // The key is a prefix, as RowOf takes it. Some checks read the stored form and not the typed
    // one: colour 0.25 becomes the byte 64, from 0.25 * 255 = 63.75 rounded, a marker's third
    // coordinate is at index 3 of MarkerValues, and the last of a dock point's five flags lands in
    // values[8].
    const struct Case {
        const char* what;
        HierarchyNode node;
        const char* field;
        const char* key;
        const char* typed;
        std::function<bool(const HodModel&)> holds;
    } cases[] = {
        {"joint offset", Node(TreeNodeKind::Joint, 1), "Offset", "offset", "10 | 2 | -3.5",
         [](const HodModel& m) { return m.structure.DTRM.HIER[1].Offset.z == -3.5f; }},
        {"joint byte data", Node(TreeNodeKind::Joint, 1), "Byte data", "bytes", "1 | 2 | 0xFF",
         [](const HodModel& m) { return m.structure.DTRM.HIER[1].ByteData[2] == 255; }},
        {"joint name, its children follow", Node(TreeNodeKind::Joint, 0), "Name", "name", "Base",
         [](const HodModel& m) { return m.structure.DTRM.HIER[1].sParent == "Base"; }},
        {"the joint's navigation light", Node(TreeNodeKind::Joint, 1), "Size", "light:0:0.", "2.5",
         [](const HodModel& m) { return m.structure.NAVL[0].lights[0].Coords.x == 2.5f; }},
        {"a light's colour in 0..1", Node(TreeNodeKind::NavLight), "Colour", "colour", "0 | 0.25 | 1 | 1",
         [](const HodModel& m) { return m.structure.NAVL[0].lights[0].ColourBytes[1] == 64; }},
        {"a light's flags", Node(TreeNodeKind::NavLight), "Flags", "flags", "0x0003",
         [](const HodModel& m) { return m.structure.NAVL[0].lights[0].nUnknown4 == 3; }},
        {"a dock path's values", Node(TreeNodeKind::DockPath), "Values", "values", "1 | 9 | 0 | 0 | 1 | 0",
         [](const HodModel& m) { return m.structure.DOCK[0].paths[0].nUnknown1 == 1; }},
        {"a dock point's position", Node(TreeNodeKind::DockPath), "Point 2", "point:1", "4 | 5 | 6",
         [](const HodModel& m) { return m.structure.DOCK[0].paths[0].points[1].Position.y == 5; }},
        {"a dock point's tolerance", Node(TreeNodeKind::DockPath), "Tolerance", "tolerance:0", "12.5",
         [](const HodModel& m) { return FloatOf(m.structure.DOCK[0].paths[0].points[0].values[1]) == 12.5f; }},
        {"a dock point's flags", Node(TreeNodeKind::DockPath), "Flags", "flags:0", "1 | 0 | 1 | 0 | 1",
         [](const HodModel& m) { return m.structure.DOCK[0].paths[0].points[0].values[8] == 1; }},
        {"a dock point's values, floats and whole numbers", Node(TreeNodeKind::DockPath), "Values", "values:1",
         "2 | 7.5 | -1 | 40 | 1 | 0 | 0 | 1 | 1",
         [](const HodModel& m) {
             // Indices 1 and 3 hold float bits and the others checked here plain integers, so 40
             // must be stored as a float while 2 and -1 stay whole.
             const auto& v = m.structure.DOCK[0].paths[0].points[1].values;
             return v[0] == 2 && FloatOf(v[1]) == 7.5f && v[2] == -1 && FloatOf(v[3]) == 40 && v[7] == 1;
         }},
        {"a marker's position", Node(TreeNodeKind::Marker), "Position", "position", "1.25 | 0 | -8",
         [](const HodModel& m) { return MarkerValues(m.structure.MRKR[0])[3] == -8; }},
        {"an engine shape's point", Node(TreeNodeKind::EngineShape), "#2", "group:0:1", "7 | 7 | 7",
         [](const HodModel& m) { return m.structure.DTRM.ETSH[0].groups[0][1].x == 7; }},
        {"an engine burn's value", Node(TreeNodeKind::EngineBurn), "Value", "value", "0.75",
         [](const HodModel& m) { return m.structure.DTRM.BURN[0].nUnknown1 == 0.75f; }},
        {"bounding points' point", Node(TreeNodeKind::BoundingPoints), "#2", "point:1", "3 | 3 | 3",
         [](const HodModel& m) { return m.structure.DTRM.BNDV[0].Coords[1].x == 3; }},
        {"the owner", Root(), "Owner", "owner", "Somebody",
         [](const HodModel& m) { return m.structure.INFO.sName == "Somebody"; }},
        {"a material's shader", Root(), "Shader", "material:0.shader", "glow",
         [](const HodModel& m) { return m.materials.materials[0].sType == "glow"; }},
        {"a layer's texture by its name", Root(), "Layer 1 texture", "material:0.layer:0", "hull[1]",
         [](const HodModel& m) { return m.materials.materials[0].layers[0].nTextureIndex == 1; }},
        {"a layer's texture by its number", Root(), "Layer 1 texture", "material:0.layer:0", "1",
         [](const HodModel& m) { return m.materials.materials[0].layers[0].nTextureIndex == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case keeps an earlier edit, such as the renamed root, out of
        // later lookups.
        HodModel m = SmallModel();
        const ModelEdit edit = EditOfRow(m, c.node, RowOf(m, c.node, c.field, c.key), c.typed);
        ASSERT_FALSE(edit.Empty());
        const ModelEdit undo = ApplyEdit(m, edit);
        EXPECT_TRUE(c.holds(m));
        ApplyEdit(m, undo);
        // This also catches a case whose check was true from the start, because its typed value
        // equals the fixture's.
        EXPECT_FALSE(c.holds(m));
    }
}

TEST(DetailEdits, TheUsersDecimalPointAndTheShownTextChangeNothing) {
    HodModel m = SmallModel();
    const HierarchyNode hull = Node(TreeNodeKind::Joint, 1);
    const DetailRow offset = RowOf(m, hull, "Offset", "offset");
    // A row given its own shown text yields an empty edit, so confirming a field unchanged leaves
    // nothing to apply.
    EXPECT_TRUE(EditOfRow(m, hull, offset, offset.value).Empty());
    // The last argument is the user's decimal point. Values are parted by "|", which leaves the
    // comma free for it. A float holds 0.25 exactly, so the plain comparison below works.
    const ModelEdit comma = EditOfRow(m, hull, RowOf(m, hull, "Offset", "offset"), "0,25 | 2 | 3", ",");
    ApplyEdit(m, comma);
    EXPECT_EQ(m.structure.DTRM.HIER[1].Offset.x, 0.25f);
}

TEST(DetailEdits, TextsThatDoNotFitAreRefusedWithASentence) {
    // The sentence is a fragment of the message. Limits are crossed narrowly where possible:
    // 0x10000 is 65536, one above the largest flags value. 1e40 fits a double but not a float,
    // which ends near 3.4e38. The scale quotes the text as typed, while the point's list prints
    // the number anew, hence 1e+39. The hex escape in the parent's name ends before the "o", which
    // is not a hex digit.
    const struct Case {
        HierarchyNode node;
        const char* field;
        const char* key;
        const char* typed;
        const char* sentence;
    } cases[] = {
        {Node(TreeNodeKind::Joint, 1), "Offset", "offset", "1 | x | 2", "\"x\" is not a number: the offset takes three numbers"},
        {Node(TreeNodeKind::Joint, 1), "Rotation", "rotation", "1 | 2", "The rotation takes three numbers parted by \"|\""},
        {Node(TreeNodeKind::Joint, 1), "Scale", "scale", "1 | 1e40 | 1", "1e40 is too large for the scale"},
        {Node(TreeNodeKind::Joint, 1), "Byte data", "bytes", "1 | 2 | -1", "-1 does not fit the byte data: it takes 0 to 255"},
        {Node(TreeNodeKind::NavLight), "Colour", "colour", "1 | 1.5 | 0 | 1", "green value must lie between 0 and 1"},
        {Node(TreeNodeKind::NavLight), "Flags", "flags", "0x10000", "does not fit the flags: it takes 0 to 65535"},
        {Node(TreeNodeKind::DockPath), "Speed", "speed:0", "fast", "\"fast\" is not a number: the speed takes one number"},
        {Node(TreeNodeKind::DockPath), "Values", "values:0", "1 | 5 | 0 | 50", "The point's list of values takes nine numbers"},
        {Node(TreeNodeKind::DockPath), "Values", "values:0", "1.5 | 5 | 0 | 50 | 1 | 1 | 0 | 0 | 1", "1.5 does not fit value 1 of the point"},
        {Node(TreeNodeKind::DockPath), "Values", "values:0", "1 | 1e39 | 0 | 50 | 1 | 1 | 0 | 0 | 1", "1e+39 is too large for the point's tolerance"},
        {Node(TreeNodeKind::Marker), "Parent", "parent", "Ro\x01ot", "a control character"},
        {Root(), "Layer 1 texture", "material:0.layer:0", "hull[9]", "The model has no texture \"hull[9]\""},
        {Root(), "Layer 1 texture", "material:0.layer:0", "2", "textures are numbered 0 to 1"},
        {Root(), "Shader", "material:0.shader", "", "cannot be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HodModel m = SmallModel();
        try {
            // The throw is expected while the edit is being made, so its result is dropped and
            // getting past this statement is the failure.
            EditOfRow(m, c.node, RowOf(m, c.node, c.field, c.key), c.typed);
            ADD_FAILURE() << "taken";
        } catch (const EditError& e) {
            EXPECT_NE(std::string(e.what()).find(c.sentence), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tessary
