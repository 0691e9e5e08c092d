/*
 * Builds the commands that add or remove lights, dock paths and dock points for a tree node, and
 * the edits that rename a texture, a mesh or a joint. RecordCommands goes by the node's kind and
 * has Command run each builder at once, so a command carries either its edit or the text of its
 * refusal. The builders change copies of records and pass them to the edit operations, leaving the
 * model const. The rename functions instead let an EditError reach the caller, and return an empty
 * edit when the name is unchanged.
 */
#include "views/RecordEdits.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <set>

#include "base/Text.h"
#include "readers/TextureNames.h"

namespace tessary {

namespace {

std::string Quoted(std::string_view name) { return "\"" + Cp1252ToUtf8(name) + "\""; }

// Runs `make` before returning, which is why callers may capture locals by reference. An EditError
// becomes `refusal` and leaves the edit empty, while other exceptions pass through. `shows` is
// kept only beside an edit that changes something.
RecordCommand Command(std::string text, const std::function<ModelEdit()>& make, std::string shows = {}) {
    RecordCommand c;
    c.text = std::move(text);
    try {
        c.edit = make();
    } catch (const EditError& e) {
        c.refusal = e.what();
    }
    if (!c.edit.Empty()) c.shows = std::move(shows);
    return c;
}

int32_t FloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A navigation light named `name`: a copy of the model's first light (its
// size, colour and flags), or one of plain values when it has none.
NavLight NewLight(const HodModel& m, const std::string& name) {
    NavLight l;
    const NavLight* first = nullptr;
    // Goes through all the lists, since the first one may hold no light.
    for (const NavlRecord& n : m.structure.NAVL)
        if (!first && !n.lights.empty()) first = &n.lights.front();
    if (first) {
        l = *first;
    } else {
        l.sType = "default";
        l.Coords = {1, 0, 1};  // size, phase, frequency
        l.Colour = l.ColourInFile = {1, 1, 1, 1};
        l.nUnknown4 = 1;
    }
    l.sName = name;
    // In a copied light these still belong to the old name, so they are cleared together with the
    // change of sName.
    l.nameBytes = {};
    l.nNameLength = 0;
    return l;
}

// The first name "pathN" no dock path of the model has.
std::string FreePathName(const HodModel& m) {
    std::set<std::string> taken;
    size_t count = 0;
    for (const DockRecord& d : m.structure.DOCK)
        for (const DockPath& p : d.paths) taken.insert(p.sName), ++count;
    // Counting starts one past the number of paths: with two paths "path3" is tried first, then
    // "path4" if that is taken. `count` paths can take at most `count` names, so the loop ends
    // within count + 1 tries.
    for (size_t n = count + 1;; ++n)
        if (!taken.count("path" + std::to_string(n))) return "path" + std::to_string(n);
}

// A point of plain values: at the origin, the tolerance 5 and speed 0 as the
// samples' first points have them.
PathPoint NewPoint() {
    PathPoint p;
    // Slots 1 and 3 are floats kept as bit patterns, hence FloatBits; the others are plain whole
    // numbers.
    p.values = {1, FloatBits(5), 0, FloatBits(0), 1, 1, 0, 0, 0, 0};
    return p;
}

// A dock path attached to `joint`: a copy of `like` (or of the model's first
// path, or one of plain values), under a name of its own.
DockPath NewPath(const HodModel& m, const DockPath* like, const std::string& joint) {
    // A `like` that was passed in wins over the search, which otherwise stops at the first path
    // found.
    for (const DockRecord& d : m.structure.DOCK)
        if (!like && !d.paths.empty()) like = &d.paths.front();
    DockPath p;
    if (like) {
        p = *like;
    } else {
        p.nUnknown1 = 6, p.nUnknown2 = 9, p.nUnknown3 = 1;
        p.points = {NewPoint()};
    }
    p.sName = FreePathName(m);
    p.nameBytes = {};
    p.nNameLength = 0;
    // The attach bytes are dropped only when the joint changes; a copy on the same joint keeps
    // those of the path it came from.
    if (p.sAttach != joint) p.sAttach = joint, p.attachBytes = {}, p.nAttachLength = 0;
    return p;
}

// A light belongs to the joint whose name it bears, so the joint's name becomes the light's. It
// goes into the first list, even when the light it was copied from stands in a later one.
ModelEdit AddLightTo(const HodModel& m, const std::string& joint) {
    if (m.structure.NAVL.empty())
        throw EditError("The model has no list of navigation lights (NAVL chunk) to add one to.");
    ModelEdit edit = AddNavLight(m, 0, NewLight(m, joint));
    edit.name = "Add navigation light " + Quoted(joint);
    return edit;
}

RecordCommand AddPathCommand(const HodModel& m, const DockPath* like, const std::string& joint) {
    // Made ahead of the lambda because its new name is also needed for the text of what to show.
    const DockPath path = NewPath(m, like, joint);
    return Command(
        "Add dock path",
        [&] {
            if (m.structure.DOCK.empty())
                throw EditError("The model has no list of dock paths (DOCK chunk) to add one to.");
            return AddDockPath(m, 0, path);
        },
        path.sName + " (dock path)");
}

// Puts a copy of a point right behind it. `after` counts from 0, and a negative or too large one
// means the last point. With three points, 0 gives "Add point 2" and -1 gives "Add point 4".
// `dock` and `path` are used unchecked, so the caller tests them first, as RecordCommands does.
ModelEdit AddPoint(const HodModel& m, size_t dock, size_t path, int after) {
    DockPath v = m.structure.DOCK[dock].paths[path];
    if (v.points.size() >= 100000) throw EditError("Dock path " + Quoted(v.sName) + " holds as many points as a chunk can.");
    const size_t at = after >= 0 && size_t(after) < v.points.size() ? size_t(after) : v.points.size() - (v.points.empty() ? 0 : 1);
    // Copied by value, since the insertion may move the vector's storage. A path without points
    // gets a plain one at index 0.
    const PathPoint copy = v.points.empty() ? NewPoint() : v.points[at];
    const size_t place = v.points.empty() ? 0 : at + 1;
    v.points.insert(v.points.begin() + static_cast<std::ptrdiff_t>(place), copy);
    ModelEdit edit = SetDockPath(m, dock, path, v);
    edit.name = "Add point " + std::to_string(place + 1) + " to dock path " + Quoted(v.sName);
    return edit;
}

ModelEdit RemovePoint(const HodModel& m, size_t dock, size_t path, size_t point) {
    DockPath v = m.structure.DOCK[dock].paths[path];
    // Comes before the test for a single point, so a path without points is refused here and the
    // erase below has a point to remove.
    if (point >= v.points.size()) throw EditError("Dock path " + Quoted(v.sName) + " has no point " + std::to_string(point + 1) + ".");
    if (v.points.size() == 1)
        throw EditError("Point 1 is the only point of dock path " + Quoted(v.sName) +
                        "; a path keeps at least one (remove the path instead).");
    v.points.erase(v.points.begin() + static_cast<std::ptrdiff_t>(point));
    ModelEdit edit = SetDockPath(m, dock, path, v);
    edit.name = "Remove point " + std::to_string(point + 1) + " of dock path " + Quoted(v.sName);
    return edit;
}

}  // namespace

std::vector<RecordCommand> RecordCommands(const HodModel& model, const HierarchyNode& node, int point) {
    const StructureTables& s = model.structure;
    std::vector<RecordCommand> commands;
    switch (node.kind) {
        case TreeNodeKind::Joint: {
            if (node.index >= s.DTRM.HIER.size()) break;
            const std::string& joint = s.DTRM.HIER[node.index].sName;
            // A light is matched to the joint by name. `lit` limits the removal to the first match
            // and decides whether adding is offered instead.
            bool lit = false;
            for (size_t n = 0; n < s.NAVL.size(); ++n)
                for (size_t l = 0; l < s.NAVL[n].lights.size(); ++l)
                    if (!lit && s.NAVL[n].lights[l].sName == joint) {
                        lit = true;
                        commands.push_back(Command("Remove navigation light", [&] { return RemoveNavLight(model, n, l); }));
                    }
            if (!lit) commands.push_back(Command("Add navigation light", [&] { return AddLightTo(model, joint); }));
            commands.push_back(AddPathCommand(model, nullptr, joint));
            break;
        }
        case TreeNodeKind::NavLight:
            if (node.index < s.NAVL.size() && node.item < s.NAVL[node.index].lights.size())
                commands.push_back(
                    Command("Remove navigation light", [&] { return RemoveNavLight(model, node.index, node.item); }));
            break;
        case TreeNodeKind::DockPath: {
            if (node.index >= s.DOCK.size() || node.item >= s.DOCK[node.index].paths.size()) break;
            const DockPath& path = s.DOCK[node.index].paths[node.item];
            commands.push_back(Command("Add dock point", [&] { return AddPoint(model, node.index, node.item, point); }));
            // With no point chosen there is nothing to remove, though adding still works at the
            // path's end. The test also keeps a negative number out of the cast to size_t.
            if (point >= 0)
                commands.push_back(
                    Command("Remove dock point", [&] { return RemovePoint(model, node.index, node.item, size_t(point)); }));
            // The selected path is the pattern here, and the new one stays on the same joint.
            commands.push_back(AddPathCommand(model, &path, path.sAttach));
            commands.push_back(Command("Remove dock path", [&] { return RemoveDockPath(model, node.index, node.item); }));
            break;
        }
        default: break;
    }
    return commands;
}

// Takes a key with one number that runs to its end: "point:3" and "speed:3" give 3, while "name"
// and "group:0:4" give -1, which AddPoint and RecordCommands treat as no point.
int DockPointOfRow(const std::string& key) {
    const size_t colon = key.find(':');
    if (colon == std::string::npos) return -1;
    int point = -1;
    const auto [end, error] = std::from_chars(key.data() + colon + 1, key.data() + key.size(), point);
    return error == std::errc() && end == key.data() + key.size() ? point : -1;
}

ModelEdit RenameTexture(const HodModel& model, size_t texture, std::string_view name) {
    const auto& table = model.textures.LMIP;
    if (texture >= table.size()) throw EditError("The model has no texture " + std::to_string(texture + 1) + ".");
    const LMIPRecord& old = table[texture];
    if (name == old.sName) return {};
    const bool dxt = old.sType.rfind("DXT", 0) == 0;
    const TextureNameParts parts =
        WorkOutTextureName(name, dxt ? SequenceForm::DXT : SequenceForm::TGA, static_cast<int>(texture) + 1);
    // Both the stored and the shown name must be unique. MaterialEdit finds a texture by its shown
    // name and takes the first match, so a double would hide the later one. The texture itself is
    // skipped, as its new name may still lead to the same shown name.
    for (size_t t = 0; t < table.size(); ++t) {
        if (t == texture) continue;
        if (table[t].sName == name)
            throw EditError("Another texture is named " + Quoted(name) + "; a texture's name must be its own.");
        if (table[t].sDDSLongName == parts.sDDSLongName)
            throw EditError("Another texture is shown as " + Quoted(parts.sDDSLongName) +
                            ", the name this one would be shown by; the materials pick a texture by it.");
    }
    ModelEdit edit = SetTextureName(model, texture, name);
    // The names the texture is shown by, as a load works them out of its name.
    for (RecordChange& c : edit.changes)
        if (auto* t = std::get_if<LMIPRecord>(&c.record); t && c.target == EditTarget::Texture) {
            // SetTextureName is given only the stored name, so the names derived from it are
            // written into the record inside the edit, not into the model.
            t->sBaseName = parts.sBaseName;
            t->sDDSLongName = parts.sDDSLongName;
            t->nSequence = parts.nSequence;
        }
    return edit;
}

ModelEdit RenameMesh(const HodModel& model, size_t mesh, std::string_view name) {
    const auto& table = model.meshes.MULT;
    if (mesh >= table.size()) throw EditError("The model has no mesh " + std::to_string(mesh + 1) + ".");
    MULTRecord v = table[mesh];
    if (name == v.sMULTName) return {};
    if (name.empty()) throw EditError("A mesh's name cannot be empty.");
    // Names are compared only among meshes of the same joint, so "hull" may stand once on each of
    // two joints.
    for (size_t m = 0; m < table.size(); ++m)
        if (m != mesh && table[m].sName == v.sName && table[m].sMULTName == name)
            throw EditError("Another mesh on the joint " + Quoted(v.sName) + " is named " + Quoted(name) +
                            "; a mesh's name must be its own on its joint.");
    v.sMULTName = std::string(name);
    return SetMesh(model, mesh, v);
}

ModelEdit RenameJoint(const HodModel& model, size_t joint, std::string_view name) {
    const auto& joints = model.structure.DTRM.HIER;
    if (joint >= joints.size()) throw EditError("The model has no joint " + std::to_string(joint + 1) + ".");
    // The same copy and SetJoint call as for a "name" row typed in the joint's details.
    HierJoint v = joints[joint];
    if (name == v.sName) return {};
    v.sName = std::string(name);
    return SetJoint(model, joint, v);
}

}  // namespace tessary
