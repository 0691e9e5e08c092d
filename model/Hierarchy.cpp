/*
 * Turns a loaded model into tree nodes and, for one node at a time, into rows of text.
 * HierarchyNodes copies the tree the load made and appends nodes whose kind, index and item say
 * which record they stand for. NodeDetails follows these numbers back into the model's tables,
 * checks them, and lets a Writer append the rows. A node therefore goes with the model it was
 * built from, and only while the tables keep their order. Labels count from 1, while edit keys
 * carry the zero-based places in the tables.
 */
#include "model/Hierarchy.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/NumberFormat.h"
#include "model/Geometry.h"

namespace tessary {

namespace {

// The node keys taken so far. Parent lookups and the choice of new keys share the one set, so it
// must hold the load's nodes before the first node is added.
class Keys {
public:
    explicit Keys(const std::vector<HierarchyNode>& nodes) {
        for (const HierarchyNode& n : nodes) keys_.insert(n.node.key);
    }
    bool Has(const std::string& key) const { return keys_.count(key) != 0; }
    // `base`, or "base (2)", "base (3)", ... whichever is free first.
    std::string Unique(const std::string& base) {
        std::string key = base;
        // Each try starts again from `base`, so numbers don't pile up: with "a (marker)" and "a
        // (marker) (2)" taken, the result is "a (marker) (3)".
        for (size_t n = 2; keys_.count(key); ++n) key = base + " (" + std::to_string(n) + ")";
        // Claimed at once, so the next request for the same base moves on to the next number, and
        // Has finds the added nodes too.
        keys_.insert(key);
        return key;
    }

private:
    std::unordered_set<std::string> keys_;
};

// Formats values and appends them as rows. It holds a reference to the list and a view of the
// decimal point, so both must outlive it.
struct Writer {
    std::vector<DetailRow>& rows;
    std::string_view point;

    std::string Float(float v) const {
        std::string s;
        AppendFloat(s, v, point);
        return s;
    }
    // A double that holds a float's value is written as that float.
    std::string Double(double v) const {
        // 0.5 comes back unchanged from float and is written by Float. The double 0.1 doesn't, as
        // the nearest float differs from it, so it goes on to FormatDouble. A NaN is unequal to
        // itself and goes there too.
        if (static_cast<double>(static_cast<float>(v)) == v) return Float(static_cast<float>(v));
        std::string s = FormatDouble(v);
        // FormatDouble isn't given the decimal point, so its "." is exchanged afterwards. A number
        // without one stays as it is, and `point` may be longer than one character.
        if (point != ".")
            if (const size_t dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, point);
        return s;
    }
    // The bars keep the three numbers apart even when the decimal point is a comma.
    std::string Triple(float x, float y, float z) const { return Float(x) + " | " + Float(y) + " | " + Float(z); }
    std::string Triple(const Coord& c) const { return Triple(c.x, c.y, c.z); }

    void Row(std::string field, std::string value, int depth = 0, std::string edit = {}, std::string editText = {}) {
        rows.push_back({std::move(field), std::move(value), depth, std::move(edit), std::move(editText)});
    }
    // A star list: its count, then one line per star under it.
    void Stars(int32_t count, const std::vector<Star>& stars) {
        // The count is the number stored in the record, while the lines follow the stars held. If
        // the two differ, as with a count of 5 and 3 stars, the row says 5 and three lines follow.
        Row("Stars", std::to_string(count));
        for (size_t k = 0; k < stars.size(); ++k) {
            const Star& t = stars[k];
            Row("Star " + std::to_string(k + 1),
                Triple(t.Position[0], t.Position[1], t.Position[2]) + ", colour " +
                    Triple(t.Colour[0], t.Colour[1], t.Colour[2]) + ", size " + Float(t.fSize),
                1);
        }
    }
    void NameAndParent(const std::string& name, const std::string& parent, const char* parentField = "Parent") {
        Row("Name", name, 0, "name");
        // The label can change, but the edit key stays "parent": a dock path's "Attached to" row
        // is edited under the same key as a joint's parent.
        Row(parentField, parent.empty() ? "(none)" : parent, 0, "parent", parent);
    }
    // A list of points: a heading line, then one line per point under it,
    // each edited by the key `key` + ":" + its place.
    void Points(std::string heading, const std::vector<Coord>& points, const std::string& key = "point") {
        // The heading has no edit key; only the points under it do. The third point is labelled
        // "#3" and edited by "point:2", or by "group:0:2" in the first group of an engine shape.
        Row(std::move(heading), std::to_string(points.size()) + (points.size() == 1 ? " point" : " points"));
        for (size_t i = 0; i < points.size(); ++i)
            Row("#" + std::to_string(i + 1), Triple(points[i]), 1, key + ":" + std::to_string(i));
    }
    // A light's fields, each edited by the key `key` + the field's.
    void Light(const NavLight& l, int depth, const std::string& key = {}) {
        // `key` brings its own separator: "light:0:1." gives "light:0:1.type" for a light shown on
        // a joint, and the empty default gives plain "type" for a light with its own node.
        Row("Type", l.sType, depth, key + "type");
        // The row shows the four bytes, but an edit starts from the four floats of the same light.
        Row("Colour",
            std::to_string(l.ColourBytes[0]) + " | " + std::to_string(l.ColourBytes[1]) + " | " +
                std::to_string(l.ColourBytes[2]) + " | " + std::to_string(l.ColourBytes[3]),
            depth, key + "colour",
            Float(l.Colour[0]) + " | " + Float(l.Colour[1]) + " | " + Float(l.Colour[2]) + " | " + Float(l.Colour[3]));
        // The three numbers of Coords are shown as size, phase and frequency, not as a place.
        Row("Size", Float(l.Coords.x), depth, key + "size");
        Row("Phase", Float(l.Coords.y), depth, key + "phase");
        Row("Frequency", Float(l.Coords.z), depth, key + "frequency");
        Row("Distance", Float(l.fUnknown3), depth, key + "distance");
        char flags[8];
        // The cast to uint16_t keeps the low 16 bits, so -1 prints as 0xFFFF and not as eight
        // digits. The text is then six characters, which fit the buffer with their terminator.
        std::snprintf(flags, sizeof flags, "0x%04X", static_cast<unsigned>(static_cast<uint16_t>(l.nUnknown4)));
        Row("Flags", flags, depth, key + "flags");
        Row("Value", std::to_string(l.nUnknown2), depth, key + "value");
    }
};

// Writes a joint's own fields, then its computed world position, then the lights that share its
// name. `index` is a place in DTRM.HIER, not in the list of nodes.
void JointDetails(const HodModel& model, size_t index, Writer& w) {
    const DtrmRecord& dtrm = model.structure.DTRM;
    // This adds a row instead of replacing the list, so NodeDetails can still append the file's
    // fields when the joint is the root.
    if (index >= dtrm.HIER.size()) {
        w.Row("Joint", "its fields could not be read");
        return;
    }
    const HierJoint& j = dtrm.HIER[index];
    w.NameAndParent(j.sName, j.sParent);
    w.Row("Offset", w.Triple(j.Offset), 0, "offset");
    w.Row("Rotation", w.Triple(j.Rotation), 0, "rotation");
    w.Row("Scale", w.Triple(j.Scale), 0, "scale");
    w.Row("Orientation", w.Triple(j.Shear), 0, "orientation");
    w.Row("Byte data",
          std::to_string(j.ByteData[0]) + " | " + std::to_string(j.ByteData[1]) + " | " + std::to_string(j.ByteData[2]),
          0, "bytes");
    // The whole joint hierarchy is computed anew for each call, as the world transform depends on
    // the joints above. Indexing it with `index` relies on its entries standing in the order of
    // HIER.
    const std::vector<JointNode> joints = JointHierarchy(dtrm);
    // Sending the origin through the joint's world transform leaves just the place where the joint
    // stands.
    const Vec3 world = TransformPoint(joints[index].world, {0, 0, 0});
    w.Row("World position", w.Triple(world[0], world[1], world[2]));
    const std::vector<NavlRecord>& navls = model.structure.NAVL;
    // Every light with exactly this name is listed, from all the NAVL records. These are the
    // lights HierarchyNodes gives no node when the joint has one. The key names the record, then
    // the light: the second light of the first record has "light:0:1.".
    for (size_t n = 0; n < navls.size(); ++n)
        for (size_t l = 0; l < navls[n].lights.size(); ++l)
            if (navls[n].lights[l].sName == j.sName) {
                w.Row("Navigation light", navls[n].lights[l].sName);
                w.Light(navls[n].lights[l], 1, "light:" + std::to_string(n) + ":" + std::to_string(l) + ".");
            }
}

void MarkerDetails(const MarkerRecord& m, Writer& w) {
    w.NameAndParent(m.sName, m.sParent);
    const std::array<double, 7> v = MarkerValues(m);
    // The block's first value, v[0], is written last; position and rotation follow it in the block
    // as v[1] to v[3] and v[4] to v[6].
    w.Row("Position", w.Double(v[1]) + " | " + w.Double(v[2]) + " | " + w.Double(v[3]), 0, "position");
    w.Row("Rotation", w.Double(v[4]) + " | " + w.Double(v[5]) + " | " + w.Double(v[6]), 0, "rotation");
    w.Row("Value", w.Double(v[0]), 0, "value");
    // A missing form is told apart from one that holds nothing, which reads "0 chunks".
    if (!m.hasKeyFrames) {
        w.Row("Key frames", "none (no FORM KEYF)");
        return;
    }
    w.Row("Key frames", std::to_string(m.keyFrames.size()) + (m.keyFrames.size() == 1 ? " chunk" : " chunks"));
    for (const RawChunk& k : m.keyFrames)
        w.Row(k.sType.empty() ? k.sId : k.sId + " " + k.sType,
              std::to_string(k.bytes.size()) + " bytes at offset " + std::to_string(k.offset), 1);
}

void DockDetails(const DockPath& p, Writer& w) {
    w.NameAndParent(p.sName, p.sAttach, "Attached to");
    w.Row("Can dock", p.sCanDockList, 0, "can dock");
    w.Row("Share list", p.sShareList.empty() ? "(none)" : p.sShareList, 0, "share list", p.sShareList);
    w.Row("Values",
          std::to_string(p.nUnknown1) + " | " + std::to_string(p.nUnknown2) + " | " + std::to_string(p.nUnknown3) +
              " | " + std::to_string(p.nUnknown4) + " | " + std::to_string(p.nUnknown5) + " | " +
              std::to_string(p.nUnknown6),
          0, "values");
    // Nine values a point, ten where the path's second value is 10: the
    // second and fourth hold floats, the ones from the fifth on are 0 or 1.
    const size_t count = p.nUnknown2 == 10 ? 10 : 9;
    // The values are stored as integers, but some hold the bits of a float. Copying the bits turns
    // 1065353216 (0x3F800000) into 1.0, where a cast would give 1065353216.0.
    auto asFloat = [](int32_t raw) {
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return f;
    };
    w.Row("Points", std::to_string(p.points.size()));
    for (size_t i = 0; i < p.points.size(); ++i) {
        const PathPoint& q = p.points[i];
        const std::string n = "Point " + std::to_string(i + 1);
        // The place in the path, shared by the edit keys of all the point's rows: the speed of
        // "Point 1" is edited by "speed:0".
        const std::string at = ":" + std::to_string(i);
        w.Row(n, w.Triple(q.Position), 0, "point" + at);
        w.Row("Angle", w.Triple(q.Angle), 1, "angle" + at);
        w.Row("Tolerance", w.Float(asFloat(q.values[1])), 1, "tolerance" + at);
        w.Row("Speed", w.Float(asFloat(q.values[3])), 1, "speed" + at);
        std::string flags, raw;
        // Flags start at the fifth value, so a path of nine values shows five of them and a path
        // of ten shows six. The separator goes before each one but the first.
        for (size_t v = 4; v < count; ++v) flags += (flags.empty() ? "" : " ") + std::to_string(q.values[v]);
        // Each value as its type: the floats as floats, not their bits.
        for (size_t v = 0; v < count; ++v)
            raw += (raw.empty() ? "" : " | ") + (v == 1 || v == 3 ? w.Float(asFloat(q.values[v])) : std::to_string(q.values[v]));
        w.Row("Flags", flags, 1, "flags" + at);
        w.Row("Values", raw, 1, "values" + at);
    }
}

// The owner (FORM INFO) and each material's shader and the textures of its layers.
void FileDetails(const HodModel& model, Writer& w) {
    const StructureTables& s = model.structure;
    w.Row("Owner", s.hasINFO ? s.INFO.sName : "(none)", 0, "owner", s.hasINFO ? s.INFO.sName : "");
    const std::vector<STATRecord>& materials = model.materials.materials;
    const std::vector<LMIPRecord>& textures = model.textures.LMIP;
    for (size_t m = 0; m < materials.size(); ++m) {
        const STATRecord& st = materials[m];
        // A skipped material still uses up its number. If the first is skipped, the next is shown
        // as "Material 2" with the key "material:1", so the key stays its place in the table.
        if (st.sSTAT.empty()) continue;
        const std::string key = "material:" + std::to_string(m);
        w.Row("Material " + std::to_string(m + 1), st.sName, 0, key + ".name");
        w.Row("Shader", st.sType, 1, key + ".shader");
        for (size_t l = 0; l < st.layers.size(); ++l) {
            const STATLayer& layer = st.layers[l];
            const std::string field = "Layer " + std::to_string(l + 1);
            // When the layers weren't read to the end, the last one is shown by its values and not
            // as a texture, even if it is marked as having one. With three layers this affects
            // only the third. Such a row can't be edited.
            if (!layer.hasTexture || (!st.layersComplete && l + 1 == st.layers.size())) {
                std::string values;
                for (const float v : layer.values) values += (values.empty() ? "" : " | ") + w.Float(v);
                w.Row(field, values.empty() ? "(no texture)" : values, 1);
                continue;
            }
            // A negative index becomes a huge number here, which does no harm because the sign is
            // tested before `t` is used. An index outside the table is shown by its number, such
            // as "texture -1".
            const size_t t = static_cast<size_t>(layer.nTextureIndex);
            const std::string shown = layer.nTextureIndex >= 0 && t < textures.size()
                                          ? textures[t].sDDSLongName
                                          : "texture " + std::to_string(layer.nTextureIndex);
            w.Row(field + " texture", shown, 1, key + ".layer:" + std::to_string(l), shown);
        }
    }
}

}  // namespace

std::array<double, 7> MarkerValues(const MarkerRecord& marker) {
    std::array<double, 7> v{};
    for (size_t i = 0; i < v.size(); ++i) {
        uint64_t bits = 0;
        // Byte b goes to bits 8b and up, so the result doesn't depend on the machine's byte order.
        // Value 1 starts at byte 8. Each byte is widened before the shift, since a shift of 32 or
        // more would be undefined on an int.
        for (size_t b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(marker.Block[i * 8 + b]) << (8 * b);
        std::memcpy(&v[i], &bits, sizeof bits);
    }
    return v;
}

std::vector<HierarchyNode> HierarchyNodes(const HodModel& model) {
    const StructureTables& s = model.structure;
    // A copy, so the model's own tree stays as the load left it.
    std::vector<HierarchyNode> nodes = s.tree;
    Keys keys(nodes);
    auto add = [&](const std::string& parent, const std::string& name, const char* what, TreeNodeKind kind,
                   size_t index, size_t item) {
        HierarchyNode n;
        // The parent is looked up before the node's own key is claimed. Otherwise a marker "x"
        // whose parent is called "x (marker)" could become its own parent.
        n.node.parentKey = keys.Has(parent) ? parent : std::string();
        n.node.key = keys.Unique(name + " (" + what + ")");
        // The text leaves out the number that makes the key unique: two markers "m" both read "m
        // (marker)", while their keys are "m (marker)" and "m (marker) (2)".
        n.node.text = name + " (" + what + ")";
        n.kind = kind;
        n.index = index;
        n.item = item;
        nodes.push_back(std::move(n));
    };
    for (size_t i = 0; i < s.MRKR.size(); ++i) add(s.MRKR[i].sParent, s.MRKR[i].sName, "marker", TreeNodeKind::Marker, i, 0);
    // A dock path needs two numbers to be found again: `index` is the DOCK record and `item` the
    // path within it. Navigation lights work the same way; the other nodes added here leave `item`
    // at 0.
    for (size_t i = 0; i < s.DOCK.size(); ++i)
        for (size_t p = 0; p < s.DOCK[i].paths.size(); ++p)
            add(s.DOCK[i].paths[p].sAttach, s.DOCK[i].paths[p].sName, "dock path", TreeNodeKind::DockPath, i, p);
    // Only joints that have a node count here, since a light without its own node can be seen only
    // in a joint's details. The names come from the joint records, the same ones JointDetails
    // compares.
    std::unordered_set<std::string> jointNames;
    for (const HierarchyNode& n : s.tree)
        if (n.kind == TreeNodeKind::Joint && n.index < s.DTRM.HIER.size()) jointNames.insert(s.DTRM.HIER[n.index].sName);
    for (size_t i = 0; i < s.NAVL.size(); ++i)
        for (size_t l = 0; l < s.NAVL[i].lights.size(); ++l)
            if (!jointNames.count(s.NAVL[i].lights[l].sName))
                add(std::string(), s.NAVL[i].lights[l].sName, "navigation light", TreeNodeKind::NavLight, i, l);
    // These nodes have no parent to look up, so the empty name puts them at the top level.
    for (size_t i = 0; i < model.starFields.size(); ++i)
        add(std::string(), "Star field " + std::to_string(i + 1), "point stars", TreeNodeKind::StarField, i, 0);
    for (size_t i = 0; i < model.starGroups.size(); ++i)
        add(std::string(), model.starGroups[i].sTexture, "textured stars", TreeNodeKind::TexturedStars, i, 0);
    return nodes;
}

// Each case checks the node's numbers against the tables before it reads a record, so a node that
// no longer fits the model gives one explanatory row. A kind without a case gives an empty list.
std::vector<DetailRow> NodeDetails(const HodModel& model, const HierarchyNode& node, std::string_view decimalPoint) {
    std::vector<DetailRow> rows;
    Writer w{rows, decimalPoint};
    const StructureTables& s = model.structure;
    const DtrmRecord& d = s.DTRM;
    const char* missing = "its record is not in the model";
    switch (node.kind) {
        case TreeNodeKind::Joint:
            JointDetails(model, node.index, w);
            // The root stands for the whole file: its owner and materials too.
            if (node.node.key == "Root" && node.node.parentKey.empty()) FileDetails(model, w);
            break;
        case TreeNodeKind::EngineShape:
            if (node.index >= d.ETSH.size()) return {{"Engine shape", missing, 0, {}, {}}};
            w.NameAndParent(d.ETSH[node.index].sName, d.ETSH[node.index].sParent);
            // Each group is a list of its own, and its key gains the point's place in Points.
            for (size_t g = 0; g < d.ETSH[node.index].groups.size(); ++g)
                w.Points("Group " + std::to_string(g + 1), d.ETSH[node.index].groups[g], "group:" + std::to_string(g));
            break;
        case TreeNodeKind::EngineBurn:
            if (node.index >= d.BURN.size()) return {{"Engine burn", missing, 0, {}, {}}};
            w.NameAndParent(d.BURN[node.index].sName, d.BURN[node.index].sParent);
            w.Row("Value", w.Float(d.BURN[node.index].nUnknown1), 0, "value");
            w.Points("Points", d.BURN[node.index].Coords);
            break;
        case TreeNodeKind::BoundingPoints:
            if (node.index >= d.BNDV.size()) return {{"Bounding points", missing, 0, {}, {}}};
            w.NameAndParent(d.BNDV[node.index].sName, d.BNDV[node.index].sParent);
            w.Row("Value", std::to_string(d.BNDV[node.index].nUnknown1), 0, "value");
            w.Points("Points", d.BNDV[node.index].Coords);
            break;
        case TreeNodeKind::Marker:
            if (node.index >= s.MRKR.size()) return {{"Marker", missing, 0, {}, {}}};
            MarkerDetails(s.MRKR[node.index], w);
            break;
        case TreeNodeKind::DockPath:
            // The order of the tests matters: the paths may be looked at only once the DOCK index
            // is known to be in range.
            if (node.index >= s.DOCK.size() || node.item >= s.DOCK[node.index].paths.size())
                return {{"Dock path", missing, 0, {}, {}}};
            DockDetails(s.DOCK[node.index].paths[node.item], w);
            break;
        case TreeNodeKind::NavLight:
            if (node.index >= s.NAVL.size() || node.item >= s.NAVL[node.index].lights.size())
                return {{"Navigation light", missing, 0, {}, {}}};
            // The name is written here because Light leaves it out; on a joint, JointDetails
            // writes it as the heading above the light's rows.
            w.Row("Name", s.NAVL[node.index].lights[node.item].sName, 0, "name");
            w.Light(s.NAVL[node.index].lights[node.item], 0);
            break;
        case TreeNodeKind::StarField:
            if (node.index >= model.starFields.size()) return {{"Star field", missing, 0, {}, {}}};
            // The version goes through SwapLong before it is printed, while the star count is
            // printed as it stands.
            w.Row("Version", std::to_string(SwapLong(model.starFields[node.index].nVersion)));
            w.Stars(model.starFields[node.index].nNumStars, model.starFields[node.index].stars);
            break;
        case TreeNodeKind::TexturedStars:
            if (node.index >= model.starGroups.size()) return {{"Textured stars", missing, 0, {}, {}}};
            w.Row("Texture", model.starGroups[node.index].sTexture);
            w.Stars(model.starGroups[node.index].nNumStars, model.starGroups[node.index].stars);
            break;
    }
    return rows;
}

}  // namespace tessary
