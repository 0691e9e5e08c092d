/*
 * Builds a HOD model from a glTF scene and, where there is one, a base HOD file. Finder walks the
 * node tree once and sorts it into joints, meshes, lights, markers and structure nodes; Importer
 * then starts from a copy of the base, or from a nearly empty model, and runs one pass per kind of
 * record over it. The passes match scene and base by name, leave alone what is the same, and
 * remake what differs. They share model_, the material map and two lists: log_ for what was done,
 * problems_ for what is wrong, which is thrown as one ImportError after the last pass.
 * ImportGltfToHod saves the result.
 */
#include "import/GltfImport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "base/HodError.h"
#include "base/RecordingSink.h"
#include "base/Text.h"
#include "export/GltfValues.h"
#include "import/GltfScene.h"
#include "import/ImportPasses.h"
#include "import/SceneStructure.h"
#include "import/SceneValues.h"
#include "import/TriangleMatch.h"
#include "load/LoadHOD.h"
#include "model/ChunkOrder.h"
#include "model/Geometry.h"
#include "model/Placements.h"
#include "model/TextureEncode.h"
#include "readers/IndexGroups.h"
#include "readers/ReadMULT.h"

namespace tessary {

namespace {

using tinygltf::Value;

// "LOD2" -> 2; nothing for other names.
std::optional<int32_t> LevelNodeNumber(const std::string& name) {
    // At most five digits, so the number cannot overflow: the longest name is like "LOD99999". A
    // name of three letters, without a digit, is no level.
    if (name.size() < 4 || name.size() > 8 || name.compare(0, 3, "LOD") != 0) return std::nullopt;
    int32_t n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// "Hull_LOD1" -> ("Hull", 1); the name as it is, and no level, otherwise.
std::pair<std::string, std::optional<int32_t>> LevelSuffix(const std::string& name) {
    // The last "_LOD" counts, and text must stand before it. Searching on from at + 1 leaves the
    // underscore out, so "Hull_LOD1" hands "LOD1" to LevelNodeNumber; "Hull_LODx" stays whole and
    // has no level.
    const size_t at = name.rfind("_LOD");
    if (at == std::string::npos || at == 0) return {name, std::nullopt};
    if (auto n = LevelNodeNumber(name.substr(at + 1))) return {name.substr(0, at), n};
    return {name, std::nullopt};
}

// The scene's things as the import finds them, before any record is made.
struct JointItem {
    std::string name;  // as the file holds it (Windows-1252)
    int parent = -1;   // index into the joints
    int node = -1;
};

// One scene node that has a mesh. Its triangles are read later, through `node`; here stand only
// the name, kind, level and joint by which the passes match it with the base.
struct MeshItem {
    std::string name;  // the mesh's own name, without a level suffix
    std::string kind;  // "MULT", or the export's kind of a mesh of its own ("GLOW", "COLD", "BSRM", ...)
    int joint = -1;
    int32_t lod = 0;
    int node = -1;
    Matrix4d toJoint{};  // the mesh's vertices into its joint's space
    // True when toJoint is the identity within tolerance; Groups() then copies the vertices
    // untouched, so that unmoved meshes can still match the base exactly.
    bool identity = true;
    std::string jointName;  // a later level's mesh: the joint its extras name
};

// A light and the joint it belongs to, which Finder guarantees to be a real one. `light` is an
// index into the scene's lights, `node` the node it hangs on.
struct LightItem {
    int joint = -1;
    int light = -1;
    int node = -1;
};

// Filled by Finder and only read by the passes after it. Joints stand in the order of the walk, so
// a parent comes before its children.
struct Found {
    std::vector<JointItem> joints;
    std::vector<MeshItem> meshes;
    std::vector<LightItem> lights;
    // Decides what may be taken out of the base: a base mesh missing from the scene is dropped
    // only at a level listed here.
    std::set<int32_t> levels;  // the levels of detail the scene holds: its level nodes, its meshes' levels
    // The export's top node, or -1 for a scene without one. LoadBase looks for a carried HOD file
    // in its extras.
    int top = -1;
    std::vector<std::pair<int, int>> markers;  // the export's marker nodes and their joints
    // The export's dock paths, engine shapes and burns, bounding volumes, and
    // the joints they stand under (-1: none).
    std::vector<std::pair<int, int>> details;
    // What stands under no joint: kept from the base where there is one, a
    // problem of the scene otherwise.
    std::vector<std::string> homeless;
};

// Matrices are held with the offset in elements 12 to 14, as the tolerance tests below also
// assume.
Matrix4d Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Within what an editor's float conversions leave of the export's identity:
// its float arithmetic over the joints above leaves offsets of the order of
// the joint's distance from the origin (`reach`).
bool IsIdentity(const Matrix4d& m, double reach) {
    // The three offset elements get a tolerance that grows with the distance: at a reach of 500 it
    // is 500 times kSame, and below 1 it is kSame itself, as for the other elements.
    const Matrix4d i = Identity();
    for (size_t k = 0; k < 16; ++k)
        if (std::fabs(m[k] - i[k]) > (k >= 12 && k < 15 ? kSame * std::max(1.0, reach) : kSame)) return false;
    return true;
}

// The export's kinds of empties that are no joints: the records of the
// structure, read from their nodes (their points hang below them), and a
// background's lights and stars, kept from the base.
bool StructureKind(const std::string& kind) {
    return kind == "MRKR" || kind == "DOCK" || kind == "DOCK point" || kind == "ETSH" || kind == "BURN" ||
           kind == "BNDV" || kind == "LITE" || kind == "STRF" || kind == "BGSG";
}

// Walks the scene once, depth first, and enters each node in seen_, which is what stops a node
// graph with a cycle. It changes nothing in the scene. Run() moves the result out, so a Finder is
// good for one run.
class Finder {
public:
    Finder(const Scene& scene, std::vector<std::string>& problems) : s_(scene), problems_(problems) {}

    Found Run() {
        if (s_.roots.empty()) {
            problems_.push_back("the scene has no nodes");
            return std::move(f_);
        }
        // The export's file: one top node; a scene made by hand may have several.
        // The export's top node says so in its extras, or holds its levels' nodes.
        const int first = s_.roots[0];
        const SceneNode& head = s_.nodes[static_cast<size_t>(first)];
        bool levels = false;
        for (int c : head.children)
            levels = levels || (c >= 0 && static_cast<size_t>(c) < s_.nodes.size() &&
                                LevelNodeNumber(s_.nodes[static_cast<size_t>(c)].name).has_value());
        // A single root counts as the export's top node only without a mesh or light of its own.
        // It then becomes no joint, and its children are taken as standing at the top.
        const bool exportTop = s_.roots.size() == 1 && head.mesh < 0 && head.light < 0 &&
                               (ExtraText(head.extras, "hod") == "file" || levels);
        if (exportTop) {
            f_.top = first;
            // Marks the top node as seen, so that a child pointing back to it is reported as a
            // cycle.
            Enter(first);
            for (int c : s_.nodes[static_cast<size_t>(first)].children) Top(c);
        } else {
            for (int r : s_.roots) Top(r);
        }
        // Comes last, because a later level's node may stand before the level 0 node whose joints
        // its meshes name.
        PlaceLater();
        return std::move(f_);
    }

private:
    // The gate each walk passes before it looks at a node. A number outside the scene is skipped
    // silently; a node met a second time is a problem, and its tree is not walked again.
    bool Enter(int n) {
        if (n < 0 || static_cast<size_t>(n) >= s_.nodes.size()) return false;
        if (!seen_.insert(n).second) {
            problems_.push_back("node \"" + s_.nodes[static_cast<size_t>(n)].name +
                                "\" comes back in its own tree (a joint cycle)");
            return false;
        }
        return true;
    }

    // A node right under the top: a level's node, or what a level 0 holds.
    void Top(int n) {
        if (!Enter(n)) return;
        const SceneNode& node = s_.nodes[static_cast<size_t>(n)];
        if (node.mesh < 0 && node.light < 0) {
            if (const auto level = LevelNodeNumber(node.name)) {
                // The scene holds the level, whether any mesh is left in it or not.
                f_.levels.insert(*level);
                // Only level 0 builds joints. The other levels' nodes are searched for meshes
                // alone, as their joints are those of level 0.
                for (int c : node.children)
                    if (*level == 0)
                        Under(c, -1, 0, Identity());
                    else
                        Later(c, *level);
                return;
            }
        }
        // Under() enters the node itself; without taking it out of the set here it would be
        // reported as a cycle.
        seen_.erase(n);
        Under(n, -1, 0, Identity());
    }

    // A mesh of a later level, placed where its joint stands.
    void Later(int n, int32_t lod) {
        // Collects meshes without making joints. Each gets the identity matrix, so its vertices
        // are taken as standing in the space of its joint already, and waits in pendingJoint_
        // until all joints are known.
        if (!Enter(n)) return;
        const SceneNode& node = s_.nodes[static_cast<size_t>(n)];
        if (node.mesh >= 0) {
            const std::string joint = ExtraText(node.extras, "joint");
            MeshItem m = Mesh(n, -1, lod, Identity());
            m.jointName = joint;
            pendingJoint_.push_back(std::move(m));
        }
        for (int c : node.children) Later(c, lod);
    }

    // Makes the item from the node's extras where they are there and from its name where an editor
    // dropped them. Joint and matrix are the caller's; a later level passes -1 and sets the joint
    // afterwards.
    MeshItem Mesh(int n, int joint, int32_t lod, const Matrix4d& toJoint) {
        const SceneNode& node = s_.nodes[static_cast<size_t>(n)];
        MeshItem m;
        m.kind = ExtraText(node.extras, "hod");
        auto [name, suffixLevel] = LevelSuffix(WithoutCopySuffix(node.name));
        // "HIER" is the kind of a joint's record, not of a mesh, so a mesh node with it is judged
        // by its name.
        if (m.kind.empty() || m.kind == "HIER") {
            // The name must be longer than the ending it is tested for: "Root collision" gives
            // COLD and "Root bounds" BSRM, while a mesh called just " bounds" stays a MULT.
            m.kind = name.size() > 10 && name.compare(name.size() - 10, 10, " collision") == 0 ? "COLD"
                     : name.size() > 7 && name.compare(name.size() - 7, 7, " bounds") == 0    ? "BSRM"
                                                                                               : "MULT";
        }
        if (m.kind == "MULT") {
            const std::string own = ExtraText(node.extras, "sMULTName");
            if (!own.empty()) name = own;
        }
        m.name = name;
        m.joint = joint;
        // A suffix in the name beats the level node it hangs under: "Hull_LOD1" under level 0
        // becomes mesh "Hull" at level 1.
        m.lod = suffixLevel ? *suffixLevel : lod;
        m.node = n;
        m.toJoint = toJoint;
        // Under a joint far from the origin a larger offset still passes as none. Without a joint
        // the reach is 0 and the tolerance its smallest.
        m.identity = IsIdentity(toJoint, joint >= 0 ? Reach(joint) : 0.0);
        return m;
    }

    // A node under joint `joint` (-1: none yet), at level `lod`; `toJoint`
    // takes the node's parent's space into the joint's.
    void Under(int n, int joint, int32_t lod, const Matrix4d& toJoint) {
        // Sorts one node and walks on below it. The order of the tests matters: mesh, then
        // structure record, then light, and what is left becomes a joint.
        if (!Enter(n)) return;
        const SceneNode& node = s_.nodes[static_cast<size_t>(n)];
        const std::string kind = ExtraText(node.extras, "hod");
        // The matrices of the nodes between the joint and this one multiply up in `toJoint`, so a
        // mesh below another mesh is placed correctly in the joint's space.
        const Matrix4d local = Multiply(toJoint, LocalMatrix(node));
        if (node.mesh >= 0) {
            MeshItem m = Mesh(n, joint, lod, local);
            if (joint < 0 && m.kind != "BMSH") f_.homeless.push_back("mesh node \"" + node.name + "\" stands under no joint");
            // A MULT mesh without a joint is skipped by Meshes(). Were its level counted as held,
            // the base's meshes of that level would be taken out for it.
            if (m.kind != "MULT" || joint >= 0) f_.levels.insert(m.lod);
            f_.meshes.push_back(std::move(m));
            for (int c : node.children) Under(c, joint, lod, local);
            return;
        }
        if (StructureKind(kind)) {
            // The export's own file hangs a dock path whose joint the file
            // lacks under its level: no fault of the scene.
            if (joint < 0 && kind != "LITE" && kind != "STRF" && kind != "BGSG" && f_.top < 0)
                f_.homeless.push_back("empty \"" + node.name + "\" (" + kind + ") stands under no joint");
            if (kind == "MRKR") f_.markers.emplace_back(n, joint);
            if (kind == "DOCK" || kind == "ETSH" || kind == "BURN" || kind == "BNDV") f_.details.emplace_back(n, joint);
            // A dock path's points are a chain below the path's node.
            if (kind == "DOCK point")
                problems_.push_back("empty \"" + node.name + "\" (a dock path's point) stands under no dock path");
            // The nodes below belong to the record and are marked without going through Under(),
            // which would turn a dock path's points into joints.
            MarkSeen(n);
            return;
        }
        // Blender hangs a light on a node of its own below its object.
        if (node.light >= 0 && node.children.empty() && node.name.size() > 12 &&
            node.name.compare(node.name.size() - 12, 12, "_Orientation") == 0) {
            // The light goes to the joint above it, and its own node makes no joint.
            if (joint < 0)
                problems_.push_back("light \"" + node.name + "\" stands under no joint");
            else
                f_.lights.push_back({joint, node.light, n});
            return;
        }
        // A light at the top with nothing below it is not turned into a joint. With children it
        // is, and then carries both.
        if (node.light >= 0 && joint < 0 && node.children.empty()) {
            f_.homeless.push_back("light \"" + node.name + "\" stands under no joint");
            return;
        }
        // What gets here is a joint: an empty, or a light's node with a joint above or children
        // below.
        JointItem j;
        // The name is converted because joints are matched with the base by its Windows-1252
        // bytes. One that cannot be converted is reported but kept as it is, so that the walk can
        // go on and find further problems.
        const std::optional<std::string> name = Utf8ToCp1252(WithoutCopySuffix(node.name));
        if (!name) problems_.push_back("node \"" + node.name + "\": its name has a character Windows-1252 lacks");
        j.name = name ? *name : node.name;
        j.parent = joint;
        j.node = n;
        f_.joints.push_back(std::move(j));
        // Grows in step with the joints, one matrix each. The parent's is there already, since a
        // parent is pushed before its children are walked.
        jointWorld_.push_back(Multiply(joint >= 0 ? jointWorld_[static_cast<size_t>(joint)] : Identity(),
                                       Multiply(toJoint, LocalMatrix(node))));
        const int me = static_cast<int>(f_.joints.size() - 1);
        if (node.light >= 0) f_.lights.push_back({me, node.light, n});
        // The new joint opens a space of its own, so the matrix for its children starts again at
        // the identity.
        for (int c : node.children) Under(c, me, lod, Identity());
    }

    // How far joint `j` stands from the origin in the scene.
    double Reach(int j) const {
        const Matrix4d& w = jointWorld_[static_cast<size_t>(j)];
        return std::sqrt(w[12] * w[12] + w[13] * w[13] + w[14] * w[14]);
    }

    // Enter() refuses a node seen before, so this ends on a cycle too.
    void MarkSeen(int n) {
        for (int c : s_.nodes[static_cast<size_t>(n)].children)
            if (Enter(c)) MarkSeen(c);
    }

    // Later levels' meshes name their joints: found once every joint is.
    void PlaceLater() {
        for (MeshItem& m : pendingJoint_) {
            int joint = -1;
            // The first joint of the name wins where several share it.
            for (size_t j = 0; j < f_.joints.size() && joint < 0; ++j)
                if (f_.joints[j].name == m.jointName) joint = static_cast<int>(j);
            // A mesh that names no known joint goes to the first joint found. Only a scene without
            // any joint makes it a problem.
            if (joint < 0 && !f_.joints.empty()) joint = 0;
            if (joint < 0) problems_.push_back("mesh node \"" + s_.nodes[static_cast<size_t>(m.node)].name + "\" stands under no joint");
            m.joint = joint;
            f_.levels.insert(m.lod);
            f_.meshes.push_back(std::move(m));
        }
        pendingJoint_.clear();
    }

private:
    const Scene& s_;
    std::vector<std::string>& problems_;
    Found f_;
    std::set<int> seen_;
    std::vector<MeshItem> pendingJoint_;
    std::vector<Matrix4d> jointWorld_;  // each joint's place in the scene
};

// ---- The model

class Importer {
public:
    // Keeps a reference, so the request must live as long as the importer.
    explicit Importer(const ImportRequest& request) : request_(request) {}

    // Problems are collected through all the passes and thrown together, so that one run names as
    // many as it can. The model is handed out only when the list is empty.
    ImportResult Run() {
        scene_ = ReadScene(request_.gltfPath, problems_, log_);
        // A scene that did not read cleanly is not walked: what follows would only add problems
        // that come from the first ones.
        if (!problems_.empty()) throw ImportError(problems_);
        Finder finder(scene_, problems_);
        found_ = finder.Run();
        LoadBase();
        // Must follow LoadBase(): with a base, what stands under no joint does not stop the
        // import.
        if (!base_) problems_.insert(problems_.end(), found_.homeless.begin(), found_.homeless.end());
        if (base_) {
            // A copy: base_ stays as it was read, and after this serves only to tell whether there
            // is a base.
            model_ = std::make_shared<HodModel>(*base_);
        } else {
            model_ = std::make_shared<HodModel>();
            model_->kind = HodKind::Ship;
            model_->version = {"FORM", 0, "VERS", 512, -1};
            model_->name = {"FORM", 0, "NAME", "Homeworld2 Multi Mesh File", -1, {}};
        }
        // The materials come before the meshes, whose triangles are compared by material name and
        // whose groups need the material's index.
        Joints();
        Materials();
        Meshes();
        GobgMeshes();
        VaryMeshes();
        Lights();
        Markers();
        Structure();
        if (!problems_.empty()) throw ImportError(problems_);
        // Runs last, on the finished records, and only for a model made from nothing; a base
        // brings its own parts.
        if (!base_) MakeMissingParts(*model_, log_);
        return {model_, log_};
    }

private:
    std::string NodeName(int n) const { return n >= 0 ? scene_.nodes[static_cast<size_t>(n)].name : std::string(); }

    // Picks the base: the file given in the request, else the one the .glb carries, else none. A
    // file named but unreadable is a problem, while a scene that carries none just leaves base_
    // null.
    void LoadBase() {
        SharedBytes bytes;
        std::string from;
        if (!request_.basePath.empty()) {
            try {
                bytes = HodStream::Open(request_.basePath).Buffer();
            } catch (const std::exception& e) {
                problems_.push_back("the base file " + PathText(request_.basePath) + " cannot be read: " + e.what());
                return;
            }
            from = "the base file " + PathText(request_.basePath);
        } else if (found_.top >= 0) {
            // The file the export carries, when it is still the one it wrote.
            const Value* file = Extra(scene_.nodes[static_cast<size_t>(found_.top)].extras, "hodFile");
            // Both numbers must be there: the view that holds the bytes, and their length before
            // any padding or rewriting.
            const std::optional<double> view = ExtraNumber(file, "bufferView"), length = ExtraNumber(file, "byteLength");
            if (!view || !length) return;
            const std::vector<uint8_t> held = scene_.ViewBytes(static_cast<int>(*view));
            // An editor that rebuilds the buffer leaves these extras in place while the view
            // number may now mean other bytes. Length and hash together tell; on a mismatch the
            // import goes on without a base and says so in the log.
            if (held.size() != static_cast<size_t>(*length) || gltf::Fnv1a64(held) != ExtraText(file, "fnv1a")) {
                log_.push_back("import: the HOD file named in the top node's extras is not in the buffer (an editor "
                               "rewrote it): without --base, everything is made from the scene");
                return;
            }
            auto b = std::make_shared<Bytes>(held.begin(), held.end());
            bytes = std::move(b);
            from = "the HOD file the .glb carries";
        }
        if (!bytes) return;
        RecordingSink sink;
        LoadRequest request;
        // The load reads the bytes given with the request; the path gives them a name, for a
        // carried file that of the .glb with ".hod".
        request.hodPath = request_.basePath.empty() ? request_.gltfPath.stem().string() + ".hod" : request_.basePath.string();
        request.bytes = bytes;
        const LoadOutcome outcome = LoadHOD(request, LoadOptions{}, sink);
        // A HOD file that breaks off partway still serves as a base, with what was read of it and
        // a line in the log. One that is no HOD file at all is a problem.
        if (outcome.end == LoadEnd::NotHod || outcome.end == LoadEnd::NotOpened || !outcome.started) {
            problems_.push_back(from + " is not a HOD file: " + outcome.Summary());
            return;
        }
        base_ = outcome.model;
        log_.push_back("import: every record the scene does not change is taken from " + from);
        if (!outcome.completed) log_.push_back("import: " + from + " does not read to its end: " + outcome.Summary());
    }

    // ---- Joints
    void Joints() {
        // Matches the scene's joints with the base's by name: the same place and parent keep the
        // record, a difference changes it, a new name adds one. A base joint that the scene lacks
        // stays.
        std::vector<HierJoint>& hier = model_->structure.DTRM.HIER;
        DtrmRecord& d = model_->structure.DTRM;
        if (!base_ && !found_.joints.empty()) d.sFORM = "FORM", d.sDTRM = "DTRM", d.sHIER = "HIER";
        std::map<std::string, size_t> byName;
        // emplace() keeps the first of several joints with one name, so the scene's node changes
        // that one.
        for (size_t i = 0; i < hier.size(); ++i) byName.emplace(hier[i].sName, i);
        // How far each joint's parent stands from the origin.
        std::vector<double> reach(hier.size(), 0.0);
        // Taken before any joint is changed, so the distances are those of the base.
        const std::vector<JointNode> placed = JointHierarchy(d);
        for (size_t i = 0; i < placed.size() && i < reach.size(); ++i)
            if (placed[i].parent >= 0) {
                const Matrix4& w = placed[static_cast<size_t>(placed[i].parent)].world;
                // Here the offset is read as row and column, in column 3. A parent at (3, 4, 0)
                // gives a reach of 5.
                reach[i] = std::sqrt(double(w(0, 3)) * w(0, 3) + double(w(1, 3)) * w(1, 3) + double(w(2, 3)) * w(2, 3));
            }
        size_t changed = 0, added = 0, kept = 0;
        for (const JointItem& j : found_.joints) {
            const SceneNode& node = scene_.nodes[static_cast<size_t>(j.node)];
            const std::string parent = j.parent >= 0 ? found_.joints[static_cast<size_t>(j.parent)].name : std::string();
            if (j.name.size() > 32766) problems_.push_back("node \"" + node.name + "\": its name is longer than 32766 bytes");
            const auto it = byName.find(j.name);
            if (it != byName.end()) {
                HierJoint& h = hier[it->second];
                // Both must hold. A joint moved below another parent is written anew even where
                // its own transform is unchanged.
                if (SamePlace(h, node, reach[it->second]) && h.sParent == parent) {
                    ++kept;
                    continue;
                }
                SetJointTransform(h, node.translation, node.rotation, node.scale);
                if (h.sParent != parent) {
                    h.sParent = parent;
                    // Name, length and raw bytes belong together; bytes left from the old parent
                    // would contradict the new name.
                    h.nParentLength = static_cast<int32_t>(parent.size());
                    h.parentBytes = {};
                }
                ++changed;
                continue;
            }
            HierJoint h;
            h.sName = j.name;
            h.nNameLength = static_cast<int32_t>(j.name.size());
            h.sParent = parent;
            h.nParentLength = static_cast<int32_t>(parent.size());
            // Scale and ByteData start at 1 for a node without the export's extras;
            // JointFromExtras replaces them where it can.
            h.Scale = {1, 1, 1};
            h.ByteData = {1, 1, 1};
            // The export's extras hold the record's own values: kept while
            // the node stands where they place it.
            const bool fromExtras = JointFromExtras(node.extras, h);
            // The extras are trusted only while they put the joint where its node stands. After a
            // move in an editor the node's transform replaces them.
            if (!fromExtras || !SamePlace(h, node, 0)) SetJointTransform(h, node.translation, node.rotation, node.scale);
            // The index is taken before the record is added, when size() is the place it will get.
            // A later node of the same name then finds this joint and adds no second one.
            byName.emplace(h.sName, hier.size());
            hier.push_back(std::move(h));
            ++added;
        }
        // A base's count stays as it was read unless joints were added.
        if (added > 0 || !base_) d.nNumHIER = static_cast<int32_t>(hier.size());
        log_.push_back("import: joints from the scene's nodes: " + std::to_string(found_.joints.size()) + " (" +
                       std::to_string(kept) + " as the base holds them, " + std::to_string(changed) + " moved, " +
                       std::to_string(added) + " new)");
    }

    // A joint's values from the export's extras (its record's fields); false
    // when they are not all there.
    static bool JointFromExtras(const Value* extras, HierJoint& h) {
        // The four vectors are taken together or not at all; on false `h` is untouched and the
        // caller sets the transform from the node.
        if (ExtraText(extras, "hod") != "HIER") return false;
        const auto offset = CoordOf(Extra(extras, "Offset")), rotation = CoordOf(Extra(extras, "Rotation")),
                   scale = CoordOf(Extra(extras, "Scale")), shear = CoordOf(Extra(extras, "Shear"));
        if (!offset || !rotation || !scale || !shear) return false;
        h.Offset = *offset, h.Rotation = *rotation, h.Scale = *scale, h.Shear = *shear;
        const Value* bytes = Extra(extras, "ByteData");
        // ByteData is optional. An element that is no number keeps the value it had, and an array
        // of another length is ignored.
        if (bytes && bytes->IsArray() && bytes->ArrayLen() == 3)
            for (int i = 0; i < 3; ++i)
                if (bytes->Get(i).IsNumber()) h.ByteData[static_cast<size_t>(i)] = static_cast<uint8_t>(bytes->Get(i).GetNumberAsInt());
        return true;
    }

    // The joint's transform is the base's within 1e-5 of its size: an
    // editor's float arithmetic over the joints above leaves errors of the
    // order of their distance from the origin (`reach`) in the offsets.
    static bool SamePlace(const HierJoint& h, const SceneNode& node, double reach) {
        // Builds a node from the record's values and compares the two matrices rather than the
        // fields, because different values can mean one transform: a quaternion and its negative
        // turn the same way.
        SceneNode was;
        const Vec3 s = JointScale(h);
        was.translation = {h.Offset.x, h.Offset.y, h.Offset.z};
        // Shear takes part as a second rotation, multiplied from the left onto the one from
        // Rotation.
        was.rotation = QuaternionXYZ({h.Shear.x, h.Shear.y, h.Shear.z}) * QuaternionXYZ({h.Rotation.x, h.Rotation.y, h.Rotation.z});
        was.scale = {s[0], s[1], s[2]};
        const Matrix4d a = LocalMatrix(was), b = LocalMatrix(node);
        double offset = reach;
        // The offset tolerance follows the largest of the reach and both nodes' coordinates: with
        // an offset of 250 it is 250 times kSame, with 0.2 it is kSame.
        for (size_t k = 12; k < 15; ++k) offset = std::max({offset, std::fabs(a[k]), std::fabs(b[k])});
        for (size_t k = 0; k < 16; ++k) {
            const bool translation = k >= 12 && k < 15;
            if (translation ? std::fabs(a[k] - b[k]) > kSame * std::max(1.0, offset) : !Near(a[k], b[k])) return false;
        }
        return true;
    }

    // ---- Materials and textures
    void Materials() {
        // Fills materialOf_ for the materials found by name, and without a base makes the rest at
        // once. With a base, a material it lacks stays out of the map until MaterialOf() is asked
        // for it, so unused ones add nothing.
        auto& materials = model_->materials.materials;
        for (size_t m = 0; m < scene_.materials.size(); ++m) {
            const SceneMaterial& sm = scene_.materials[m];
            const std::optional<std::string> name = Utf8ToCp1252(WithoutCopySuffix(sm.name));
            if (!name) {
                problems_.push_back("material \"" + sm.name + "\": its name has a character Windows-1252 lacks");
                continue;
            }
            // The first material of the name wins; records with an empty sNRML are passed over.
            int found = -1;
            for (size_t k = 0; k < materials.size() && found < 0; ++k)
                if (!materials[k].sNRML.empty() && materials[k].sName == *name) found = static_cast<int>(k);
            // With a base, a material it lacks is made once a mesh made anew uses it.
            if (found < 0 && base_) continue;
            if (found < 0) found = NewMaterial(sm, *name);
            materialOf_[static_cast<int>(m)] = found;
            // Only the diffuse texture of a base material is compared with the scene; its other
            // values stay the base's.
            if (found >= 0 && base_) UpdateDiffuse(sm, found);
        }
    }

    // Decodes the scene's image and adds it to the model as a texture record. On failure it
    // returns null, with the problem noted and no record added.
    LMIPRecord* NewTexture(int image, const std::string& materialName, const std::string& layer) {
        SceneImage& si = scene_.images[static_cast<size_t>(image)];
        DecodeImage(si, problems_);
        if (!si.pixels) return nullptr;
        // The export's images name their texture in their extras.
        const std::string own = ExtraText(si.extras, "sName");
        // The name comes from the extras, else from the image, else from material and layer, as in
        // "hull$diffuse".
        const std::string name = !own.empty() ? own : si.name.empty() ? materialName + layer : si.name;
        const std::optional<std::string> cp = Utf8ToCp1252(name);
        LMIPRecord t;
        t.sLMIP = "LMIP";
        t.sName = cp ? *cp : materialName;
        // Counts one more than the letters: "hull" gives 5. Joint and material names are counted
        // without it.
        t.nNameLength = static_cast<int32_t>(t.sName.size() + 1);
        t.offset = nextOffset_--;
        std::string format = ExtraText(si.extras, "sType");
        // A type outside these four is passed on as empty, not handed to the encoder as it stands.
        if (format != "DXT1" && format != "DXT3" && format != "DXT5" && format != "8888") format.clear();
        try {
            EncodeInto(*model_, t, *si.pixels, format);
        } catch (const HodError& e) {
            problems_.push_back("image \"" + si.name + "\" of material \"" + materialName + "\": " + e.what());
            return nullptr;
        }
        log_.push_back("import: texture " + t.sName + " encoded from image \"" + si.name + "\" as " + t.sType + ", " +
                       std::to_string(t.MIP.size()) + " levels");
        model_->textures.LMIP.push_back(std::move(t));
        model_->textures.nNumLMIP = static_cast<int32_t>(model_->textures.LMIP.size());
        // Points into a vector: good only until the next texture is added.
        return &model_->textures.LMIP.back();
    }

    // Adds a material with up to two layers, each with a texture of its own, and lists the new
    // records in the model. Returns the material's index.
    int NewMaterial(const SceneMaterial& sm, const std::string& name) {
        STATRecord s;
        s.sNRML = "NRML";
        s.sSTAT = "STAT";
        s.nUnknown1 = SwapLong(1001);
        s.sName = name;
        s.nNameLength = static_cast<int32_t>(name.size());
        std::string shader = ExtraText(sm.extras, "sType");
        const std::optional<std::string> type = Utf8ToCp1252(shader);
        // A shader name that is missing, or that Windows-1252 cannot hold, becomes "ship".
        s.sType = shader.empty() || !type ? std::string("ship") : *type;
        s.nTypeLength = static_cast<int32_t>(s.sType.size());
        s.offset = nextOffset_--;
        auto layer = [&](int image, const char* layerName) {
            if (image < 0) return;
            // The number of textures so far is the index the new one will get, which the layer
            // then refers to. If the texture fails, no layer is made and the problem is already
            // noted.
            const size_t before = model_->textures.LMIP.size();
            if (!NewTexture(image, name, layerName)) return;
            STATLayer l;
            l.nUnknown1 = 5;
            l.nUnknown2 = 4;
            l.nTextureIndex = static_cast<int32_t>(before);
            l.sName = layerName;
            l.nNameLength = static_cast<int32_t>(l.sName.size());
            s.layers.push_back(std::move(l));
        };
        layer(sm.baseColourImage, "$diffuse");
        // The export's emission images are made from the diffuse and glow
        // textures: no glow texture of their own
        // (its extras say so, or, where an editor dropped them, its name: "NAME emission").
        const auto madeBy = [&](const SceneImage& i) {
            return Extra(i.extras, "emission") != nullptr ||
                   (i.name.size() > 9 && i.name.compare(i.name.size() - 9, 9, " emission") == 0);
        };
        const bool madeEmission = sm.emissiveImage >= 0 && madeBy(scene_.images[static_cast<size_t>(sm.emissiveImage)]);
        // An image used both as base colour and as emission gives one diffuse layer, not the same
        // texture twice.
        if (sm.emissiveImage != sm.baseColourImage && !madeEmission) layer(sm.emissiveImage, "$glow");
        s.nNumLayers = static_cast<int32_t>(s.layers.size());
        auto& materials = model_->materials.materials;
        materials.push_back(std::move(s));
        model_->materials.nNumMaterials = static_cast<int32_t>(materials.size());
        const int index = static_cast<int>(materials.size() - 1);
        ListRecord(*model_, ChunkKind::STAT, static_cast<size_t>(index), ChunkKind::HVMD);
        // Each layer added exactly one texture, so this material's are the last ones: with 10
        // textures and 2 layers, numbers 8 and 9. The layers are read from the list because `s`
        // has been moved from.
        for (size_t t = model_->textures.LMIP.size() - materials.back().layers.size(); t < model_->textures.LMIP.size(); ++t)
            ListRecord(*model_, ChunkKind::LMIP, t, ChunkKind::HVMD);
        log_.push_back("import: material " + name + " from glTF material \"" + sm.name + "\"");
        return index;
    }

    // A base material's diffuse texture: its levels as they stand while the
    // scene's image shows the same pixels (the export's images have no
    // alpha: the colours are compared), encoded anew otherwise.
    void UpdateDiffuse(const SceneMaterial& sm, int material) {
        // Goes from the cheapest test to the dearest: the hash of the image file, then the decoded
        // pixels, and only then a new encoding. Each return leaves the base's texture bytes as
        // they are.
        if (sm.baseColourImage < 0) return;
        SceneImage& si = scene_.images[static_cast<size_t>(sm.baseColourImage)];
        const MaterialTextures mt = TexturesOfMaterial(*model_, material);
        if (mt.diffuse < 0) return;
        // The export's own image file, as it wrote it for this texture.
        if (ExtraText(si.extras, "sName") == Cp1252ToUtf8(model_->textures.LMIP[static_cast<size_t>(mt.diffuse)].sName) &&
            ExtraText(si.extras, "pngFnv1a") == gltf::Fnv1a64(si.file))
            return;
        DecodeImage(si, problems_);
        if (!si.pixels) return;
        LMIPRecord& t = model_->textures.LMIP[static_cast<size_t>(mt.diffuse)];
        // Materials can share a texture. The first one whose image is not the export's own
        // decides, and the others do not encode it again.
        if (!changedTextures_.insert(mt.diffuse).second) return;
        const std::optional<TextureImage> was = DecodeTextureLevel(t, 0);
        if (was && was->width == si.pixels->width && was->height == si.pixels->height) {
            bool same = true;
            // Every fourth byte is alpha, which is left out of the comparison when the image has
            // none.
            for (size_t i = 0; i < was->rgba.size() && same; ++i)
                same = (i % 4 == 3 && !si.hasAlpha) || was->rgba[i] == si.pixels->rgba[i];
            if (same) return;
        }
        // A copy, so that the alpha put in below does not change the scene's image, which other
        // materials may use. The old alpha is taken over only at the same size, where the pixels
        // correspond one to one.
        TextureImage pixels = *si.pixels;
        if (!si.hasAlpha && was && was->width == pixels.width && was->height == pixels.height)
            for (size_t i = 3; i < pixels.rgba.size(); i += 4) pixels.rgba[i] = was->rgba[i];
        // Keeps the texture's own format where it is one of these four.
        const std::string format = t.sType == "DXT1" || t.sType == "DXT3" || t.sType == "DXT5" || t.sType == "8888" ? t.sType : "";
        try {
            EncodeInto(*model_, t, pixels, format);
            log_.push_back("import: texture " + t.sName + " encoded anew from image \"" + si.name + "\" as " + t.sType +
                           ", " + std::to_string(t.MIP.size()) + " levels");
        } catch (const HodError& e) {
            problems_.push_back("image \"" + si.name + "\" of material \"" + sm.name + "\": " + e.what());
        }
    }

    // The HOD material of a glTF material, made when there is none yet.
    int32_t MaterialOf(int gltfMaterial) {
        // The meshes' way to a material. It may add materials and textures to the model, so it
        // must not run while other threads read them.
        if (const auto it = materialOf_.find(gltfMaterial); it != materialOf_.end()) return it->second;
        // A primitive without a material, or with a number out of range, gets material 0.
        if (gltfMaterial < 0 || static_cast<size_t>(gltfMaterial) >= scene_.materials.size()) return 0;
        const SceneMaterial& sm = scene_.materials[static_cast<size_t>(gltfMaterial)];
        const std::optional<std::string> name = Utf8ToCp1252(WithoutCopySuffix(sm.name));
        return materialOf_[gltfMaterial] = NewMaterial(sm, name ? *name : std::string("material"));
    }

    // ---- Meshes
    // The triangles of scene mesh `item` in its joint's space, with their materials' names.
    std::vector<GroupArrays> Groups(const MeshItem& item) {
        // Gives one group per primitive that has triangles, with the vertices renumbered. It can
        // add materials and problems, so it belongs on the importing thread.
        std::vector<GroupArrays> groups;
        const SceneMesh& mesh = ReadMesh(scene_, scene_.nodes[static_cast<size_t>(item.node)].mesh, problems_, log_);
        for (const ScenePrimitive& p : mesh.primitives) {
            GroupArrays g;
            g.material = MaterialOf(p.material);
            // Only the vertices the triangles use.
            std::vector<uint32_t> map(p.positions.size(), UINT32_MAX);
            // Vertices are numbered in the order of their first use: indices 7, 2, 7 become 0, 1,
            // 0, and a vertex no triangle names is left out.
            for (uint32_t i : p.indices) {
                if (map[i] == UINT32_MAX) {
                    map[i] = static_cast<uint32_t>(g.positions.size());
                    Vec3 pos = p.positions[i];
                    Vec3 nrm = i < p.normals.size() ? p.normals[i] : Vec3{0, 0, 0};
                    if (!item.identity) {
                        const Vec3d a = Apply(item.toJoint, {pos[0], pos[1], pos[2]});
                        // The last argument 0 keeps the matrix's offset away from the normal,
                        // which has a direction but no place. It is brought back to length 1
                        // afterwards, as the matrix may scale; a zero normal stays as it was.
                        const Vec3d b = Apply(item.toJoint, {nrm[0], nrm[1], nrm[2]}, 0);
                        const double l = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
                        pos = {float(a[0]), float(a[1]), float(a[2])};
                        if (l > 0) nrm = {float(b[0] / l), float(b[1] / l), float(b[2] / l)};
                    }
                    g.positions.push_back(pos);
                    // Normals and texture coordinates are taken only when there is one per
                    // position, so each array is either as long as the positions or empty.
                    if (p.normals.size() == p.positions.size()) g.normals.push_back(nrm);
                    if (p.uvs.size() == p.positions.size()) g.uvs.push_back(p.uvs[i]);
                }
                g.indices.push_back(map[i]);
            }
            // Too many vertices are reported, not split into several groups; the run goes on to
            // find further problems and fails at the end.
            if (g.positions.size() > kMostGroupVertices)
                problems_.push_back("mesh \"" + mesh.name + "\" (node \"" + NodeName(item.node) + "\"), level " +
                                    std::to_string(item.lod) + ": " + std::to_string(g.positions.size()) +
                                    " vertices in one material, more than 16-bit indices reach (" +
                                    std::to_string(kMostGroupVertices) + ")");
            if (!g.indices.empty()) groups.push_back(std::move(g));
        }
        return groups;
    }

    std::string MaterialName(int32_t material) const {
        const auto& m = model_->materials.materials;
        return material >= 0 && static_cast<size_t>(material) < m.size() ? m[static_cast<size_t>(material)].sName : std::string();
    }

    // Brings groups into the form SameTriangles compares: three corners of position, normal and
    // texture coordinates, and the material's name. The name is used so that the scene's side and
    // the base's need not agree on indices.
    std::vector<MatchTriangle> TrianglesOf(const std::vector<GroupArrays>& groups) const {
        std::vector<MatchTriangle> out;
        for (const GroupArrays& g : groups) {
            const std::string material = MaterialName(g.material);
            // Takes whole triples only; one or two indices left at the end make no triangle.
            for (size_t k = 0; k + 2 < g.indices.size(); k += 3) {
                std::array<Corner, 3> c{};
                for (size_t j = 0; j < 3; ++j) {
                    const uint32_t i = g.indices[k + j];
                    // Missing normals and coordinates count as zeros, so the two sides can be
                    // compared whichever arrays they have.
                    const Vec3 n = i < g.normals.size() ? g.normals[i] : Vec3{0, 0, 0};
                    const Vec2 uv = i < g.uvs.size() ? g.uvs[i] : Vec2{0, 0};
                    c[j] = {g.positions[i][0], g.positions[i][1], g.positions[i][2], n[0], n[1], n[2], uv[0], uv[1]};
                }
                out.push_back(MakeTriangle(c, material));
            }
        }
        return out;
    }

    // The base's side of the comparison. TriangleIndices turns a group's index data into a plain
    // list of triangles; how many it dropped does not matter here.
    std::vector<MatchTriangle> BaseTriangles(const std::vector<TextureGroupRecord>& level) const {
        std::vector<GroupArrays> groups;
        for (const TextureGroupRecord& g : level) {
            GroupArrays a;
            a.material = g.nMaterial;
            for (size_t i = 0; i < g.Vertices.size(); ++i) {
                const MeshVertex v = g.Vertices[i];
                a.positions.push_back({v.x, v.y, v.z});
                a.normals.push_back({v.nx, v.ny, v.nz});
                a.uvs.push_back({v.u, v.v});
            }
            size_t dropped = 0;
            a.indices = TriangleIndices(g, g.Vertices.size(), dropped);
            groups.push_back(std::move(a));
        }
        return TrianglesOf(groups);
    }

    // Works in three steps: gather the scene's meshes by name, joint and level; compare them with
    // the base's levels in parallel; then go through the base's records and keep, rebuild or drop
    // each level. What is left of the scene's meshes after that becomes new levels and records.
    void Meshes() {
        // The scene's MULT meshes by mesh and joint name, then level.
        std::map<std::pair<std::string, std::string>, std::map<int32_t, std::vector<const MeshItem*>>> scene;
        for (const MeshItem& m : found_.meshes) {
            if (m.kind != "MULT" || m.joint < 0) continue;
            // A mesh node without triangles counts as absent, so at a level the scene holds the
            // base's level is taken out.
            if (ReadMesh(scene_, scene_.nodes[static_cast<size_t>(m.node)].mesh, problems_, log_).primitives.empty()) continue;
            const std::optional<std::string> name = Utf8ToCp1252(m.name);
            if (!name) {
                problems_.push_back("mesh node \"" + NodeName(m.node) + "\": its name has a character Windows-1252 lacks");
                continue;
            }
            // Several nodes may share mesh, joint and level; their groups are put together into
            // one level.
            scene[{*name, found_.joints[static_cast<size_t>(m.joint)].name}][m.lod].push_back(&m);
        }
        auto levelGroups = [&](const std::vector<const MeshItem*>& items) {
            std::vector<GroupArrays> all;
            for (const MeshItem* item : items)
                for (GroupArrays& g : Groups(*item)) all.push_back(std::move(g));
            return all;
        };
        auto& mults = model_->meshes.MULT;
        // Each base level the scene holds against the scene's, side by side
        // on every core (they only read).
        struct Comparison {
            size_t record, level;
            std::vector<GroupArrays> groups;
            bool same = false;
        };
        std::vector<Comparison> comparisons;
        // Finds a comparison again by record and level, both as numbered before anything is
        // removed.
        std::map<std::pair<size_t, size_t>, size_t> comparisonOf;
        for (size_t r = 0; r < mults.size(); ++r) {
            const auto it = scene.find({mults[r].sMULTName, mults[r].sName});
            if (it == scene.end()) continue;
            for (size_t l = 0; l < mults[r].BMSH.size(); ++l) {
                const auto items = it->second.find(mults[r].BMSH[l].nLoD);
                if (items == it->second.end() || !found_.levels.count(mults[r].BMSH[l].nLoD)) continue;
                comparisonOf[{r, l}] = comparisons.size();
                // The scene's groups are made here, before the threads start, because Groups() may
                // add materials, and the threads look up material names.
                comparisons.push_back({r, l, levelGroups(items->second)});
            }
        }
        {
            std::atomic<size_t> next{0};
            auto work = [&] {
                // Each index is drawn from the counter by one thread, which writes only that
                // comparison's `same`, so no lock is needed.
                for (size_t k = next++; k < comparisons.size(); k = next++) {
                    Comparison& c = comparisons[k];
                    c.same = SameTriangles(TrianglesOf(c.groups), BaseTriangles(mults[c.record].BMSH[c.level].groups));
                }
            };
            // hardware_concurrency() may return 0, hence at least 1. This thread works too: with 8
            // cores and 3 comparisons, n is 3 and two threads are started; without comparisons
            // none is.
            const size_t n = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), comparisons.size());
            std::vector<std::thread> pool;
            for (size_t t = 1; t < n; ++t) pool.emplace_back(work);
            work();
            for (std::thread& t : pool) t.join();
        }
        size_t kept = 0, rebuilt = 0, removed = 0, added = 0;
        // `r` is the record's place now, `original` its place before removals. After record 0 is
        // removed, the next one has r 0 but original 1, and its comparisons stand under 1.
        for (size_t r = 0, original = 0; r < mults.size(); ++original) {
            MULTRecord& mult = mults[r];
            const auto it = scene.find({mult.sMULTName, mult.sName});
            std::vector<BMSHRecord> levels;
            for (size_t l = 0; l < mult.BMSH.size(); ++l) {
                BMSHRecord& level = mult.BMSH[l];
                if (!found_.levels.count(level.nLoD)) {
                    levels.push_back(std::move(level));  // a level the scene does not hold
                    continue;
                }
                // The scene holds this level but not this mesh in it: it was deleted there, so it
                // goes.
                if (it == scene.end() || !it->second.count(level.nLoD)) {
                    ++removed;
                    continue;
                }
                // at() finds it, since the loop above made a comparison for each level that passes
                // these same tests.
                Comparison& c = comparisons[comparisonOf.at({original, l})];
                // Taken off the scene's list, so that what remains below is new to the base. A
                // second base level of the same number then finds nothing and is left out.
                it->second.erase(level.nLoD);
                if (c.same) {
                    levels.push_back(std::move(level));
                    ++kept;
                } else {
                    levels.push_back(MakeLevel(*model_, level.nLoD, c.groups));
                    ++rebuilt;
                }
            }
            // Levels the scene has and the base's record lacked. Erasing the mesh afterwards keeps
            // the last loop from making a second record of it.
            if (it != scene.end()) {
                for (auto& [lod, items] : it->second) {
                    levels.push_back(MakeLevel(*model_, lod, levelGroups(items)));
                    ++added;
                }
                scene.erase(it);
            }
            // New levels were put at the end, so the order by level is restored; the stable sort
            // leaves equal ones as they stood.
            std::stable_sort(levels.begin(), levels.end(),
                             [](const BMSHRecord& a, const BMSHRecord& b) { return a.nLoD < b.nLoD; });
            if (levels.empty()) {
                log_.push_back("import: mesh " + mult.sMULTName + " on joint " + mult.sName + " is not in the scene: left out");
                // The next record moves into place r, so r is not advanced.
                RemoveRecord(*model_, ChunkKind::MULT, r);
                continue;
            }
            mult.BMSH = std::move(levels);
            ++r;
        }
        // Meshes no base record had a name and joint for. They are added at the end, so the
        // indices of the records before them stay valid.
        for (auto& [key, byLevel] : scene) {
            std::vector<BMSHRecord> levels;
            for (auto& [lod, items] : byLevel) levels.push_back(MakeLevel(*model_, lod, levelGroups(items)));
            MULTRecord m = MakeMult(key.first, key.second, std::move(levels));
            m.offset = nextOffset_--;
            // Ordinals count from 1, so this is taken before the record is added.
            m.nOrdinal = static_cast<int32_t>(mults.size() + 1);
            log_.push_back("import: mesh " + key.first + " on joint " + key.second + " made from the scene (" +
                           std::to_string(m.BMSH.size()) + " levels)");
            mults.push_back(std::move(m));
            ListRecord(*model_, ChunkKind::MULT, mults.size() - 1, ChunkKind::HVMD);
            ++added;
        }
        log_.push_back("import: mesh levels: " + std::to_string(kept) + " as the base holds them, " +
                       std::to_string(rebuilt) + " rebuilt from their triangles, " + std::to_string(added) + " new, " +
                       std::to_string(removed) + " left out");
    }

    // ---- GOBG meshes: each one level of a mesh, matched with the base's by
    // its name, joint and level (then by name and level: one moved to
    // another joint). One the scene holds with the same triangles keeps its
    // bytes; a changed one is rebuilt from its triangles; one the scene no
    // longer holds at a level it holds is taken out.
    void GobgMeshes() {
        auto& table = model_->meshes.GOBG;
        struct Item {
            std::string name, joint;
            const MeshItem* mesh;
        };
        std::vector<Item> items;
        for (const MeshItem& m : found_.meshes) {
            if (m.kind != "GOBG" || m.joint < 0) continue;
            const SceneNode& node = scene_.nodes[static_cast<size_t>(m.node)];
            std::string name = ExtraText(node.extras, "sGOBGName");
            // The name in the extras holds only while the node still bears it, with or without an
            // editor's copy suffix. A node renamed by hand goes by its new name.
            if (name.empty() || (node.name != name && WithoutCopySuffix(node.name) != name)) name = m.name;
            const std::optional<std::string> cp = Utf8ToCp1252(name);
            if (!cp) {
                problems_.push_back("mesh node \"" + node.name + "\": its name has a character Windows-1252 lacks");
                continue;
            }
            items.push_back({*cp, found_.joints[static_cast<size_t>(m.joint)].name, &m});
        }
        std::vector<bool> eligible, used(table.size(), false);
        // Only base records at a level the scene holds may be matched or taken out; the others are
        // left as they are.
        for (const GOBGRecord& r : table) eligible.push_back(found_.levels.count(r.nLoD) > 0);
        if (items.empty() && std::find(eligible.begin(), eligible.end(), true) == eligible.end()) return;
        // table.size() stands for no match, which is why new records wait in `made` and the table
        // keeps its size until the matching is used up.
        std::vector<size_t> match(items.size(), table.size());
        // The first pass wants the same joint as well, and only the second lets it differ.
        // Otherwise, of two meshes with one name, the first could take the record that fits the
        // second exactly.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < items.size(); ++k)
                for (size_t i = 0; i < table.size() && match[k] == table.size(); ++i)
                    if (eligible[i] && !used[i] && table[i].sGOBGName == items[k].name && table[i].nLoD == items[k].mesh->lod &&
                        (pass == 1 || table[i].sName == items[k].joint))
                        match[k] = i, used[i] = true;
        size_t kept = 0, rebuilt = 0, added = 0, removed = 0;
        std::vector<GOBGRecord> made;
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& item = items[k];
            const std::vector<GroupArrays> groups = Groups(*item.mesh);
            if (match[k] < table.size()) {
                GOBGRecord& r = table[match[k]];
                const bool samePlace = r.sName == item.joint;
                if (samePlace && SameTriangles(TrianglesOf(groups), BaseTriangles(r.groups))) {
                    ++kept;
                    continue;
                }
                // Only the groups, their count and, after a move, the joint's name are replaced;
                // the rest of the base's record stays.
                r.groups = MakeLevel(*model_, r.nLoD, groups).groups;
                r.nTextureGroups = static_cast<int32_t>(r.groups.size());
                if (!samePlace) r.sName = item.joint, r.nNameLength = static_cast<int32_t>(item.joint.size()), r.nameBytes = {};
                ++rebuilt;
                continue;
            }
            const Value* x = scene_.nodes[static_cast<size_t>(item.mesh->node)].extras;
            GOBGRecord r;
            r.sNRML = "NRML";
            r.sGOBG = "GOBG";
            r.nGOBGLength = SwapLong(1000);
            r.sGOBGName = item.name;
            r.nGOBGNameLength = static_cast<int32_t>(item.name.size());
            r.sName = item.joint;
            r.nNameLength = static_cast<int32_t>(item.joint.size());
            r.sLevelId = Utf8ToCp1252(ExtraText(x, "sLevelId")).value_or("NRML");
            r.sLevelType = Utf8ToCp1252(ExtraText(x, "sLevelType")).value_or("BMSH");
            // These two are four-letter tags; text of another length in the extras is replaced by
            // the usual tag.
            if (r.sLevelId.size() != 4) r.sLevelId = "NRML";
            if (r.sLevelType.size() != 4) r.sLevelType = "BMSH";
            r.nLevelValue = ExtraAs<int32_t>(x, "nLevelValue").value_or(SwapLong(1400));
            r.nLoD = item.mesh->lod;
            r.groups = MakeLevel(*model_, r.nLoD, groups).groups;
            r.nTextureGroups = static_cast<int32_t>(r.groups.size());
            r.offset = nextOffset_--;
            made.push_back(std::move(r));
        }
        // Backwards, so that removing a record does not shift those still to be tested and the
        // flags keep matching their indices.
        for (size_t i = table.size(); i-- > 0;)
            if (eligible[i] && !used[i]) {
                RemoveRecord(*model_, ChunkKind::GOBG, i);
                ++removed;
            }
        // Added after the removal, since the flags cover only the records the table had before.
        for (GOBGRecord& r : made) {
            table.push_back(std::move(r));
            ListRecord(*model_, ChunkKind::GOBG, table.size() - 1, ChunkKind::HVMD);
            ++added;
        }
        log_.push_back("import: GOBG meshes from the scene: " + std::to_string(items.size()) + " (" + std::to_string(kept) +
                       " as the base holds them, " + std::to_string(rebuilt) + " rebuilt from their triangles, " +
                       std::to_string(added) + " new, " + std::to_string(removed) + " taken out)");
    }

    // ---- VARY meshes (progressive meshes at level 0), matched with the
    // base's by name and joint. One of the same triangles keeps its bytes;
    // one changed, new or made without a base is made from its triangles at
    // its full detail, without collapses (the scene holds none).
    VARYRecord MakeVary(const std::string& name, const std::string& joint, const std::vector<GroupArrays>& groups) {
        // Splits each group into vertices, wedges and faces: a vertex is a position, a wedge a
        // vertex with its normal and texture coordinates, and a face names three wedges.
        VARYRecord v;
        v.sVARY = "VARY";
        v.sName = name;
        v.nNameLength = static_cast<int32_t>(name.size());
        v.sParent = joint;
        v.nParentLength = static_cast<int32_t>(joint.size());
        v.offset = nextOffset_--;
        // Corners at exactly the same position share a vertex, across groups as well; they keep
        // wedges of their own, so differing normals survive.
        std::map<std::array<float, 3>, int32_t> vertexOf;
        for (const GroupArrays& g : groups) {
            // A group's indices count from its own first vertex, so they are moved on by the
            // wedges before it: after a group of 24, index 3 of the next is wedge 27.
            const int32_t first = static_cast<int32_t>(v.Wedges.size());
            for (size_t i = 0; i < g.positions.size(); ++i) {
                const auto [it, fresh] = vertexOf.try_emplace(g.positions[i], static_cast<int32_t>(v.Vertices.size()));
                if (fresh) v.Vertices.push_back(g.positions[i]);
                VaryWedge w;
                w.nVertex = it->second;
                // A mesh without normals gets the direction +Y here.
                w.Normal = i < g.normals.size() ? g.normals[i] : Vec3{0, 1, 0};
                w.UV = i < g.uvs.size() ? g.uvs[i] : Vec2{0, 0};
                w.nUnused = -1;
                v.Wedges.push_back(w);
            }
            for (size_t k = 0; k + 2 < g.indices.size(); k += 3) {
                VaryFace f;
                f.nMaterial = g.material;
                f.nWedge1 = first + static_cast<int32_t>(g.indices[k]);
                f.nWedge2 = first + static_cast<int32_t>(g.indices[k + 1]);
                f.nWedge3 = first + static_cast<int32_t>(g.indices[k + 2]);
                v.Faces.push_back(f);
            }
        }
        v.nNumVertices = static_cast<int32_t>(v.Vertices.size());
        v.nNumWedges = static_cast<int32_t>(v.Wedges.size());
        v.nNumFaces = static_cast<int32_t>(v.Faces.size());
        return v;
    }

    // The base's VARY meshes' triangles, by record.
    std::map<size_t, std::vector<MatchTriangle>> VaryTriangles() const {
        // Takes the triangles as MeshesAtLevel gives them at level 0, with no joints passed in, so
        // the vertices stay in the record's own space like those of Groups().
        std::map<size_t, std::vector<MatchTriangle>> out;
        for (const MeshGeometry& m : MeshesAtLevel(*model_, 0, {})) {
            if (m.kind != "VARY") continue;
            std::vector<GroupArrays> groups;
            for (const MeshPrimitive& p : m.primitives) {
                GroupArrays a;
                a.material = p.material;
                a.positions = p.positions;
                a.normals = p.normals;
                a.uvs = p.uvs;
                a.indices = p.indices;
                groups.push_back(std::move(a));
            }
            out[m.record] = TrianglesOf(groups);
        }
        return out;
    }

    // The same steps as for the GOBG meshes, but with one level and one pass: a mesh moved to
    // another joint does not match its old record, so it is made new and the old one taken out.
    void VaryMeshes() {
        auto& table = model_->meshes.VARY;
        const bool inScene = found_.levels.count(0) > 0;
        std::vector<const MeshItem*> items;
        for (const MeshItem& m : found_.meshes)
            if (m.kind == "VARY" && m.joint >= 0) items.push_back(&m);
        if (items.empty() && (table.empty() || !inScene)) return;
        // When the scene does not hold level 0, all records start as used: none is matched and
        // none removed.
        std::vector<bool> used(table.size(), !inScene);
        // Built before the loop replaces any record, so each mesh is compared with the base's
        // triangles.
        std::map<size_t, std::vector<MatchTriangle>> base = table.empty() ? decltype(base)() : VaryTriangles();
        size_t kept = 0, rebuilt = 0, added = 0, removed = 0;
        std::vector<VARYRecord> made;
        for (const MeshItem* m : items) {
            const SceneNode& node = scene_.nodes[static_cast<size_t>(m->node)];
            std::string own = ExtraText(node.extras, "sName");
            if (own.empty() || (node.name != own && WithoutCopySuffix(node.name) != own)) own = m->name;
            const std::optional<std::string> name = Utf8ToCp1252(own);
            if (!name) {
                problems_.push_back("mesh node \"" + node.name + "\": its name has a character Windows-1252 lacks");
                continue;
            }
            const std::string& joint = found_.joints[static_cast<size_t>(m->joint)].name;
            const std::vector<GroupArrays> groups = Groups(*m);
            size_t at = table.size();
            for (size_t i = 0; i < table.size() && at == table.size(); ++i)
                if (!used[i] && table[i].sName == *name && table[i].sParent == joint) at = i;
            if (at < table.size()) {
                used[at] = true;
                if (SameTriangles(TrianglesOf(groups), base[at])) {
                    ++kept;
                } else {
                    VARYRecord v = MakeVary(*name, joint, groups);
                    // The rebuilt record takes the place and the offset of the one it replaces.
                    v.offset = table[at].offset;
                    table[at] = std::move(v);
                    ++rebuilt;
                }
                continue;
            }
            made.push_back(MakeVary(*name, joint, groups));
        }
        // From the end, so that a removal does not shift the indices still to be visited.
        for (size_t i = table.size(); i-- > 0;)
            if (!used[i]) {
                RemoveRecord(*model_, ChunkKind::VARY, i);
                ++removed;
            }
        for (VARYRecord& v : made) {
            table.push_back(std::move(v));
            ListRecord(*model_, ChunkKind::VARY, table.size() - 1, ChunkKind::HVMD);
            ++added;
        }
        log_.push_back("import: VARY meshes from the scene: " + std::to_string(items.size()) + " (" + std::to_string(kept) +
                       " as the base holds them, " + std::to_string(rebuilt) +
                       " made anew from their triangles without collapses, " + std::to_string(added) + " new, " +
                       std::to_string(removed) + " taken out)");
    }

    // ---- Markers
    // A marker of the base moved in the scene takes its new place; without
    // a base, the export's markers are made from their extras (and their key
    // frames from the bytes there).
    void Markers() {
        // A marker is known by the name in its node's extras, not by the node's own name, so a
        // node without that extra is passed over.
        auto& markers = model_->structure.MRKR;
        size_t moved = 0, made = 0;
        for (const auto& [n, joint] : found_.markers) {
            const SceneNode& node = scene_.nodes[static_cast<size_t>(n)];
            const std::optional<std::string> name = Utf8ToCp1252(ExtraText(node.extras, "sName"));
            if (!name || name->empty()) continue;
            MarkerRecord* m = nullptr;
            for (MarkerRecord& r : markers)
                if (!m && r.sName == *name) m = &r;
            if (!m) {
                // With a base, a marker it lacks is not added; a base marker whose node is gone
                // from the scene stays.
                if (base_) continue;
                MarkerRecord r;
                r.sHeaderId = "FORM";
                r.sType = "MRKR";
                r.sId2 = "NRML";
                r.sType2 = "HEAD";
                r.sName = *name;
                // Marker names are counted with one more than their letters, for the parent's name
                // as well.
                r.nNameLength = static_cast<int32_t>(name->size() + 1);
                const std::optional<std::string> parent = Utf8ToCp1252(ExtraText(node.extras, "sParent"));
                // The extras' parent goes first; the joint the node stands under is used where
                // they name none.
                r.sParent = parent && !parent->empty() ? *parent
                            : joint >= 0             ? found_.joints[static_cast<size_t>(joint)].name
                                                     : std::string();
                r.nParentLength = static_cast<int32_t>(r.sParent.size() + 1);
                r.nUnknown1 = static_cast<int32_t>(ExtraNumber(node.extras, "nUnknown1").value_or(0));
                r.offset = nextOffset_--;
                // The seven numbers are the block's first value, then three for the position and
                // three for the rotation. An entry that is no number counts as 0.
                if (const Value* block = Extra(node.extras, "Block"); block && block->IsArray() && block->ArrayLen() == 7) {
                    double v[7];
                    for (int i = 0; i < 7; ++i) v[i] = block->Get(i).IsNumber() ? block->Get(i).GetNumberAsDouble() : 0;
                    SetMarkerBlock(r, v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]});
                }
                KeyFramesFromExtras(node.extras, r);
                markers.push_back(std::move(r));
                // Taken after the record is in the vector, because adding it may move the others.
                // It is used only within this turn of the loop.
                m = &markers.back();
                ++made;
            }
            // Its place: the node's, unless the node stands where the block puts it.
            const MarkerPlace place = MarkerPlaceOf(*m);
            // The block's place is turned into a matrix and compared with the node's. Markers just
            // made from extras go through this too, so one moved since the export ends where its
            // node stands and counts as both made and moved.
            SceneNode was;
            was.translation = place.position;
            was.rotation = QuaternionXYZ(place.rotation);
            const Matrix4d a = LocalMatrix(was), b = LocalMatrix(node);
            bool same = true;
            for (size_t k = 0; k < 16 && same; ++k) same = Near(a[k], b[k]);
            if (same) continue;
            // The block's first value is carried over; only position and rotation come from the
            // node.
            SetMarkerBlock(*m, place.first, node.translation, AnglesXYZ(node.rotation));
            ++moved;
        }
        if (!found_.markers.empty())
            log_.push_back("import: markers from the scene: " + std::to_string(found_.markers.size()) + " (" +
                           std::to_string(moved) + " moved, " + std::to_string(made) + " made from their extras)");
    }

    // ---- Dock paths, engine shapes and burns, bounding volumes; the glow,
    // collision and bounded meshes.
    void Structure() {
        // Gathers the details and the three kinds of meshes in one list, with joint names in place
        // of indices, and hands it to StructureFromScene, which does the work. Only the meshes
        // have a level and a matrix to pass on.
        std::vector<StructureNode> nodes;
        auto jointName = [&](int joint) {
            return joint >= 0 ? found_.joints[static_cast<size_t>(joint)].name : std::string();
        };
        for (const auto& [n, joint] : found_.details) {
            StructureNode s;
            s.node = n;
            s.kind = ExtraText(scene_.nodes[static_cast<size_t>(n)].extras, "hod");
            s.joint = jointName(joint);
            nodes.push_back(std::move(s));
        }
        for (const MeshItem& m : found_.meshes) {
            if (m.kind != "GLOW" && m.kind != "COLD" && m.kind != "BSRM") continue;
            StructureNode s;
            s.node = m.node;
            s.kind = m.kind;
            s.joint = jointName(m.joint);
            s.lod = m.lod;
            s.toJoint = m.toJoint;
            nodes.push_back(std::move(s));
        }
        // The levels held and whether there is a base go along, as they do for the meshes above:
        // without them a record missing from the scene could not be told from one the scene never
        // held.
        StructureFromScene(scene_, nodes, found_.levels, base_ != nullptr, *model_, log_, problems_);
    }

    // A marker's key frames from the export's extras: each chunk's header and
    // its bytes (base64).
    void KeyFramesFromExtras(const Value* extras, MarkerRecord& m) {
        const Value* frames = Extra(extras, "keyFrames");
        const Value* has = Extra(extras, "hasKeyFrames");
        m.hasKeyFrames = has && has->IsBool() && has->Get<bool>();
        if (!frames || !frames->IsArray()) return;
        for (size_t i = 0; i < frames->ArrayLen(); ++i) {
            const Value& f = frames->Get(static_cast<int>(i));
            std::optional<std::vector<uint8_t>> bytes = gltf::FromBase64(ExtraText(&f, "bytes"));
            const std::string id = ExtraText(&f, "sId");
            // A chunk whose bytes do not decode, or whose id is not four letters long, is skipped;
            // the marker keeps the others.
            if (!bytes || id.size() != 4) continue;
            auto held = std::make_shared<const Bytes>(bytes->begin(), bytes->end());
            // The chunk only views the bytes. The model owns them through madeBytes, so they last
            // after this function returns.
            model_->madeBytes.push_back(held);
            RawChunk c;
            c.sId = id;
            c.sType = ExtraText(&f, "sType");
            // The extras hold the length as a plain number; the record's field holds it with its
            // bytes swapped.
            c.nLength = SwapLong(static_cast<int32_t>(ExtraNumber(&f, "nLength").value_or(0)));
            c.offset = -1;
            c.bytes = std::span<const uint8_t>(held->data(), held->size());
            m.keyFrames.push_back(std::move(c));
        }
    }

    // A navigation light's values from the export's extras of its node.
    static void NavLightFromExtras(const Value* extras, NavLight& n) {
        // Overwrites only the fields the extras have; the caller has already set defaults for the
        // rest. Extras of another kind change nothing.
        if (ExtraText(extras, "hod") != "NAVL") return;
        if (const auto coords = CoordOf(Extra(extras, "Coords"))) n.Coords = *coords;
        const std::optional<std::string> type = Utf8ToCp1252(ExtraText(extras, "sType"));
        if (type && !type->empty()) n.sType = *type, n.nTypeLength = static_cast<int32_t>(type->size());
        if (const Value* c = Extra(extras, "Colour"); c && c->IsArray() && c->ArrayLen() == 4)
            for (int i = 0; i < 4; ++i)
                if (c->Get(i).IsNumber())
                    n.Colour[static_cast<size_t>(i)] = n.ColourInFile[static_cast<size_t>(i)] =
                        static_cast<float>(c->Get(i).GetNumberAsDouble());
        // The byte form is derived from the float one, clamped to 0 to 1 first: 0.5 gives 127.5,
        // which rounds to 128, and 1.7 gives 255.
        for (size_t i = 0; i < 4; ++i) n.ColourBytes[i] = static_cast<uint8_t>(std::lround(std::clamp(n.Colour[i], 0.0f, 1.0f) * 255));
        if (const auto v = ExtraNumber(extras, "fUnknown3")) n.fUnknown3 = static_cast<float>(*v);
        if (const auto v = ExtraNumber(extras, "nUnknown4")) n.nUnknown4 = static_cast<int16_t>(*v);
        if (const auto v = ExtraNumber(extras, "nUnknown2")) n.nUnknown2 = static_cast<int32_t>(*v);
    }

    // ---- Navigation lights
    void Lights() {
        // A navigation light belongs to the joint it is named after, so lights are matched by the
        // joint's name. A known light changes only in colour, and a base light missing from the
        // scene stays.
        auto& navl = model_->structure.NAVL;
        size_t changed = 0, added = 0;
        for (const LightItem& l : found_.lights) {
            // A node may name a light the scene does not have; it is passed over.
            if (l.light < 0 || static_cast<size_t>(l.light) >= scene_.lights.size()) continue;
            const SceneLight& sl = scene_.lights[static_cast<size_t>(l.light)];
            const std::string& joint = found_.joints[static_cast<size_t>(l.joint)].name;
            NavLight* light = nullptr;
            for (NavlRecord& r : navl)
                for (NavLight& n : r.lights)
                    if (!light && n.sName == joint) light = &n;
            if (!light) {
                // A model without any navigation light record gets one to put the new light in;
                // otherwise new lights join the first record.
                if (navl.empty()) {
                    NavlRecord r;
                    r.sNRML = "NRML";
                    r.sNAVL = "NAVL";
                    r.nUnknown1 = SwapLong(3);
                    r.offset = nextOffset_--;
                    navl.push_back(std::move(r));
                    ListRecord(*model_, ChunkKind::NAVL, 0, ChunkKind::DTRM);
                }
                NavLight n;
                n.sName = joint;
                n.nNameLength = static_cast<int32_t>(joint.size());
                n.Coords = {11, 1, 0.5f};
                n.sType = "default";
                n.nTypeLength = 7;
                n.Colour = {1, 1, 1, 1};
                n.ColourInFile = {1, 1, 1, 1};
                n.nUnknown4 = 1;
                const int jointNode = found_.joints[static_cast<size_t>(l.joint)].node;
                // The export keeps a light's values in the extras of its joint's node, under
                // "navLight", not on the light itself.
                NavLightFromExtras(Extra(scene_.nodes[static_cast<size_t>(jointNode)].extras, "navLight"), n);
                navl.front().lights.push_back(std::move(n));
                // Taken after the light is in the vector, which may have moved its elements to
                // make room.
                light = &navl.front().lights.back();
                ++added;
            }
            // Compares red, green and blue only, as a glTF light has no alpha; the light's fourth
            // value is left alone.
            bool same = true;
            for (size_t c = 0; c < 3; ++c) same = same && Near(light->Colour[c], sl.colour[c]);
            if (same) continue;
            for (size_t c = 0; c < 3; ++c) {
                // All three forms of the colour are set together so that they agree: 0.2 is stored
                // as 0.2 twice and as the byte 51.
                light->Colour[c] = light->ColourInFile[c] = static_cast<float>(std::clamp(sl.colour[c], 0.0, 1.0));
                light->ColourBytes[c] = static_cast<uint8_t>(std::lround(light->Colour[c] * 255));
            }
            ++changed;
        }
        // The counts are set for all records, whether or not a light was added to them.
        for (NavlRecord& r : navl) r.nNumNAVL = static_cast<int32_t>(r.lights.size());
        if (!found_.lights.empty())
            log_.push_back("import: navigation lights from the scene's lights: " + std::to_string(found_.lights.size()) +
                           " (" + std::to_string(changed) + " of another colour, " + std::to_string(added) + " new)");
    }

    const ImportRequest& request_;
    Scene scene_;
    Found found_;
    std::shared_ptr<const HodModel> base_;
    std::shared_ptr<HodModel> model_;
    std::vector<std::string> problems_, log_;
    // Filled by Materials() and, for materials first met on a mesh, by MaterialOf().
    std::map<int, int> materialOf_;  // glTF material -> HOD material
    // Diffuse textures UpdateDiffuse() has already dealt with, by index.
    std::set<int> changedTextures_;
    int64_t nextOffset_ = -2;  // records made here stand at offsets no file has
};

}  // namespace

// The exception's own text is the first problem; the whole list is kept beside it. The base class
// is set up before problems_, so front() is read before the list is moved.
ImportError::ImportError(std::vector<std::string> problems)
    : std::runtime_error(problems.empty() ? std::string("the scene cannot be imported") : problems.front()),
      problems_(std::move(problems)) {}

ImportResult ImportGltf(const ImportRequest& request) { return Importer(request).Run(); }

// Only the last extension is replaced: "ship.glb" gives "ship.hod", and "ship.v2.glb" gives
// "ship.v2.hod".
std::filesystem::path ImportTarget(const std::filesystem::path& gltfPath, const std::filesystem::path& outputDir) {
    return outputDir / (gltfPath.stem().string() + ".hod");
}

// The import runs to its end before the folder is made or anything is written, so a scene with
// problems leaves no file behind.
SavedHod ImportGltfToHod(const ImportRequest& request, const std::filesystem::path& outputDir, ImportResult* result) {
    ImportResult r = ImportGltf(request);
    const std::filesystem::path target = ImportTarget(request.gltfPath, outputDir);
    std::error_code ec;
    std::filesystem::create_directories(outputDir, ec);
    // Compares the files themselves, not their paths, so a base named by another route is
    // recognised too. The case is easy to meet: base "ships/a.hod", scene "a.glb" and output
    // folder "ships".
    for (const std::filesystem::path& input : {request.gltfPath, request.basePath})
        if (!input.empty() && std::filesystem::exists(target, ec) && std::filesystem::equivalent(target, input, ec))
            throw ImportError({PathText(target) + ": the import does not write over the file it reads"});
    SavedHod saved = SaveHOD(*r.model, target);
    // Moved only after saving, which still needs the model.
    if (result) *result = std::move(r);
    return saved;
}

}  // namespace tessary
