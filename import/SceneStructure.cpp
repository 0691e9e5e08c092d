/*
 * Brings a model's structure records into line with the scene's nodes: engine shapes, burns,
 * bounding volumes, dock paths, glow, collision and bounded meshes. Taker sorts the nodes by kind,
 * and for each kind matches them with the model's records by name and parent. A matched record is
 * kept bit for bit where the scene leaves it in place and changed where it differs; unmatched
 * nodes become new records and unmatched records are taken out. Comparisons allow for float error
 * that grows with the joint's distance from the origin, so the joints must be in the model before
 * Taker is built. Problems are gathered in a list while the work goes on, and each kind that has
 * anything to do adds one line to the log.
 */
#include "import/SceneStructure.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>

#include "base/HodError.h"
#include "base/Text.h"
#include "import/ImportPasses.h"
#include "import/SceneValues.h"
#include "import/TriangleMatch.h"
#include "model/ChunkOrder.h"
#include "model/Geometry.h"
#include "model/Placements.h"
#include "readers/IndexGroups.h"

namespace tessary {

namespace {

using tinygltf::Value;

// What became of the records of one kind, for its log line.
struct Tally {
    // Counts for one kind: a matched node ends in kept or changed, an unmatched one in added, and
    // a record without a node in removed.
    size_t kept = 0, changed = 0, added = 0, removed = 0;
    // Without a base the kept, changed and removed counts have nothing to be measured against, so
    // Line then prints the added count alone.
    bool withBase = true;
    std::string Line(const std::string& what, size_t inScene) const {
        if (!withBase) return "import: " + what + " made from the scene: " + std::to_string(added);
        return "import: " + what + " from the scene: " + std::to_string(inScene) + " (" + std::to_string(kept) +
               " as the base holds them, " + std::to_string(changed) + " changed, " + std::to_string(added) +
               " new, " + std::to_string(removed) + " taken out)";
    }
};

// False as soon as one coordinate is NaN or infinite; SamePoint and SameTurn ask this first, since
// such a value cannot be compared with a tolerance.
bool Finite(const Coord& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }

Vec3d ToVec(const Coord& c) { return {c.x, c.y, c.z}; }
// Narrows to float, so a value that went out to the scene and back may differ in its last bits.
// That is why the callers keep the record's own Coord where the point has not moved.
Coord ToCoord(const Vec3d& v) { return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])}; }

// A point of the scene at the place of the record's: within 1e-5 of the
// larger of 1, their sizes and the joint's distance from the origin (an
// editor's float arithmetic over the joints above). A point the file holds
// as no number stays: the scene cannot show it.
bool SamePoint(const Vec3d& scene, const Coord& record, double reach) {
    if (!Finite(record)) return true;
    const Vec3d r = ToVec(record);
    // The tolerance scales with this size and never falls below that for 1. With kSame at the 1e-5
    // given above, a joint 2000 from the origin allows a drift of 0.02, one at the origin 0.00001
    // for small coordinates.
    double size = std::max(1.0, reach);
    for (size_t i = 0; i < 3; ++i) size = std::max({size, std::fabs(scene[i]), std::fabs(r[i])});
    // Written as "not within" rather than "beyond", so that a NaN from the scene, for which every
    // comparison is false, counts as a moved point.
    for (size_t i = 0; i < 3; ++i)
        if (!(std::fabs(scene[i] - r[i]) <= kSame * size)) return false;
    return true;
}

bool SameTurn(const Quaternion& scene, const Coord& angles) {
    // Angles that are no numbers count as unchanged, as in SamePoint, so the record keeps them.
    if (!Finite(angles)) return true;
    SceneNode a, b;
    a.rotation = scene;
    b.rotation = QuaternionXYZ(ToVec(angles));
    // The turns are compared as matrices because one turn can be written in several ways: q and -q
    // are the same rotation, and half a turn about X equals half a turn about Y followed by one
    // about Z. Comparing angles or quaternion parts would report a change where there is none.
    const Matrix4d x = LocalMatrix(a), y = LocalMatrix(b);
    for (size_t k = 0; k < 16; ++k)
        if (!Near(x[k], y[k])) return false;
    return true;
}

// The inverse turn, for a quaternion of length 1 only; the real part stands last, at index 3.
Quaternion Conjugate(const Quaternion& q) { return {-q[0], -q[1], -q[2], q[3]}; }

// Turns v by q * v * conjugate(q), with v as a quaternion of real part 0. A q not of length 1
// would also scale the vector, by the square of that length.
Vec3d Rotate(const Quaternion& q, const Vec3d& v) {
    const Quaternion r = q * Quaternion{v[0], v[1], v[2], 0} * Conjugate(q);
    return {r[0], r[1], r[2]};
}

// A text of the file from a text of the scene; a problem where Windows-1252 lacks a character.
std::string FileText(const std::string& text, const std::string& where, std::vector<std::string>& problems) {
    const std::optional<std::string> cp = Utf8ToCp1252(text);
    // The text becomes empty and the import goes on, so that one run gathers the problems of many
    // nodes instead of stopping at the first.
    if (!cp) {
        problems.push_back(where + ": \"" + text + "\" has a character Windows-1252 lacks");
        return {};
    }
    return *cp;
}

class Taker {
public:
    // Holds references to the arguments, so they must outlive the Taker. The joints are read here
    // once: a joint moved afterwards would leave an old distance in reach_.
    Taker(Scene& scene, bool withBase, HodModel& model, std::vector<std::string>& log, std::vector<std::string>& problems)
        : s_(scene), withBase_(withBase), m_(model), log_(log), problems_(problems) {
        for (const JointNode& j : JointHierarchy(model.structure.DTRM)) {
            const Matrix4& w = j.world;
            // The length of the world matrix's translation column, which is the joint's distance
            // from the origin. The products are taken in double, so large float coordinates do not
            // overflow. Of two joints with one name the later one's distance stays.
            reach_[j.name] = std::sqrt(double(w(0, 3)) * w(0, 3) + double(w(1, 3)) * w(1, 3) + double(w(2, 3)) * w(2, 3));
        }
    }

    void Run(const std::vector<StructureNode>& nodes, const std::set<int32_t>& levels) {
        // Holds pointers into `nodes`, which must stay unchanged during the run. Asking for a kind
        // the scene lacks gives an empty list, and its pass still runs: that is how records whose
        // nodes were deleted get taken out.
        std::map<std::string, std::vector<const StructureNode*>> byKind;
        for (const StructureNode& n : nodes) byKind[n.kind].push_back(&n);
        DetailKind<DetailEntry>(byKind["ETSH"], m_.structure.DTRM.ETSH, ChunkKind::ETSH, "engine shapes",
                                [&](const StructureNode& n, DetailEntry& e) { return EngineShape(n, e); });
        DetailKind<BurnEntry>(byKind["BURN"], m_.structure.DTRM.BURN, ChunkKind::BURN, "engine burns",
                              [&](const StructureNode& n, BurnEntry& e) { return EngineBurn(n, e); });
        DetailKind<BndvEntry>(byKind["BNDV"], m_.structure.DTRM.BNDV, ChunkKind::BNDV, "bounding volumes",
                              [&](const StructureNode& n, BndvEntry& e) { return BoundingVolume(n, e); });
        DockPaths(byKind["DOCK"]);
        Glows(byKind["GLOW"], levels);
        Collisions(byKind["COLD"]);
        BoundedMeshes(byKind["BSRM"]);
    }

private:
    // Indexes without a check, so a StructureNode must carry a valid index into the scene's nodes.
    const SceneNode& NodeOf(const StructureNode& n) const { return s_.nodes[static_cast<size_t>(n.node)]; }
    double Reach(const std::string& joint) const {
        const auto it = reach_.find(joint);
        // An unknown joint counts as standing at the origin, which gives the tightest tolerance
        // rather than an error.
        return it == reach_.end() ? 0.0 : it->second;
    }

    // The record's name: the extras' while the node keeps it (Blender adds
    // ".001" to a second object of a name), else the node's own (less
    // `suffix`, the export's addition to the name).
    std::string RecordName(const StructureNode& n, const char* key, const std::string& suffix = {}) {
        const SceneNode& node = NodeOf(n);
        const std::string own = ExtraText(node.extras, key);
        // The extras count only while the node still bears their name. With extras "Engine", a
        // node "Engine.001" gives "Engine"; a node renamed to "Thruster" gives "Thruster", so
        // renaming in the editor wins over the stored name.
        if (!own.empty() && (node.name == own + suffix || WithoutCopySuffix(node.name) == own + suffix))
            return FileText(own, "node \"" + node.name + "\"", problems_);
        std::string name = WithoutCopySuffix(node.name);
        // With the suffix " bounds" a node "Hull bounds" gives "Hull". The name must be longer
        // than the suffix, so a node called just by the suffix is not left with an empty name.
        if (!suffix.empty() && name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.resize(name.size() - suffix.size());
        return FileText(name, "node \"" + node.name + "\"", problems_);
    }

    // The joint a record hangs on: the one the node stands under, else the extras'.
    std::string Parent(const StructureNode& n, const char* key) {
        // The place in the node tree comes first, so moving a node under another joint changes the
        // record's parent even though its extras still name the old one.
        if (!n.joint.empty()) return n.joint;
        return FileText(ExtraText(NodeOf(n).extras, key), "node \"" + NodeOf(n).name + "\"", problems_);
    }

    // Sets a text field and its count (`zero`: the count takes the zero byte
    // in) where the scene's differs; true when it did.
    static bool SetText(std::string& field, int32_t& count, std::span<const uint8_t>& bytes, const std::string& value,
                        int zero) {
        // Equal text returns before the count and bytes are touched, so a record whose count
        // disagrees with its text keeps both as the file had them.
        if (field == value) return false;
        field = value;
        // With `zero` 0 the text "Hull" gets count 4, with 1 it gets 5. The detail entries and
        // meshes pass 0, the dock paths 1.
        count = static_cast<int32_t>(value.size()) + zero;
        // The span shows the old text's bytes, which no longer belong to the new value.
        bytes = {};
        return true;
    }

    template <typename T>
    static bool SetNumber(T& field, const Value* extras, const char* key) {
        // A key that is missing or does not convert to T leaves the field alone; a scene without
        // extras therefore resets nothing.
        const std::optional<T> v = ExtraAs<T>(extras, key);
        if (!v) return false;
        const T value = *v;
        // Compares bits instead of values: for a floating type that keeps a NaN equal to itself
        // and tells -0 from 0.
        if (std::memcmp(&value, &field, sizeof value) == 0) return false;
        field = value;
        return true;
    }

    // The numbers that end a point's name: "2.3" (`grouped`: group 2, point
    // 3) or "4" (point 4), after a copy's ".001" is taken off.
    static std::optional<std::pair<int, int>> PointNumbers(const std::string& name, bool grouped) {
        // Takes the text only when the whole of it is a number: "3" gives 3, while "3a", an empty
        // text, a negative number and one too large for int give nothing.
        auto number = [](std::string_view text) -> std::optional<int> {
            int n = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (ec != std::errc() || end != text.data() + text.size() || text.empty() || n < 0) return std::nullopt;
            return n;
        };
        // The name as it stands is tried before the shortened one. In a grouped name ending
        // "2.100" the ".100" is point 100 of group 2, not a copy's ending; "2.3.001" fails as it
        // stands and gives group 2, point 3 once shortened.
        for (const std::string& whole : {name, WithoutCopySuffix(name)}) {
            if (!grouped && whole == name && WithoutCopySuffix(name) != name) continue;
            const size_t space = whole.rfind(' ');
            const std::string_view tail = space == std::string::npos ? std::string_view() : std::string_view(whole).substr(space + 1);
            const size_t dot = tail.find('.');
            if (!grouped && dot == std::string_view::npos) {
                // Ungrouped points all get group 1, so the sort in PointsBelow goes by their index
                // alone.
                if (const auto k = number(tail)) return std::pair{1, *k};
            } else if (grouped && dot != std::string_view::npos) {
                const auto g = number(tail.substr(0, dot)), k = number(tail.substr(dot + 1));
                if (g && k) return std::pair{*g, *k};
            }
        }
        return std::nullopt;
    }

    // The points below a node in the order of the numbers that end their
    // names, each placed by the node's transform; a point of no such name
    // goes last.
    struct ScenePoint {
        int group = 0, index = 0;
        Vec3d at{};
    };
    // Far above the numbers point names normally carry, so a point without a number sorts behind
    // the numbered ones. EngineShape also tests for it, so as not to open a group for such points.
    static constexpr int kUnnumbered = 1 << 30;
    // Takes direct children only and uses their translation, not their rotation or scale. The
    // parent's own transform is applied, so moving or turning the whole node moves its points.
    std::vector<ScenePoint> PointsBelow(int parent, bool grouped) const {
        const SceneNode& p = s_.nodes[static_cast<size_t>(parent)];
        const Matrix4d place = LocalMatrix(p);
        std::vector<ScenePoint> out;
        for (int c : p.children) {
            // A child index outside the node list is passed over instead of being read.
            if (c < 0 || static_cast<size_t>(c) >= s_.nodes.size()) continue;
            const SceneNode& child = s_.nodes[static_cast<size_t>(c)];
            ScenePoint point;
            const auto numbers = PointNumbers(child.name, grouped);
            point.group = numbers ? numbers->first : kUnnumbered;
            point.index = numbers ? numbers->second : kUnnumbered;
            point.at = Apply(place, child.translation);
            out.push_back(point);
        }
        // The stable sort keeps points with equal numbers in the order of the child list, so a
        // point and its copy, as \"4\" and \"4.001\", come out the same way on each import.
        std::stable_sort(out.begin(), out.end(), [](const ScenePoint& a, const ScenePoint& b) {
            return a.group != b.group ? a.group < b.group : a.index < b.index;
        });
        return out;
    }

    // One group's coordinates from the scene's points: the record's own
    // where the scene leaves them in place.
    bool TakePoints(std::vector<Coord>& record, const std::vector<Vec3d>& scene, double reach) {
        // A different count is a change even when the points that remain all match.
        bool changed = record.size() != scene.size();
        std::vector<Coord> out;
        for (size_t k = 0; k < scene.size(); ++k) {
            // Points are compared by position in the list. If the second of four is deleted, the
            // old third is compared with the record's second, so the points after the gap are
            // usually taken from the scene.
            if (k < record.size() && SamePoint(scene[k], record[k], reach)) {
                // Keeps the record's exact floats; writing the scene's value would change the file
                // by rounding alone.
                out.push_back(record[k]);
                continue;
            }
            out.push_back(ToCoord(scene[k]));
            changed = true;
        }
        record = std::move(out);
        return changed;
    }

    bool NameAndParent(const StructureNode& n, DetailEntry& e) {
        bool changed = SetText(e.sName, e.nNameLength, e.nameBytes, RecordName(n, "sName"), 0);
        // The call stands before `|| changed` on purpose: the other way round a changed name would
        // skip it and the parent would keep its old value. The same order is kept in the other
        // methods that gather `changed`.
        changed = SetText(e.sParent, e.nParentLength, e.parentBytes, Parent(n, "sParent"), 0) || changed;
        return changed;
    }

    static std::vector<Coord> CoordsOf(const Value* v) {
        std::vector<Coord> out;
        if (!v || !v->IsArray()) return out;
        // Elements that do not read as a coordinate are dropped and the later ones move up, so the
        // result can be shorter than the array.
        for (size_t i = 0; i < v->ArrayLen(); ++i)
            if (const auto c = CoordOf(&v->Get(static_cast<int>(i)))) out.push_back(*c);
        return out;
    }

    bool EngineShape(const StructureNode& n, DetailEntry& e) {
        bool changed = NameAndParent(n, e);
        // Read after NameAndParent, so that the tolerance is that of the joint the shape hangs on
        // now.
        const double reach = Reach(e.sParent);
        std::vector<std::vector<Vec3d>> groups;
        int last = -1;
        for (const ScenePoint& p : PointsBelow(n.node, true)) {
            // A new group starts where the group number changes; the numbers themselves are not
            // kept. Points 1.1, 1.2, 3.1 and one without a number give two groups of two: 1.1 with
            // 1.2, and 3.1 with the unnumbered point, which joins the last group.
            if (groups.empty() || (p.group != last && p.group != kUnnumbered)) groups.emplace_back();
            last = p.group;
            groups.back().push_back(p.at);
        }
        // The groups are resized before the loop below indexes them. A group added here is empty
        // and a scene group holds at least one point, so the size test then sets its count.
        if (groups.size() != e.groups.size()) e.groups.resize(groups.size()), changed = true;
        e.groupCounts.resize(groups.size(), 0);
        for (size_t g = 0; g < groups.size(); ++g) {
            // A group's count as the file holds it while the group keeps its size.
            if (e.groups[g].size() != groups[g].size())
                e.groupCounts[g] = static_cast<int32_t>(groups[g].size()), changed = true;
            changed = TakePoints(e.groups[g], groups[g], reach) || changed;
        }
        // The record's Coords: the last group, as the reader keeps it.
        if (changed) {
            // Done only after a change, so an untouched shape keeps its Coords and count as read.
            e.Coords = e.groups.empty() ? std::vector<Coord>() : e.groups.back();
            e.nNumCoords = e.groupCounts.empty() ? 0 : e.groupCounts.back();
        }
        return changed;
    }

    bool EngineBurn(const StructureNode& n, BurnEntry& e) {
        bool changed = NameAndParent(n, e);
        const double reach = Reach(e.sParent);
        // The points are compared in unpacked form, because the record's Coords do not hold one
        // point each; the packing is shown further down.
        BurnPoints burn = BurnPointsOf(e);
        std::vector<Vec3d> scene;
        for (const ScenePoint& p : PointsBelow(n.node, false)) scene.push_back(p.at);
        const std::optional<uint32_t> value = ExtraAs<uint32_t>(NodeOf(n).extras, "value");
        const bool valueChanged = value && *value != burn.value;
        if (valueChanged) burn.value = *value;
        // TakePoints stands first in the test because it also puts the scene's points into
        // burn.points. Behind the test of the value it would be skipped when the value changed,
        // and points moved at the same time would be lost.
        if (!TakePoints(burn.points, scene, reach) && !valueChanged && !(e.Coords.empty() && !scene.empty())) return changed;
        // The chunk's floats: the value's bits, the points, the last of them
        // after the Coords (nUnknown1).
        std::vector<float> flat;
        float first;
        // Copies the bits, not the number: the value is an integer that takes the place of a float
        // in the chunk.
        std::memcpy(&first, &burn.value, 4);
        flat.push_back(first);
        for (const Coord& c : burn.points) flat.insert(flat.end(), {c.x, c.y, c.z});
        e.Coords.clear();
        // Two points give seven floats: value, x1, y1, z1, x2, y2, z2. The Coords become (value,
        // x1, y1) and (z1, x2, y2), and z2 is left for nUnknown1. The length is always 3n + 1, so
        // exactly one float is left over; with no points it is the value itself.
        for (size_t k = 0; k + 3 < flat.size(); k += 3)
            e.Coords.push_back({flat[k], flat[k + 1], flat[k + 2]});
        e.nUnknown1 = flat.back();
        e.nNumCoords = static_cast<int32_t>(e.Coords.size());
        return true;
    }

    bool BoundingVolume(const StructureNode& n, BndvEntry& e) {
        bool changed = NameAndParent(n, e);
        const SceneNode& node = NodeOf(n);
        changed = SetNumber(e.nUnknown1, node.extras, "nUnknown1") || changed;
        // The corners from the extras, moved with the node.
        const Matrix4d place = LocalMatrix(node);
        std::vector<Vec3d> scene;
        for (const Coord& c : CoordsOf(Extra(node.extras, "Coords"))) scene.push_back(Apply(place, ToVec(c)));
        // Without corners in the extras the record keeps its own. Going on would hand TakePoints
        // an empty list and wipe them.
        if (!Extra(node.extras, "Coords")) return changed;
        changed = TakePoints(e.Coords, scene, Reach(e.sParent)) || changed;
        // The count is not reported as a change. When nothing else changed, DetailKind drops this
        // copy and the file's count stays.
        if (e.nNumCoords != static_cast<int32_t>(e.Coords.size())) e.nNumCoords = static_cast<int32_t>(e.Coords.size());
        return changed;
    }

    // An entry of the export's extras, for a record the base lacks.
    template <typename Entry>
    static Entry EntryFromExtras(const Value* extras, ChunkKind kind) {
        // Only a starting point: the caller runs `update` on it next, which sets name and parent
        // and compares the scene's points with these. Points still in place thus keep the exact
        // floats of the extras.
        Entry e;
        e.sId = kind == ChunkKind::ETSH ? "ETSH" : kind == ChunkKind::BURN ? "BURN" : "BNDV";
        e.offset = -1;
        if constexpr (std::is_same_v<Entry, BurnEntry>) {
            e.Coords = CoordsOf(Extra(extras, "Coords"));
            e.nNumCoords = static_cast<int32_t>(e.Coords.size());
            e.nUnknown1 = ExtraAs<float>(extras, "nUnknown1").value_or(0);
        } else if constexpr (std::is_same_v<Entry, BndvEntry>) {
            // The corners are not filled in here because BoundingVolume reads them from the same
            // extras itself.
            e.nUnknown1 = ExtraAs<int32_t>(extras, "nUnknown1").value_or(0);
        } else {
            if (const Value* groups = Extra(extras, "groups"); groups && groups->IsArray())
                for (size_t g = 0; g < groups->ArrayLen(); ++g) {
                    e.groups.push_back(CoordsOf(&groups->Get(static_cast<int>(g))));
                    e.groupCounts.push_back(static_cast<int32_t>(e.groups.back().size()));
                }
            if (!e.groups.empty()) e.Coords = e.groups.back(), e.nNumCoords = e.groupCounts.back();
        }
        return e;
    }

    // Each of the scene's records (name, parent) matched with one of the
    // model's that may stand in the scene: by name and parent first, then by
    // name alone (a record moved to another joint); kNone for none.
    using Key = std::pair<std::string, std::string>;
    // The largest size_t, which no record's index reaches.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // Sets used[i] for each record taken, so one record serves one node and records of equal name
    // are given out in order. Records that are not eligible stay unused, so a caller that removes
    // unused ones must check eligibility too.
    static std::vector<size_t> Match(const std::vector<Key>& scene, const std::vector<Key>& records,
                                     const std::vector<bool>& eligible, std::vector<bool>& used) {
        std::vector<size_t> out(scene.size(), kNone);
        used.assign(records.size(), false);
        // The first pass runs over all nodes before the second begins. With records (A, J1) and
        // (A, J2) and scene nodes (A, J3) and (A, J2), the second node gets its exact match first,
        // and the moved node is left with (A, J1). Matching by name at once could give a node's
        // exact match to another.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < scene.size(); ++k)
                for (size_t i = 0; i < records.size() && out[k] == kNone; ++i)
                    if (!used[i] && eligible[i] && records[i].first == scene[k].first &&
                        (pass == 1 || records[i].second == scene[k].second))
                        out[k] = i, used[i] = true;
        return out;
    }

    // The scene's records of one kind against the model's, matched by name
    // in order.
    template <typename Entry, typename Table, typename Update>
    void DetailKind(const std::vector<const StructureNode*>& nodes, Table& table, ChunkKind kind, const char* what,
                    Update update) {
        // With nothing in the scene or the model, the kind gets no log line either.
        if (nodes.empty() && table.empty()) return;
        Tally tally;
        tally.withBase = withBase_;
        std::vector<Key> scene, records;
        for (const StructureNode* n : nodes) scene.emplace_back(RecordName(*n, "sName"), Parent(*n, "sParent"));
        for (const Entry& e : table) records.emplace_back(e.sName, e.sParent);
        std::vector<bool> used;
        const std::vector<size_t> match = Match(scene, records, std::vector<bool>(table.size(), true), used);
        // New entries wait here until the removals are done, since `match` and `used` count by the
        // table as it was at the start.
        std::vector<Entry> added;
        for (size_t k = 0; k < nodes.size(); ++k) {
            const StructureNode* n = nodes[k];
            if (const size_t at = match[k]; at != kNone) {
                // The update works on a copy, which replaces the entry only when something
                // changed, so small touches to an entry reported as unchanged are not kept.
                Entry e = table[at];
                if (update(*n, e)) {
                    table[at] = std::move(e);
                    ++tally.changed;
                } else {
                    ++tally.kept;
                }
                continue;
            }
            Entry e = EntryFromExtras<Entry>(NodeOf(*n).extras, kind);
            update(*n, e);
            added.push_back(std::move(e));
        }
        // From the back, so that taking out a record does not shift the ones still to be looked
        // at. RemoveRecord is given the whole model, as the order of chunks must follow the table.
        for (size_t i = table.size(); i-- > 0;)
            if (!used[i]) {
                RemoveRecord(m_, kind, i);
                ++tally.removed;
            }
        for (Entry& e : added) {
            table.push_back(std::move(e));
            // Called after the push, when the record stands at the index given.
            ListRecord(m_, kind, table.size() - 1, ChunkKind::DTRM);
            ++tally.added;
        }
        log_.push_back(tally.Line(what, nodes.size()));
    }

    // ---- Dock paths: the points a chain of nodes, each placed relative to
    // the one before; every other field from the extras.
    // The points below a path's node, depth first (a point Blender copied
    // stands beside its original), each once.
    std::vector<int> ChainOf(int node) const {
        std::vector<int> out, stack{node};
        // A node is marked when it is put on the stack, so a node reachable by two ways is listed
        // once and a ring of children ends.
        std::set<int> seen{node};
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            if (n != node) out.push_back(n);
            const std::vector<int>& children = s_.nodes[static_cast<size_t>(n)].children;
            // Pushed last to first, so the first child is popped first. For a path with children A
            // and C and B below A, the order is A, B, C. A child not marked \"DOCK point\" is left
            // out together with what lies below it.
            for (auto c = children.rbegin(); c != children.rend(); ++c)
                if (*c >= 0 && static_cast<size_t>(*c) < s_.nodes.size() && !seen.count(*c) &&
                    ExtraText(s_.nodes[static_cast<size_t>(*c)].extras, "hod") == "DOCK point") {
                    seen.insert(*c);
                    stack.push_back(*c);
                }
        }
        return out;
    }

    bool DockPathFrom(const StructureNode& n, DockPath& path) {
        const SceneNode& node = NodeOf(n);
        const Value* x = node.extras;
        bool changed = SetText(path.sName, path.nNameLength, path.nameBytes, RecordName(n, "sName"), 1);
        changed = SetText(path.sAttach, path.nAttachLength, path.attachBytes, Parent(n, "sAttach"), 1) || changed;
        // A missing key leaves the record's list alone, while a key with an empty text empties it.
        // The share list works the same way.
        if (Extra(x, "sCanDockList"))
            changed = SetText(path.sCanDockList, path.nCanDockListLength, path.canDockListBytes,
                              FileText(ExtraText(x, "sCanDockList"), "node \"" + node.name + "\"", problems_), 1) ||
                      changed;
        if (Extra(x, "sShareList"))
            changed = SetText(path.sShareList, path.nShareListLength, path.shareListBytes,
                              FileText(ExtraText(x, "sShareList"), "node \"" + node.name + "\"", problems_), 1) ||
                      changed;
        // The two arrays are paired by index, so their order must stay the same.
        int32_t* numbers[] = {&path.nUnknown1, &path.nUnknown2, &path.nUnknown3, &path.nUnknown4, &path.nUnknown5, &path.nUnknown6};
        const char* keys[] = {"nUnknown1", "nUnknown2", "nUnknown3", "nUnknown4", "nUnknown5", "nUnknown6"};
        for (size_t k = 0; k < 6; ++k) changed = SetNumber(*numbers[k], x, keys[k]) || changed;

        const std::vector<int> chain = ChainOf(n.node);
        const double reach = Reach(path.sAttach);
        // Read after the numbers are taken over, since nUnknown2 may just have changed and decides
        // how many values a point has.
        const size_t values = path.nUnknown2 == 10 ? 10 : 9;
        // Each point's place: the path's node, then the chain down to it.
        Vec3d at = node.translation;
        Quaternion turn = node.rotation;
        std::vector<PathPoint> points;
        for (size_t k = 0; k < chain.size(); ++k) {
            const SceneNode& p = s_.nodes[static_cast<size_t>(chain[k])];
            // The offset is turned by the rotation gathered so far, before the point's own
            // rotation joins it below. Without any turns, offsets of (0, 0, 10) and then (0, 0, 5)
            // give places at z 10 and z 15.
            const Vec3d step = Rotate(turn, p.translation);
            for (size_t i = 0; i < 3; ++i) at[i] += step[i];
            turn = turn * p.rotation;
            // A point the record lacks: as its extras give it, while it stands there.
            const bool held = k < path.points.size();
            // Starts from the record's point of the same number, so its fields that the scene does
            // not give are carried over.
            PathPoint point = held ? path.points[k] : PathPoint{};
            const std::optional<Coord> position = CoordOf(Extra(p.extras, "Position")), angle = CoordOf(Extra(p.extras, "Angle"));
            // Both are needed: with only one of the two in the extras, position and angle are both
            // worked out from the nodes.
            if (!held && position && angle) point.Position = *position, point.Angle = *angle;
            const bool known = held || (position && angle);
            // The places add up along the chain, so moving one point moves those after it and
            // their positions are written anew too.
            if (!known || !SamePoint(at, point.Position, reach)) point.Position = ToCoord(at), changed = true;
            // AnglesXYZ may give other angles for the same turn, so the record's own stay while
            // SameTurn holds.
            if (!known || !SameTurn(turn, point.Angle)) point.Angle = ToCoord(AnglesXYZ(turn)), changed = true;
            // Values past the path's limit are ignored, and an element that does not convert to an
            // integer leaves the old value.
            if (const Value* v = Extra(p.extras, "values"); v && v->IsArray())
                for (size_t i = 0; i < v->ArrayLen() && i < values; ++i) {
                    const Value& e = v->Get(static_cast<int>(i));
                    const std::optional<int32_t> value = NumberAs<int32_t>(e);
                    if (value && *value != point.values[i]) point.values[i] = *value, changed = true;
                }
            points.push_back(point);
        }
        // The count is written only when the number of points differs; otherwise it stays as the
        // record has it.
        if (points.size() != path.points.size()) {
            changed = true;
            path.nNumPathPoints = static_cast<int32_t>(points.size());
        }
        path.points = std::move(points);
        return changed;
    }

    void DockPaths(const std::vector<const StructureNode*>& nodes) {
        auto& docks = m_.structure.DOCK;
        // The paths of all DOCK records are laid out in one list, so a path is matched whichever
        // record holds it; this keeps the way back to its record and its index there.
        struct Place {
            size_t record, path;
            bool used = false;
        };
        std::vector<Place> places;
        std::vector<Key> scene, records;
        for (size_t r = 0; r < docks.size(); ++r)
            for (size_t p = 0; p < docks[r].paths.size(); ++p) {
                places.push_back({r, p});
                records.emplace_back(docks[r].paths[p].sName, docks[r].paths[p].sAttach);
            }
        if (nodes.empty() && places.empty()) return;
        Tally tally;
        tally.withBase = withBase_;
        for (const StructureNode* n : nodes) scene.emplace_back(RecordName(*n, "sName"), Parent(*n, "sAttach"));
        std::vector<bool> used;
        const std::vector<size_t> match = Match(scene, records, std::vector<bool>(places.size(), true), used);
        for (size_t k = 0; k < places.size(); ++k) places[k].used = used[k];
        std::vector<DockPath> added;
        for (size_t k = 0; k < nodes.size(); ++k) {
            const StructureNode* n = nodes[k];
            if (match[k] != kNone) {
                Place* place = &places[match[k]];
                DockPath path = docks[place->record].paths[place->path];
                if (DockPathFrom(*n, path)) {
                    docks[place->record].paths[place->path] = std::move(path);
                    ++tally.changed;
                } else {
                    ++tally.kept;
                }
                continue;
            }
            DockPath path;
            DockPathFrom(*n, path);
            // Set here as well, because DockPathFrom compares sizes: for a new path without points
            // both are 0 and it would not write the count.
            path.nNumPathPoints = static_cast<int32_t>(path.points.size());
            added.push_back(std::move(path));
        }
        // The paths the scene does not hold, and a record left with none.
        for (size_t k = places.size(); k-- > 0;) {
            if (places[k].used) continue;
            DockRecord& r = docks[places[k].record];
            r.paths.erase(r.paths.begin() + static_cast<std::ptrdiff_t>(places[k].path));
            r.nNumDockPaths = static_cast<int32_t>(r.paths.size());
            ++tally.removed;
            // The reference r must not be used after this, since the record it names is gone. Only
            // a record that lost a path here is tested, so one that was empty from the start
            // stays.
            if (r.paths.empty()) RemoveRecord(m_, ChunkKind::DOCK, places[k].record);
        }
        if (!added.empty()) {
            // New paths join the last DOCK record; one is made only when none is left, and it is
            // then at index 0. This runs after the removals, which may have emptied the table.
            if (docks.empty()) {
                DockRecord r;
                r.sDOCK = "DOCK";
                r.offset = -1;
                docks.push_back(std::move(r));
                ListRecord(m_, ChunkKind::DOCK, 0, ChunkKind::DTRM);
            }
            for (DockPath& p : added) docks.back().paths.push_back(std::move(p));
            docks.back().nNumDockPaths = static_cast<int32_t>(docks.back().paths.size());
            tally.added = added.size();
        }
        log_.push_back(tally.Line("dock paths", nodes.size()));
    }

    // ---- Meshes of their own: their triangles in their joint's space.
    struct SceneTriangles {
        // The same triangles in two forms: indexed with normals and uvs for making vertices, and
        // as bare corner points for comparing, bounds and triangle blocks.
        GroupArrays group;
        std::vector<Vec3> corners;  // three per triangle
    };
    SceneTriangles TrianglesOf(const StructureNode& n) {
        SceneTriangles out;
        GroupArrays& g = out.group;
        const SceneMesh& mesh = ReadMesh(s_, NodeOf(n).mesh, problems_, log_);
        // Normals are used only if every primitive has one per vertex. Otherwise the group gets
        // none, since a list that covers part of the vertices would no longer line up with the
        // positions.
        bool normals = true;
        for (const ScenePrimitive& p : mesh.primitives) normals = normals && p.normals.size() == p.positions.size();
        // Left in place: within what an editor's float arithmetic over the
        // joints above leaves (of the order of the joint's distance from the origin).
        const Matrix4d identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const double offset = kSame * std::max(1.0, Reach(n.joint));
        // A mesh left in place keeps its exact positions; sending it through a matrix that is
        // almost the identity would change their last bits. Elements 12 to 14 are the translation
        // and get the wider tolerance, the rest the plain kSame.
        bool moved = false;
        for (size_t k = 0; k < 16; ++k)
            moved = moved || std::fabs(n.toJoint[k] - identity[k]) > (k >= 12 && k < 15 ? offset : kSame);
        for (const ScenePrimitive& p : mesh.primitives) {
            // The primitives are joined into one list, so their indices are shifted by the
            // vertices before them: after a primitive of 4 vertices, index 2 of the next becomes
            // 6.
            const uint32_t first = static_cast<uint32_t>(g.positions.size());
            for (size_t i = 0; i < p.positions.size(); ++i) {
                Vec3 pos = p.positions[i];
                Vec3 nrm = normals ? p.normals[i] : Vec3{0, 0, 0};
                if (moved) {
                    const Vec3d a = Apply(n.toJoint, {pos[0], pos[1], pos[2]});
                    // The last argument 0 leaves out the translation, which must move points but
                    // not directions.
                    const Vec3d b = Apply(n.toJoint, {nrm[0], nrm[1], nrm[2]}, 0);
                    const double l = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
                    pos = {float(a[0]), float(a[1]), float(a[2])};
                    // Scaled back to length 1, since the matrix may stretch it. A normal of length
                    // 0 has no direction and is left as it was, which avoids a division by zero.
                    if (l > 0) nrm = {float(b[0] / l), float(b[1] / l), float(b[2] / l)};
                }
                g.positions.push_back(pos);
                if (normals) g.normals.push_back(nrm);
                // One uv per vertex, with 0 0 filling in where the primitive has too few, so that
                // the list stays as long as the positions.
                g.uvs.push_back(i < p.uvs.size() ? p.uvs[i] : Vec2{0, 0});
            }
            for (uint32_t i : p.indices) {
                g.indices.push_back(first + i);
                out.corners.push_back(g.positions[first + i]);
            }
        }
        return out;
    }

    // Normals and uvs are set to zero, so that they cannot make two triangles differ. Corners left
    // over after the last full three are dropped.
    static std::vector<MatchTriangle> Plain(const std::vector<Vec3>& corners) {
        std::vector<MatchTriangle> out;
        for (size_t k = 0; k + 2 < corners.size(); k += 3) {
            std::array<Corner, 3> c{};
            for (size_t j = 0; j < 3; ++j) c[j] = {corners[k + j][0], corners[k + j][1], corners[k + j][2], 0, 0, 0, 0, 0};
            out.push_back(MakeTriangle(c, {}));
        }
        return out;
    }

    // The same triangles over positions alone: as they stand (the export's
    // own file), or as SameTriangles finds them.
    static bool SameCorners(const std::vector<Vec3>& scene, const std::vector<Vec3>& base) {
        // The exact test comes first because it is cheap and settles the unedited case; the
        // matching is for triangles that come back in another order or slightly rounded.
        return scene == base || SameTriangles(Plain(scene), Plain(base));
    }

    static std::vector<Vec3> Corners(const TriangleBlock& b) {
        std::vector<Vec3> out;
        for (const Triangle16 t : b.triangles) {
            // A triangle pointing past the vertices is skipped, so the result may hold fewer
            // triangles than the block.
            if (!CornersWithin(t, b.vertices.size())) continue;
            // The namespace must be named, since inside this class Corners alone means this
            // method.
            for (uint32_t i : tessary::Corners(t)) {
                const Coord c = b.vertices[i];
                out.push_back({c.x, c.y, c.z});
            }
        }
        return out;
    }

    static std::pair<Vec3, Vec3> BoxOf(const std::vector<Vec3>& points) {
        // Starts at zero, which is also the box returned for no points. The first point replaces
        // both ends; without that, a mesh lying wholly at x 5 to 6 would get a box from 0 to 6.
        std::pair<Vec3, Vec3> box{};
        for (size_t k = 0; k < points.size(); ++k)
            for (size_t i = 0; i < 3; ++i) {
                box.first[i] = k == 0 ? points[k][i] : std::min(box.first[i], points[k][i]);
                box.second[i] = k == 0 ? points[k][i] : std::max(box.second[i], points[k][i]);
            }
        return box;
    }

    static void SetBounds(BoundingBox& box, BoundingSphere& sphere, const std::vector<Vec3>& points) {
        const auto b = BoxOf(points);
        box.Min = {b.first[0], b.first[1], b.first[2]};
        box.Max = {b.second[0], b.second[1], b.second[2]};
        // The sphere goes around the box, not tightly around the points: a box from (-1, -2, -2)
        // to (1, 2, 2) gives centre 0 and radius 3, the root of 1 + 4 + 4.
        sphere.sphere = SphereAround(b);
    }

    // The box and sphere of the export's extras, where it wrote them.
    static void BoundsFromExtras(const Value* x, BoundingBox& box, BoundingSphere& sphere) {
        // Writes just the parts the extras hold, over bounds already set; it therefore has to be
        // called after SetBounds or it would be overwritten.
        const Value* b = Extra(x, "BBOX");
        if (const auto lo = CoordOf(Extra(b, "Min"))) box.Min = *lo;
        if (const auto hi = CoordOf(Extra(b, "Max"))) box.Max = *hi;
        if (const Value* s = Extra(x, "BSPH"); s && s->IsArray() && s->ArrayLen() == 4)
            for (int i = 0; i < 4; ++i)
                if (s->Get(i).IsNumber()) sphere.sphere[static_cast<size_t>(i)] = static_cast<float>(s->Get(i).GetNumberAsDouble());
    }

    TriangleBlock Block(const std::vector<Vec3>& corners, const char* id, const std::string& where) {
        try {
            return MakeTriangleBlock(m_, corners, id);
        } catch (const HodError& e) {
            // The record gets an empty block and the error goes to the problems, so the remaining
            // meshes are still looked at.
            problems_.push_back(where + ": " + e.what());
            return {};
        }
    }

    // The scene's meshes of one kind against the model's records, matched
    // by name in order; `keep` says which records the scene could hold.
    template <typename Record, typename Name, typename Same, typename Update, typename Make>
    void MeshKind(const std::vector<const StructureNode*>& nodes, std::vector<Record>& table, ChunkKind kind,
                  const char* what, const std::function<bool(const Record&)>& inScene,
                  const std::function<std::string(const Record&)>& parentOf, Name name, Same same,
                  Update update, Make make) {
        // Records the scene could not have shown are marked here. They are neither matched nor
        // removed, because their absence from the scene says nothing about them.
        std::vector<bool> eligible;
        std::vector<Key> scene, records;
        for (const Record& r : table) {
            eligible.push_back(inScene(r));
            records.emplace_back(r.sName, parentOf(r));
        }
        if (nodes.empty() && std::find(eligible.begin(), eligible.end(), true) == eligible.end()) return;
        Tally tally;
        tally.withBase = withBase_;
        for (const StructureNode* n : nodes) scene.emplace_back(name(*n), Parent(*n, "sParent"));
        std::vector<bool> used;
        const std::vector<size_t> match = Match(scene, records, eligible, used);
        std::vector<Record> added;
        for (size_t k = 0; k < nodes.size(); ++k) {
            const StructureNode* n = nodes[k];
            const std::string& own = scene[k].first;
            // Read for unchanged meshes too, as the comparison needs the triangles.
            const SceneTriangles t = TrianglesOf(*n);
            if (const size_t at = match[k]; at != kNone) {
                if (same(table[at], *n, t)) {
                    ++tally.kept;
                } else {
                    // Unlike DetailKind this changes the record in place, which is fine because
                    // `same` has already decided and works on a const record.
                    update(table[at], *n, t);
                    ++tally.changed;
                }
                continue;
            }
            added.push_back(make(*n, t, own));
        }
        // From the back, as in DetailKind. The eligibility test is needed because Match leaves
        // records that are not eligible unused.
        for (size_t i = table.size(); i-- > 0;)
            if (!used[i] && eligible[i]) {
                RemoveRecord(m_, kind, i);
                ++tally.removed;
            }
        for (Record& r : added) {
            table.push_back(std::move(r));
            ListRecord(m_, kind, table.size() - 1, ChunkKind::DTRM);
            ++tally.added;
        }
        log_.push_back(tally.Line(what, nodes.size()));
    }

    void Glows(const std::vector<const StructureNode*>& nodes, const std::set<int32_t>& levels) {
        auto glowGroup = [&](GlowRecord& g, const StructureNode& n, const SceneTriangles& t) {
            // The vertices in the 40-byte format of the meshes made anew.
            const BMSHRecord made = MakeLevel(m_, 0, {t.group});
            // One group went in, so the first holds the whole mesh. The vertex and index bytes
            // made for it live in the model's madeBytes.
            const TextureGroupRecord& group = made.groups.at(0);
            g.nUnknown = group.nUnknown;
            g.vertices = group.Vertices;
            g.nNumVertices = group.nNumVertices;
            g.triangles = Triangle16Records(group.indexGroups.at(0).indexBytes);
            g.nNumIndexes = group.indexGroups.at(0).nNumIndexes;
            g.nLevel = n.lod;
            // Checked after the record is filled: the problem is reported and the mesh still goes
            // into the model.
            if (t.group.positions.size() > kMostGroupVertices)
                problems_.push_back("glow mesh node \"" + NodeOf(n).name + "\": " + std::to_string(t.group.positions.size()) +
                                    " vertices, more than 16-bit indices reach (" + std::to_string(kMostGroupVertices) + ")");
        };
        MeshKind<GlowRecord>(
            nodes, m_.structure.GLOW, ChunkKind::GLOW, "glow meshes",
            [&](const GlowRecord& g) { return levels.count(GlowLevel(g)) > 0; },
            [](const GlowRecord& g) { return g.sParent; },
            [&](const StructureNode& n) { return RecordName(n, "sName"); },
            [&](const GlowRecord& g, const StructureNode& n, const SceneTriangles& t) {
                // A mesh moved to another level counts as changed even with the same triangles, so
                // that nLevel gets written.
                if (GlowLevel(g) != n.lod) return false;
                std::vector<MatchTriangle> base, scene;
                // Both sides are turned into triangles with position, normal and uv at each
                // corner, so unlike the collision meshes a changed normal or uv is a change here
                // too.
                for (const Triangle16 tri : g.triangles) {
                    if (!CornersWithin(tri, g.vertices.size())) continue;
                    std::array<Corner, 3> c{};
                    const auto k = tessary::Corners(tri);
                    for (size_t j = 0; j < 3; ++j) {
                        const MeshVertex v = g.vertices[k[j]];
                        c[j] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
                    }
                    base.push_back(MakeTriangle(c, {}));
                }
                const GroupArrays& a = t.group;
                for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
                    std::array<Corner, 3> c{};
                    for (size_t j = 0; j < 3; ++j) {
                        const uint32_t v = a.indices[i + j];
                        // A scene mesh without normals is compared with zero normals, so it
                        // differs from a record that has real ones and is made anew.
                        const Vec3 nrm = v < a.normals.size() ? a.normals[v] : Vec3{0, 0, 0};
                        c[j] = {a.positions[v][0], a.positions[v][1], a.positions[v][2], nrm[0], nrm[1], nrm[2],
                                a.uvs[v][0], a.uvs[v][1]};
                    }
                    scene.push_back(MakeTriangle(c, {}));
                }
                // The export's own file holds them in the same order.
                if (scene.size() == base.size() &&
                    std::equal(scene.begin(), scene.end(), base.begin(),
                               [](const MatchTriangle& x, const MatchTriangle& y) { return x.v == y.v; }))
                    return true;
                return SameTriangles(std::move(scene), std::move(base));
            },
            [&](GlowRecord& g, const StructureNode& n, const SceneTriangles& t) {
                // Makes new vertices and triangles but leaves the record's other numbers, such as
                // nUnknown1 and nTexture, as they were.
                glowGroup(g, n, t);
                SetText(g.sParent, g.nParentLength, g.parentBytes, Parent(n, "sParent"), 0);
            },
            [&](const StructureNode& n, const SceneTriangles& t, const std::string& name) {
                const Value* x = NodeOf(n).extras;
                GlowRecord g;
                g.sFORM = "FORM", g.sGLOW = "GLOW", g.sNRMLINFO = "NRML", g.sINFO = "INFO";
                g.sNRMLBMSH = "NRML", g.sBMSH = "BMSH";
                g.offset = -1;
                // The numbers a mesh cannot show come from the extras, and a node made in the
                // editor without them gets the defaults given here.
                g.nUnknown1 = ExtraAs<int32_t>(x, "nUnknown1").value_or(1000);
                g.nUnknown3 = ExtraAs<int32_t>(x, "nUnknown3").value_or(1400);
                g.nLoD = ExtraAs<int32_t>(x, "nLoD").value_or(0);
                // One texture group with one index group of a triangle list, which is the form
                // glowGroup fills from MakeLevel.
                g.nTextureGroups = 1;
                g.nTexture = ExtraAs<int32_t>(x, "nTexture").value_or(0);
                g.nIndexGroups = 1;
                g.nType = kTriangleList;
                g.nUnknown4 = ExtraAs<int16_t>(x, "nUnknown4").value_or(0);
                SetText(g.sName, g.nNameLength, g.nameBytes, name, 0);
                SetText(g.sParent, g.nParentLength, g.parentBytes, Parent(n, "sParent"), 0);
                glowGroup(g, n, t);
                return g;
            });
    }

    void Collisions(const std::vector<const StructureNode*>& nodes) {
        // A collision mesh is its joint's: its name is the joint's.
        auto name = [&](const StructureNode& n) { return !n.joint.empty() ? n.joint : RecordName(n, "sName", " collision"); };
        MeshKind<ColdRecord>(
            nodes, m_.structure.COLD, ChunkKind::COLD, "collision meshes", [](const ColdRecord&) { return true; },
            [](const ColdRecord& c) { return c.sName; }, name,
            [&](const ColdRecord& c, const StructureNode&, const SceneTriangles& t) { return SameCorners(t.corners, Corners(c.TRIS)); },
            [&](ColdRecord& c, const StructureNode& n, const SceneTriangles& t) {
                TriangleBlock b = Block(t.corners, "TRIS", "collision mesh node \"" + NodeOf(n).name + "\"");
                // The new block knows only points and triangles, so these fields are carried over
                // from the old one before it is replaced.
                b.sNRML = c.TRIS.sNRML;
                b.nValue = c.TRIS.nValue;
                b.rest = c.TRIS.rest;
                c.TRIS = std::move(b);
                // Worked out from the new triangles and not from the extras, whose bounds belong
                // to the mesh as it was exported.
                SetBounds(c.BBOX, c.BSPH, t.corners);
            },
            [&](const StructureNode& n, const SceneTriangles& t, const std::string& own) {
                const Value* x = NodeOf(n).extras;
                ColdRecord c;
                c.sFORM = "FORM", c.sCOLD = "COLD";
                c.offset = -1;
                SetText(c.sName, c.nNameLength, c.nameBytes, own, 0);
                c.BBOX.sBBOX = "BBOX";
                c.BSPH.sBBOX = "BSPH";
                // The computed bounds come first and fill in whatever the extras lack;
                // BoundsFromExtras then puts the stored numbers over them.
                SetBounds(c.BBOX, c.BSPH, t.corners);
                BoundsFromExtras(x, c.BBOX, c.BSPH);
                c.TRIS = Block(t.corners, "TRIS", "collision mesh node \"" + NodeOf(n).name + "\"");
                c.TRIS.sNRML.clear();
                c.TRIS.nValue = ExtraAs<int32_t>(x, "nValue").value_or(0);
                return c;
            });
    }

    void BoundedMeshes(const std::vector<const StructureNode*>& nodes) {
        auto normals = [&](const SceneTriangles& t) {
            std::vector<Vec3> out;
            // One normal per corner, in the order of t.corners, so the VNRM block is built from as
            // many corners as the TRIS block. A corner without a normal gets one along Y.
            for (uint32_t i : t.group.indices) out.push_back(i < t.group.normals.size() ? t.group.normals[i] : Vec3{0, 1, 0});
            return out;
        };
        // Made from changed triangles: their points and normals, the box
        // and sphere around them, the subdivision (SSUB) left empty.
        auto rebuild = [&](BsrmRecord& b, const StructureNode& n, const SceneTriangles& t) {
            const std::string where = "bounded mesh node \"" + NodeOf(n).name + "\"";
            b.TRIS = Block(t.corners, "TRIS", where);
            b.VNRM = Block(normals(t), "VNRM", where);
            // The old subdivision was made for the old triangles, so it cannot stay beside the new
            // ones.
            b.SSUB.nFlags = {};
            b.SSUB.indexes = {};
            SetBounds(b.BBOX, b.BSPH, t.corners);
        };
        MeshKind<BsrmRecord>(
            nodes, m_.structure.BSRM, ChunkKind::BSRM, "bounded meshes", [](const BsrmRecord&) { return true; },
            [](const BsrmRecord& b) { return b.sParent; },
            [&](const StructureNode& n) { return RecordName(n, "sName", " bounds"); },
            [&](const BsrmRecord& b, const StructureNode&, const SceneTriangles& t) { return SameCorners(t.corners, Corners(b.TRIS)); },
            [&](BsrmRecord& b, const StructureNode& n, const SceneTriangles& t) {
                // Replaces triangles, normals, bounds and subdivision; nUnknown1, nUnknown2 and
                // the name stay as the record has them.
                rebuild(b, n, t);
                SetText(b.sParent, b.nParentLength, b.parentBytes, Parent(n, "sParent"), 0);
            },
            [&](const StructureNode& n, const SceneTriangles& t, const std::string& own) {
                const Value* x = NodeOf(n).extras;
                BsrmRecord b;
                b.sFORM = "FORM", b.sBSRM = "BSRM", b.sNRML = "NRML", b.sDESC = "DESC";
                b.offset = -1;
                // The default passes through SwapLong, while a number from the extras is taken as
                // it stands.
                b.nUnknown1 = ExtraAs<int32_t>(x, "nUnknown1").value_or(SwapLong(1000));
                b.nUnknown2 = ExtraAs<int32_t>(x, "nUnknown2").value_or(1);
                SetText(b.sName, b.nNameLength, b.nameBytes, own, 0);
                SetText(b.sParent, b.nParentLength, b.parentBytes, Parent(n, "sParent"), 0);
                b.BBOX.sNRML = "NRML", b.BBOX.sBBOX = "BBOX", b.BBOX.nBBOXLength = SwapLong(1000);
                b.BSPH.sNRML = "NRML", b.BSPH.sBBOX = "BSPH", b.BSPH.nBSPHLength = SwapLong(1000);
                b.SSUB.sNRML = "NRML", b.SSUB.sSSUB = "SSUB", b.SSUB.nValue = SwapLong(1000);
                // Must stand before BoundsFromExtras, since it sets the box and sphere from the
                // triangles and would overwrite the stored ones.
                rebuild(b, n, t);
                BoundsFromExtras(x, b.BBOX, b.BSPH);
                return b;
            });
    }

    Scene& s_;
    bool withBase_;
    HodModel& m_;
    std::vector<std::string>& log_;
    std::vector<std::string>& problems_;
    // Each joint's distance from the origin by name, filled in the constructor and read through
    // Reach to widen the tolerances.
    std::map<std::string, double> reach_;
};

}  // namespace

// Changes the model in place and appends to `log` and `problems`. Problems do not undo or stop the
// work, so the caller has to look at the list before using the model. `levels` limits which glow
// meshes may be matched or taken out: one at a level outside it stays as it is.
void StructureFromScene(Scene& scene, const std::vector<StructureNode>& nodes, const std::set<int32_t>& levels,
                        bool withBase, HodModel& model, std::vector<std::string>& log, std::vector<std::string>& problems) {
    Taker(scene, withBase, model, log, problems).Run(nodes, levels);
}

}  // namespace tessary
