/*
 * Builds the node tree of a glTF file from a parsed HOD model. Build makes the root node, works
 * out the joint hierarchy, then adds one level or several under the root, followed by background
 * lights, star sets and the stored source bytes. Within a level the joints come first, because
 * meshes, markers, lights, dock paths and engine shapes look up the node to hang from by joint.
 * The methods share joints_, gltf_ and extras_, the last indexed by node number like gltf_.nodes.
 * Alongside its glTF placement, a node made from a record carries that record's own fields as
 * extras, tagged by "hod".
 */
#include "export/GltfBuild.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Text.h"
#include "export/GltfBackground.h"

namespace tessary::gltf {

namespace {

Value::Object JointExtras(const HierJoint& j) {
    return {{"hod", Value(std::string("HIER"))},
            {"sName", Text(j.sName)},
            {"sParent", Text(j.sParent)},
            {"Offset", Vec(j.Offset)},
            {"Rotation", Vec(j.Rotation)},
            {"Scale", Vec(j.Scale)},
            {"Shear", Vec(j.Shear)},
            {"ByteData", ArrayOf(j.ByteData, [](uint8_t b) { return Int(b); })}};
}

}  // namespace

// Fills jointNodes so that entry i is the glTF node of joint i; joints_ and the HIER records run
// in the same order, and an index from FindJoint can be used directly on it. JointHierarchy must
// have filled joints_ before this runs. With no joints the result is empty, and callers fall back
// to the level node.
void Builder::AddJoints(int levelNode, std::vector<int>& jointNodes) {
    const auto& hier = model_.structure.DTRM.HIER;
    jointNodes.resize(joints_.size());
    for (size_t i = 0; i < joints_.size(); ++i) {
        const HierJoint& j = hier[i];
        jointNodes[i] = NewNode(Cp1252ToUtf8(j.sName), JointExtras(j));
        const Vec3 s = JointScale(j);
        // The order of the product matters: the turn on the right, Rotation, acts first and the
        // one from Shear acts on its result. Swapping them changes the pose as soon as both are
        // non-zero about different axes.
        const Quaternion q = QuaternionXYZ({j.Shear.x, j.Shear.y, j.Shear.z}) *
                             QuaternionXYZ({j.Rotation.x, j.Rotation.y, j.Rotation.z});
        Place(jointNodes[i], {j.Offset.x, j.Offset.y, j.Offset.z}, q, {s[0], s[1], s[2]}, "joint " + j.sName);
    }
    // Linking waits for a second pass because a joint's parent may stand later in the list, and
    // its node number is known only once every node exists. A negative parent marks a root joint,
    // which hangs from the level node.
    for (size_t i = 0; i < joints_.size(); ++i)
        Link(joints_[i].parent >= 0 ? jointNodes[static_cast<size_t>(joints_[i].parent)] : levelNode, jointNodes[i]);
}

// Adds one level of detail under levelNode. Without a lod no meshes are added, yet the joints
// still are; without withStructure the work ends after joints and meshes, so markers, lights, dock
// paths, engine shapes and collision are left out.
void Builder::AddLevel(int levelNode, std::optional<int32_t> lod, bool withStructure) {
    std::vector<int> jointNodes;
    AddJoints(levelNode, jointNodes);
    // Finds the node for a joint name, or the level node when no joint has that name, so a record
    // with an unknown parent is still exported. It reads jointNodes by reference, so AddJoints has
    // to come first, and it must not outlive this call.
    const auto under = [&](std::string_view joint) {
        const int j = FindJoint(joints_, joint);
        return j >= 0 ? jointNodes[static_cast<size_t>(j)] : levelNode;
    };
    if (lod)
        AddMeshes(*lod, [&](int joint, std::string name, Value::Object extras) {
            return Child(joint >= 0 ? jointNodes[static_cast<size_t>(joint)] : levelNode, std::move(name),
                         std::move(extras));
        });
    if (!withStructure) return;

    AddNavLights(levelNode, jointNodes);
    for (const MarkerRecord& m : model_.structure.MRKR) {
        // The seven numbers of Block are written from the decoded place, in the order first,
        // position, rotation. The same position and rotation then set the node's transform below,
        // so the extras and the visible pose agree.
        const MarkerPlace place = MarkerPlaceOf(m);
        Value::Array keyFrames;
        for (const RawChunk& c : m.keyFrames) keyFrames.push_back(ChunkValue(c, true));
        const int node = Child(under(m.sParent), Cp1252ToUtf8(m.sName),
                               {{"hod", Value(std::string("MRKR"))},
                                {"sName", Text(m.sName)},
                                {"sParent", Text(m.sParent)},
                                {"nUnknown1", Int(m.nUnknown1)},
                                {"Block", ArrayOf(std::array<double, 7>{place.first, place.position[0],
                                                                        place.position[1], place.position[2],
                                                                        place.rotation[0], place.rotation[1],
                                                                        place.rotation[2]},
                                                  [](double d) { return Num(d); })},
                                {"hasKeyFrames", Value(m.hasKeyFrames)},
                                {"keyFrames", Value(std::move(keyFrames))}});
        Place(node, place.position, QuaternionXYZ(place.rotation), {1, 1, 1}, "marker " + m.sName);
    }
    AddDockPaths(under);
    AddEngineShapes(under);
    AddCollision(under);
}

// Puts a point light on the joint that bears its name. If three lights share the name of one
// joint, the first sits on the joint's own node and the second and third each get a child node of
// it; a light whose name matches no joint becomes a child of the level node.
void Builder::AddNavLights(int levelNode, const std::vector<int>& jointNodes) {
    for (const NavlRecord& navl : model_.structure.NAVL)
        for (const NavLight& l : navl.lights) {
            tinygltf::Light light;
            light.name = Cp1252ToUtf8(l.sName);
            light.type = "point";
            light.color = {l.Colour[0], l.Colour[1], l.Colour[2]};
            gltf_.lights.push_back(std::move(light));
            ++report_.lights;
            // The light shines where the joint of its name stands; a second
            // light of that name, or one without its joint, gets a node of its own.
            const int joint = FindJoint(joints_, l.sName);
            int node = joint >= 0 ? jointNodes[static_cast<size_t>(joint)] : -1;
            // A node can hold a single light under this extension, so its presence shows that the
            // joint is already taken. The test on node comes first because -1 must not be used as
            // an index.
            if (node < 0 || gltf_.nodes[static_cast<size_t>(node)].extensions.count("KHR_lights_punctual"))
                node = Child(node >= 0 ? node : levelNode, Cp1252ToUtf8(l.sName), {});
            // The extension refers to the light by its index in gltf_.lights, which is the last
            // one because it was pushed just above. Another push in between would point the node
            // at the wrong light.
            gltf_.nodes[static_cast<size_t>(node)].extensions["KHR_lights_punctual"] =
                Value(Value::Object{{"light", Int(static_cast<int64_t>(gltf_.lights.size() - 1))}});
            // Stored under a key of its own because the node may be a joint that already carries
            // its HIER extras, which must stay. nUnknown1 belongs to the whole NAVL record and is
            // repeated on each of its lights.
            extras_[static_cast<size_t>(node)]["navLight"] =
                Value(Value::Object{{"hod", Value(std::string("NAVL"))},
                                    {"sName", Text(l.sName)},
                                    {"nUnknown2", Int(l.nUnknown2)},
                                    {"Coords", Vec(l.Coords)},
                                    {"sType", Text(l.sType)},
                                    {"Colour", ArrayOf(l.Colour, [](float c) { return Num(c); })},
                                    {"fUnknown3", Num(l.fUnknown3)},
                                    {"nUnknown4", Int(l.nUnknown4)},
                                    {"nUnknown1", Int(navl.nUnknown1)}});
        }
}

// Makes a node for each dock path under the joint it attaches to, then a chain of nodes for its
// points. The points' positions and angles are given relative to the path, while glTF wants each
// node relative to its parent, so every step undoes the pose of the point before.
void Builder::AddDockPaths(const std::function<int(std::string_view)>& under) {
    for (const DockRecord& dock : model_.structure.DOCK)
        for (const DockPath& path : dock.paths) {
            const int pathNode = Child(under(path.sAttach), Cp1252ToUtf8(path.sName),
                                       {{"hod", Value(std::string("DOCK"))},
                                        {"sName", Text(path.sName)},
                                        {"sAttach", Text(path.sAttach)},
                                        {"nUnknown1", Int(path.nUnknown1)},
                                        {"nUnknown2", Int(path.nUnknown2)},
                                        {"nUnknown3", Int(path.nUnknown3)},
                                        {"nUnknown4", Int(path.nUnknown4)},
                                        {"nUnknown5", Int(path.nUnknown5)},
                                        {"sCanDockList", Text(path.sCanDockList)},
                                        {"nUnknown6", Int(path.nUnknown6)},
                                        {"sShareList", Text(path.sShareList)},
                                        {"nNumPathPoints", Int(path.nNumPathPoints)}});
            // A chain: each point hangs from the one before, placed relative to it.
            int parent = pathNode;
            // Position and turn of the previous point in the path's space. Starting from zero and
            // no turn, the first point keeps its own position and angle under the path node.
            Vec3d before{0, 0, 0};
            Quaternion turned{0, 0, 0, 1};
            // A point exports ten of its values only when the path's nUnknown2 is exactly 10, and
            // nine otherwise; the span below relies on p.values holding at least that many.
            const int values = path.nUnknown2 == 10 ? 10 : 9;
            for (size_t k = 0; k < path.points.size(); ++k) {
                const PathPoint& p = path.points[k];
                const std::string name = Cp1252ToUtf8(path.sName) + " point " + std::to_string(k + 1);
                const int node = Child(parent, name,
                                       {{"hod", Value(std::string("DOCK point"))},
                                        {"Position", Vec(p.Position)},
                                        {"Angle", Vec(p.Angle)},
                                        {"values", ArrayOf(std::span<const int32_t>(p.values.data(), values),
                                                           [](int32_t v) { return Int(v); })}});
                const Vec3d at{p.Position.x, p.Position.y, p.Position.z};
                const Quaternion q = QuaternionXYZ({p.Angle.x, p.Angle.y, p.Angle.z});
                // The inverse of the point before: its conjugate, and its turn undone on the offset.
                const Quaternion back{-turned[0], -turned[1], -turned[2], turned[3]};
                // The offset is turned as a quaternion with w of 0. If the point before stands at
                // (10, 0, 0) with a quarter turn about Y and this one at (10, 0, 5), the
                // difference (0, 0, 5) becomes (-5, 0, 0) in the earlier point's frame.
                const Quaternion offset =
                    back * Quaternion{at[0] - before[0], at[1] - before[1], at[2] - before[2], 0} * turned;
                Place(node, {offset[0], offset[1], offset[2]}, back * q, {1, 1, 1}, "dock path " + path.sName);
                parent = node;
                // These hold the absolute pose, not the relative one just placed, since the next
                // point is also given in the path's space.
                before = at;
                turned = q;
            }
        }
}

// Exports three kinds of engine record, each under its parent joint. ETSH and BURN also get a
// child node for each point so that the shape can be seen and moved, while BNDV keeps its
// coordinates in the extras alone.
void Builder::AddEngineShapes(const std::function<int(std::string_view)>& under) {
    const DtrmRecord& dtrm = model_.structure.DTRM;
    auto common = [](const DetailEntry& e, const char* kind) -> Value::Object {
        return {{"hod", Value(std::string(kind))},
                {"sName", Text(e.sName)},
                {"sParent", Text(e.sParent)},
                {"nNumCoords", Int(e.nNumCoords)}};
    };
    for (const DetailEntry& e : dtrm.ETSH) {
        Value::Object extras = common(e, "ETSH");
        extras["groups"] = ArrayOf(e.groups, [](const std::vector<Coord>& g) {
            return ArrayOf(g, [](const Coord& c) { return Vec(c); });
        });
        const std::string name = Cp1252ToUtf8(e.sName);
        const int node = Child(under(e.sParent), name, std::move(extras));
        for (size_t g = 0; g < e.groups.size(); ++g)
            for (size_t k = 0; k < e.groups[g].size(); ++k) {
                // Names count from 1, group before point: the second point of the first group ends
                // in "point 1.2".
                const int point = Child(node, name + " point " + std::to_string(g + 1) + "." + std::to_string(k + 1), {});
                Translate(point, e.groups[g][k], "engine shape " + e.sName);
            }
    }
    for (const BurnEntry& e : dtrm.BURN) {
        // The points come from decoding the entry, so the extras hold both the stored Coords and
        // the decoded value and points; the child nodes follow the decoded ones.
        const BurnPoints burn = BurnPointsOf(e);
        Value::Object extras = common(e, "BURN");
        extras["Coords"] = ArrayOf(e.Coords, [](const Coord& c) { return Vec(c); });
        extras["nUnknown1"] = Num(e.nUnknown1);
        extras["value"] = Int(burn.value);
        extras["points"] = ArrayOf(burn.points, [](const Coord& c) { return Vec(c); });
        const std::string name = Cp1252ToUtf8(e.sName);
        const int node = Child(under(e.sParent), name, std::move(extras));
        for (size_t k = 0; k < burn.points.size(); ++k) {
            const int point = Child(node, name + " point " + std::to_string(k + 1), {});
            Translate(point, burn.points[k], "engine burn " + e.sName);
        }
    }
    for (const BndvEntry& e : dtrm.BNDV) {
        Value::Object extras = common(e, "BNDV");
        extras["Coords"] = ArrayOf(e.Coords, [](const Coord& c) { return Vec(c); });
        extras["nUnknown1"] = Int(e.nUnknown1);
        Child(under(e.sParent), Cp1252ToUtf8(e.sName), std::move(extras));
    }
}

// Gives every background light a node with its stored fields, but makes a glTF light, placed and
// turned, only for those of nType 2. The others stay as plain nodes without a transform set here.
void Builder::AddBackgroundLights(int top) {
    for (const LiteRecord& r : model_.lights)
        for (const LiteLight& l : r.lights) {
            const std::string name = Cp1252ToUtf8(l.sName);
            const int node = Child(top, name,
                                   {{"hod", Value(std::string("LITE"))},
                                    {"sName", Text(l.sName)},
                                    {"nType", Int(l.nType)},
                                    {"Position", ArrayOf(l.Position, [](float f) { return Num(f); })},
                                    {"Colour", ArrayOf(l.Colour, [](float f) { return Num(f); })},
                                    {"SecondColour", ArrayOf(l.SecondColour, [](float f) { return Num(f); })},
                                    {"nUnknown1", Int(l.nUnknown1)},
                                    {"nUnknown2", Int(l.nUnknown2)}});
            if (l.nType != 2) continue;
            tinygltf::Light light;
            light.name = name;
            light.type = "directional";
            // glTF colours lie between 0 and 1, so 1.5 becomes 1. The finite test is needed before
            // the clamp, which would pass a NaN through. The extras above keep the colour as
            // stored.
            for (float c : l.Colour) light.color.push_back(std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0);
            gltf_.lights.push_back(std::move(light));
            ++report_.lights;
            gltf_.nodes[static_cast<size_t>(node)].extensions["KHR_lights_punctual"] =
                Value(Value::Object{{"light", Int(static_cast<int64_t>(gltf_.lights.size() - 1))}});
            // glTF's light shines along its node's -Z: turn -Z onto -position.
            const Vec3d p{l.Position[0], l.Position[1], l.Position[2]};
            const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            Quaternion q{0, 0, 0, 1};
            // A position at the origin, or one that is not finite, gives no direction, so the turn
            // stays at identity and the light shines along -Z.
            if (std::isfinite(length) && length > 0) {
                const Vec3d d{p[0] / length, p[1] / length, p[2] / length};  // -Z turned onto -d: +Z onto d
                const double dot = d[2];                                    // (0, 0, 1) . d
                // When d points along -Z the cross product below vanishes and 1 + dot is 0, which
                // would leave a quaternion of zeros. Any half turn about an axis across Z will do,
                // and X is used.
                if (dot < -1 + 1e-12) {
                    q = {1, 0, 0, 0};
                } else {
                    // A light at (5, 0, 0) gives d = (1, 0, 0), dot = 0 and q = (0, 1, 0, 1): a
                    // quarter turn about Y that takes +Z onto +X, so -Z shines back towards the
                    // origin. The quaternion is not of unit length at this point.
                    q = {-d[1], d[0], 0, 1 + dot};  // (0, 0, 1) x d, 1 + dot: half the turn
                }
            }
            Place(node, p, q, {1, 1, 1}, "light " + l.sName);
        }
}

Value::Object Builder::FileExtras() const {
    const InfoRecord& info = model_.structure.INFO;
    Value::Object o{{"hod", Value(std::string("file"))},
                    {"kind", Value(std::string(HodKindText(model_.kind)))},
                    {"nVersion", Int(model_.version.nVersion)},
                    {"NAME", Text(model_.name.sName)}};
    if (model_.structure.hasINFO) {
        o["owner"] = Text(info.sName);
        o["warnings"] = ArrayOf(info.warnings, [](const std::string& w) { return Text(w); });
    }
    if (model_.kind == HodKind::Background) o["BGLT"] = Int(model_.backgroundLight.nValue);
    if (!model_.unread.empty()) {
        // Listed up to a bound, so that a file of millions of tiny chunks
        // costs no more than its bytes; the rest are counted.
        const size_t listed = std::min(model_.unread.size(), kMostUnreadListed);
        o["unread"] = ArrayOf(std::span(model_.unread.data(), listed), [](const RawChunk& c) { return ChunkValue(c, false); });
        if (listed < model_.unread.size()) o["unreadNotListed"] = Int(static_cast<int64_t>(model_.unread.size() - listed));
    }
    return o;
}

void Builder::Build(const GltfOptions& options) {
    const int top = NewNode(IsUtf8(options.rootName) ? options.rootName : Cp1252ToUtf8(options.rootName), FileExtras());
    tinygltf::Scene scene;
    scene.nodes.push_back(top);
    gltf_.scenes.push_back(std::move(scene));
    gltf_.defaultScene = 0;
    // Must precede any level: AddJoints and the lookups by joint name all read joints_.
    joints_ = JointHierarchy(model_.structure.DTRM);
    // The materials' images, made side by side before the meshes ask for them.
    StartEmissions();

    if (options.allLevels) {
        // Glows and background meshes may use levels that LevelsOfDetail does not report, so all
        // three sources are merged. The sort must precede unique, which drops only neighbouring
        // duplicates: 2, 0, 0, 1 becomes 0, 1, 2. An empty list gets level 0, so that joints and
        // markers still have a level to hang from.
        std::vector<int32_t> levels = LevelsOfDetail(model_);
        for (const GlowRecord& g : model_.structure.GLOW) levels.push_back(GlowLevel(g));
        for (const BMSHRecord& b : model_.backgroundMeshes) levels.push_back(b.nLoD);
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        if (levels.empty()) levels.push_back(0);
        // The first level shows; the others are folded to a point (a scale of
        // 0), so that no viewer draws them over it: a scale of 1 on their node
        // shows one. glTF viewers that import every scene (Blender) leave no
        // other way to keep them in the file unseen.
        for (size_t k = 0; k < levels.size(); ++k) {
            Value::Object extras{{"hod", Value(std::string("level"))}, {"nLoD", Int(levels[k])}};
            if (k > 0) extras["shown"] = Value(std::string("scale this node to 1 to see this level"));
            const int node = Child(top, "LOD" + std::to_string(levels[k]), std::move(extras));
            if (k == 0) {
                AddLevel(node, levels[k], true);
            } else {
                gltf_.nodes[static_cast<size_t>(node)].scale = {0, 0, 0};
                AddLaterLevel(node, levels[k]);
            }
        }
    } else {
        // Only a whole number within range selects a level; 1.5, NaN or infinity leaves lod empty,
        // and the export then has structure but no meshes from AddMeshes. The checks precede the
        // cast because converting an out-of-range floating value to an integer is undefined.
        std::optional<int32_t> lod;
        if (options.level == std::floor(options.level) && options.level >= std::numeric_limits<int32_t>::min() &&
            options.level <= std::numeric_limits<int32_t>::max())
            lod = static_cast<int32_t>(options.level);
        AddLevel(top, lod, true);
    }
    AddBackgroundLights(top);
    GltfStarTarget stars{gltf_, [&](const void* data, size_t bytes, int target) { return View(data, bytes, target); },
                         [&](int parent, std::string name, Value::Object extras) {
                             return Child(parent, std::move(name), std::move(extras));
                         }};
    AddStarSets(stars, top, StarSets(model_));

    // The HOD file itself, so that an import of this file rebuilds it byte
    // for byte: the texture levels as stored, the chunks no reader knows,
    // the bytes readers leave over, the chunks' order.
    if (model_.fileBytes && !model_.fileBytes->empty()) {
        const Bytes& bytes = *model_.fileBytes;
        // A hash already at hand is reused only if it was taken from this very byte object,
        // compared by address; otherwise the bytes are hashed again.
        const std::string fnv1a = hash_ && hash_->of == &bytes ? hash_->fnv1a : HashForGltf(model_.fileBytes).fnv1a;
        extras_[static_cast<size_t>(top)]["hodFile"] =
            Value(Value::Object{{"bufferView", Int(View(model_.fileBytes, bytes.data(), bytes.size(), 0))},
                                {"byteLength", Int(static_cast<int64_t>(bytes.size()))},
                                {"fnv1a", Value(fnv1a)}});
    }
    Finish();
}

}  // namespace tessary::gltf
