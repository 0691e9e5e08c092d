#include "edit/ModelEdit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "base/HodError.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "model/ChunkOrder.h"
#include "model/Hierarchy.h"
#include "model/TextureEncode.h"
#include "readers/ReadNAVL.h"
#include "writer/Edits.h"

namespace tessary {

namespace {

// ---- Where each target's record stands -------------------------------------

template <typename T>
T* At(std::vector<T>& table, size_t i) {
    return i < table.size() ? &table[i] : nullptr;
}

// The model's record of a change, of the change's own type; none when the
// model holds no such record.
template <typename T>
T* Slot(HodModel& m, const RecordChange& c) {
    StructureTables& s = m.structure;
    if constexpr (std::is_same_v<T, HierJoint>) {
        if (c.target == EditTarget::Joint) return At(s.DTRM.HIER, c.index);
    } else if constexpr (std::is_same_v<T, NavLight>) {
        if (c.target == EditTarget::NavLight && c.index < s.NAVL.size()) return At(s.NAVL[c.index].lights, c.item);
    } else if constexpr (std::is_same_v<T, DockPath>) {
        if (c.target == EditTarget::DockPath && c.index < s.DOCK.size()) return At(s.DOCK[c.index].paths, c.item);
    } else if constexpr (std::is_same_v<T, MarkerRecord>) {
        if (c.target == EditTarget::Marker) return At(s.MRKR, c.index);
    } else if constexpr (std::is_same_v<T, DetailEntry>) {
        if (c.target == EditTarget::EngineShape) return At(s.DTRM.ETSH, c.index);
    } else if constexpr (std::is_same_v<T, BurnEntry>) {
        if (c.target == EditTarget::EngineBurn) return At(s.DTRM.BURN, c.index);
    } else if constexpr (std::is_same_v<T, BndvEntry>) {
        if (c.target == EditTarget::BoundingPoints) return At(s.DTRM.BNDV, c.index);
    } else if constexpr (std::is_same_v<T, STATRecord>) {
        if (c.target == EditTarget::Material) return At(m.materials.materials, c.index);
    } else if constexpr (std::is_same_v<T, LMIPRecord>) {
        if (c.target == EditTarget::Texture) return At(m.textures.LMIP, c.index);
    } else if constexpr (std::is_same_v<T, MULTRecord>) {
        if (c.target == EditTarget::Mesh) return At(m.meshes.MULT, c.index);
    } else if constexpr (std::is_same_v<T, GlowRecord>) {
        if (c.target == EditTarget::Glow) return At(s.GLOW, c.index);
    } else if constexpr (std::is_same_v<T, ColdRecord>) {
        if (c.target == EditTarget::Collision) return At(s.COLD, c.index);
    } else if constexpr (std::is_same_v<T, BsrmRecord>) {
        if (c.target == EditTarget::BattleScar) return At(s.BSRM, c.index);
    } else if constexpr (std::is_same_v<T, std::vector<HierarchyNode>>) {
        if (c.target == EditTarget::Tree) return &s.tree;
    } else if constexpr (std::is_same_v<T, std::vector<ChunkEntry>>) {
        if (c.target == EditTarget::ChunkList) return &m.chunks;
    } else if constexpr (std::is_same_v<T, NavlRecord>) {
        if (c.target == EditTarget::NavLightChunk) return At(s.NAVL, c.index);
    } else if constexpr (std::is_same_v<T, DockRecord>) {
        if (c.target == EditTarget::DockChunk) return At(s.DOCK, c.index);
    } else if constexpr (std::is_same_v<T, std::vector<MarkerRecord>>) {
        if (c.target == EditTarget::MarkerTable) return &s.MRKR;
    } else if constexpr (std::is_same_v<T, std::vector<SharedBytes>>) {
        if (c.target == EditTarget::MadeBytes) return &m.madeBytes;
    }
    return nullptr;
}

bool HasSlot(HodModel& m, const RecordChange& c) {
    return std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, OwnerState>)
                return c.target == EditTarget::Owner;
            else
                return Slot<T>(m, c) != nullptr;
        },
        c.record);
}

// Swaps the change's record with the model's (HasSlot said it is there).
void Swap(HodModel& m, RecordChange& c) {
    std::visit(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, OwnerState>) {
                std::swap(r.info, m.structure.INFO);
                std::swap(r.hasINFO, m.structure.hasINFO);
            } else {
                std::swap(r, *Slot<T>(m, c));
            }
        },
        c.record);
}

// ---- Checks of values -------------------------------------------------------

std::string Quoted(std::string_view name) { return "\"" + Cp1252ToUtf8(name) + "\""; }

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const Coord& a, const Coord& b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z); }

// What the edit changes, for its name: "Joint Root: offset, scale".
class Changed {
public:
    explicit Changed(std::string what) : what_(std::move(what)) {}
    void Add(std::string_view field) {
        if (fields_.find(std::string(field) + ",") == std::string::npos) fields_ += std::string(field) + ", ";
    }
    bool Any() const { return !fields_.empty(); }
    std::string Name() const { return what_ + ": " + fields_.substr(0, fields_.size() - 2); }

private:
    std::string what_;
    std::string fields_;
};

// 32767 as "32,767".
std::string Thousands(size_t n) {
    std::string text;
    for (size_t digits = 0; n > 0 || digits == 0; n /= 10, ++digits) {
        if (digits > 0 && digits % 3 == 0) text.insert(text.begin(), ',');
        text.insert(text.begin(), static_cast<char>('0' + n % 10));
    }
    return text;
}

void CheckText(const std::string& what, std::string_view text, bool mayBeEmpty) {
    if (text.empty() && !mayBeEmpty) throw EditError(what + " cannot be empty.");
    if (text.size() > kLongestName)
        throw EditError(what + " is " + Thousands(text.size()) +
                        " characters long; a name holds at most 32,766.");
    for (const char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7F) throw EditError(what + " holds a control character, which a name cannot hold.");
    }
}

// Takes a text when it differs, after checking it.
void TakeText(std::string& field, const std::string& next, const std::string& what, Changed& changed,
              std::string_view label, bool mayBeEmpty = true) {
    if (next == field) return;
    CheckText(what, next, mayBeEmpty);
    field = next;
    changed.Add(label);
}

void CheckNumber(const std::string& what, float v) {
    if (!std::isfinite(v)) throw EditError(what + " must be a number; " + FormatFloat(v) + " is not one.");
}

void TakeFloat(float& field, float next, const std::string& what, Changed& changed, std::string_view label) {
    if (SameBits(field, next)) return;
    CheckNumber(what, next);
    field = next;
    changed.Add(label);
}

void TakeCoord(Coord& field, const Coord& next, const std::string& what, Changed& changed, std::string_view label) {
    if (SameBits(field, next)) return;
    CheckNumber(what + "'s x", next.x);
    CheckNumber(what + "'s y", next.y);
    CheckNumber(what + "'s z", next.z);
    field = next;
    changed.Add(label);
}

template <typename Int>
void TakeInt(Int& field, Int next, Changed& changed, std::string_view label) {
    if (field == next) return;
    field = next;
    changed.Add(label);
}

void TakePoints(std::vector<Coord>& field, const std::vector<Coord>& next, const std::string& what, Changed& changed,
                std::string_view label) {
    bool same = field.size() == next.size();
    for (size_t i = 0; same && i < next.size(); ++i) same = SameBits(field[i], next[i]);
    if (same) return;
    if (next.size() > 1000000) throw EditError(what + " holds more points than a chunk can.");
    for (size_t i = 0; i < next.size(); ++i) {
        if (i < field.size() && SameBits(field[i], next[i])) continue;
        const std::string point = what + "'s point " + std::to_string(i + 1);
        CheckNumber(point + "'s x", next[i].x);
        CheckNumber(point + "'s y", next[i].y);
        CheckNumber(point + "'s z", next[i].z);
    }
    field = next;
    changed.Add(label);
}

ModelEdit One(const Changed& changed, RecordChange change) {
    ModelEdit edit;
    if (!changed.Any()) return edit;
    edit.name = changed.Name();
    edit.changes.push_back(std::move(change));
    return edit;
}

// ---- Joints by name ---------------------------------------------------------

const HierJoint* JointNamed(const HodModel& m, std::string_view name, size_t* index = nullptr) {
    const auto& joints = m.structure.DTRM.HIER;
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i].sName == name) {
            if (index) *index = i;
            return &joints[i];
        }
    return nullptr;
}

// Whether `name` is `joint` or stands below it.
bool Below(const HodModel& m, std::string_view name, const std::string& joint) {
    const size_t n = m.structure.DTRM.HIER.size();
    for (size_t step = 0; step <= n; ++step) {
        if (name == joint) return true;
        const HierJoint* j = JointNamed(m, name);
        if (!j || j->sParent.empty()) return false;
        name = j->sParent;
    }
    return true;  // a loop the file holds: taken as below
}

// The changes that rename a joint where other records name it: the joints
// below it, the point lists, markers, dock paths, lights, meshes, glow and
// battle-scar meshes that hang from it, and the tree's node of it.
void RenameJointReferences(const HodModel& m, size_t joint, const std::string& from, const std::string& to,
                           std::vector<RecordChange>& out) {
    const StructureTables& s = m.structure;
    for (size_t i = 0; i < s.DTRM.HIER.size(); ++i)
        if (i != joint && s.DTRM.HIER[i].sParent == from) {
            HierJoint j = s.DTRM.HIER[i];
            j.sParent = to;
            out.push_back({EditTarget::Joint, i, 0, std::move(j)});
        }
    auto details = [&](const auto& table, EditTarget target) {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].sParent == from) {
                auto e = table[i];
                e.sParent = to;
                out.push_back({target, i, 0, std::move(e)});
            }
    };
    details(s.DTRM.ETSH, EditTarget::EngineShape);
    details(s.DTRM.BURN, EditTarget::EngineBurn);
    details(s.DTRM.BNDV, EditTarget::BoundingPoints);
    details(s.MRKR, EditTarget::Marker);
    details(s.GLOW, EditTarget::Glow);
    details(s.BSRM, EditTarget::BattleScar);
    for (size_t d = 0; d < s.DOCK.size(); ++d)
        for (size_t p = 0; p < s.DOCK[d].paths.size(); ++p)
            if (s.DOCK[d].paths[p].sAttach == from) {
                DockPath path = s.DOCK[d].paths[p];
                path.sAttach = to;
                out.push_back({EditTarget::DockPath, d, p, std::move(path)});
            }
    for (size_t n = 0; n < s.NAVL.size(); ++n)
        for (size_t l = 0; l < s.NAVL[n].lights.size(); ++l)
            if (s.NAVL[n].lights[l].sName == from) {
                NavLight light = s.NAVL[n].lights[l];
                light.sName = to;
                out.push_back({EditTarget::NavLight, n, l, std::move(light)});
            }
    for (size_t i = 0; i < m.meshes.MULT.size(); ++i)
        if (m.meshes.MULT[i].sName == from) {
            MULTRecord mesh = m.meshes.MULT[i];
            mesh.sName = to;
            out.push_back({EditTarget::Mesh, i, 0, std::move(mesh)});
        }
    std::vector<HierarchyNode> tree = s.tree;
    std::unordered_set<std::string> keys;
    for (const HierarchyNode& n : tree) keys.insert(n.node.key);
    const bool rekey = keys.count(from) && !keys.count(to);
    bool changed = false;
    for (HierarchyNode& n : tree) {
        if (n.kind == TreeNodeKind::Joint && n.index == joint && n.node.text == from) {
            n.node.text = to;
            changed = true;
        }
        if (rekey && n.node.key == from) n.node.key = to, changed = true;
        if (rekey && n.node.parentKey == from) n.node.parentKey = to, changed = true;
    }
    if (changed) out.push_back({EditTarget::Tree, 0, 0, std::move(tree)});
}

std::string JointWhat(const HierJoint& j) { return "Joint " + Quoted(j.sName); }

}  // namespace

ModelEdit ApplyEdit(HodModel& model, const ModelEdit& edit) {
    ModelEdit undo;
    undo.name = edit.name;
    undo.changes = edit.changes;
    // In order, as a later change may name a record an earlier one added;
    // the ones made are put back when one names a record not there.
    for (size_t i = 0; i < undo.changes.size(); ++i) {
        if (!HasSlot(model, undo.changes[i])) {
            while (i-- > 0) Swap(model, undo.changes[i]);
            throw EditError("The edit \"" + edit.name + "\" names a record the model does not hold.");
        }
        Swap(model, undo.changes[i]);
    }
    std::reverse(undo.changes.begin(), undo.changes.end());
    return undo;
}

ModelEdit CombineEdits(std::string name, std::vector<ModelEdit> edits) {
    ModelEdit all;
    all.name = std::move(name);
    for (ModelEdit& e : edits)
        for (RecordChange& c : e.changes) all.changes.push_back(std::move(c));
    return all;
}

ModelEdit SetJoint(const HodModel& model, size_t joint, const HierJoint& v) {
    const auto& joints = model.structure.DTRM.HIER;
    if (joint >= joints.size()) throw EditError("The model has no joint " + std::to_string(joint + 1) + ".");
    const HierJoint& old = joints[joint];
    HierJoint next = old;
    const std::string what = JointWhat(old);
    Changed changed(what);
    std::vector<RecordChange> more;
    if (v.sName != old.sName) {
        TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
        if (JointNamed(model, v.sName))
            throw EditError("Another joint is named " + Quoted(v.sName) + "; a joint's name must be its own.");
        RenameJointReferences(model, joint, old.sName, v.sName, more);
    }
    if (v.sParent != old.sParent) {
        if (old.sParent.empty()) throw EditError(what + " is the root; it cannot be given a parent.");
        if (!JointNamed(model, v.sParent))
            throw EditError("There is no joint " + Quoted(v.sParent) + " to be the parent of " + Quoted(old.sName) + ".");
        if (Below(model, v.sParent, old.sName))
            throw EditError(Quoted(v.sParent) + " stands below " + Quoted(old.sName) + "; it cannot be its parent.");
        next.sParent = v.sParent;
        changed.Add("parent");
    }
    TakeCoord(next.Offset, v.Offset, what + "'s offset", changed, "offset");
    TakeCoord(next.Rotation, v.Rotation, what + "'s rotation", changed, "rotation");
    TakeCoord(next.Scale, v.Scale, what + "'s scale", changed, "scale");
    TakeCoord(next.Shear, v.Shear, what + "'s orientation", changed, "orientation");
    if (v.ByteData != old.ByteData) next.ByteData = v.ByteData, changed.Add("byte data");
    ModelEdit edit = One(changed, {EditTarget::Joint, joint, 0, std::move(next)});
    for (RecordChange& c : more) edit.changes.push_back(std::move(c));
    return edit;
}

ModelEdit SetNavLight(const HodModel& model, size_t navl, size_t light, const NavLight& v) {
    const auto& s = model.structure;
    if (navl >= s.NAVL.size() || light >= s.NAVL[navl].lights.size())
        throw EditError("The model has no navigation light " + std::to_string(light + 1) + " in NAVL chunk " +
                        std::to_string(navl + 1) + ".");
    const NavLight& old = s.NAVL[navl].lights[light];
    NavLight next = old;
    const std::string what = "Navigation light " + Quoted(old.sName);
    Changed changed(what);
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeInt(next.nUnknown2, v.nUnknown2, changed, "value");
    TakeFloat(next.Coords.x, v.Coords.x, what + "'s size", changed, "size");
    TakeFloat(next.Coords.y, v.Coords.y, what + "'s phase", changed, "phase");
    TakeFloat(next.Coords.z, v.Coords.z, what + "'s frequency", changed, "frequency");
    TakeText(next.sType, v.sType, what + "'s type", changed, "type");
    static const char* const channels[] = {"red", "green", "blue", "alpha"};
    for (size_t i = 0; i < 4; ++i) {
        if (SameBits(old.Colour[i], v.Colour[i])) continue;
        if (!(v.Colour[i] >= 0.0f && v.Colour[i] <= 1.0f))
            throw EditError(what + "'s " + channels[i] + " value must lie between 0 and 1; " +
                            FormatFloat(v.Colour[i]) + " does not.");
        next.Colour[i] = next.ColourInFile[i] = v.Colour[i];
        next.ColourBytes[i] = ColourByte(v.Colour[i]);
        changed.Add("colour");
    }
    TakeFloat(next.fUnknown3, v.fUnknown3, what + "'s distance", changed, "distance");
    TakeInt(next.nUnknown4, v.nUnknown4, changed, "flags");
    return One(changed, {EditTarget::NavLight, navl, light, std::move(next)});
}

ModelEdit SetDockPath(const HodModel& model, size_t dock, size_t path, const DockPath& v) {
    const auto& s = model.structure;
    if (dock >= s.DOCK.size() || path >= s.DOCK[dock].paths.size())
        throw EditError("The model has no dock path " + std::to_string(path + 1) + " in DOCK chunk " +
                        std::to_string(dock + 1) + ".");
    const DockPath& old = s.DOCK[dock].paths[path];
    DockPath next = old;
    const std::string what = "Dock path " + Quoted(old.sName);
    Changed changed(what);
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sAttach, v.sAttach, what + "'s joint", changed, "attached to");
    TakeText(next.sCanDockList, v.sCanDockList, what + "'s can-dock list", changed, "can dock");
    TakeText(next.sShareList, v.sShareList, what + "'s share list", changed, "share list");
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "values");
    TakeInt(next.nUnknown2, v.nUnknown2, changed, "values");
    TakeInt(next.nUnknown3, v.nUnknown3, changed, "values");
    TakeInt(next.nUnknown4, v.nUnknown4, changed, "values");
    TakeInt(next.nUnknown5, v.nUnknown5, changed, "values");
    TakeInt(next.nUnknown6, v.nUnknown6, changed, "values");
    if (v.points.size() > 100000) throw EditError(what + " holds more points than a chunk can.");
    if (v.points.size() != old.points.size()) changed.Add("points");
    next.points.resize(v.points.size());
    for (size_t i = 0; i < v.points.size(); ++i) {
        const std::string p = what + "'s point " + std::to_string(i + 1);
        PathPoint& q = next.points[i];
        const PathPoint& w = v.points[i];
        TakeCoord(q.Position, w.Position, p, changed, "point " + std::to_string(i + 1));
        TakeCoord(q.Angle, w.Angle, p + "'s angle", changed, "point " + std::to_string(i + 1));
        for (size_t k = 0; k < q.values.size(); ++k) {
            if (q.values[k] == w.values[k]) continue;
            if (k == 1 || k == 3) {
                float f;
                std::memcpy(&f, &w.values[k], sizeof f);
                CheckNumber(p + (k == 1 ? "'s tolerance" : "'s speed"), f);
            }
            q.values[k] = w.values[k];
            changed.Add("point " + std::to_string(i + 1));
        }
    }
    return One(changed, {EditTarget::DockPath, dock, path, std::move(next)});
}

std::array<uint8_t, 56> MarkerBlock(const std::array<double, 7>& values) {
    std::array<uint8_t, 56> block{};
    for (size_t i = 0; i < values.size(); ++i) {
        uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (size_t b = 0; b < 8; ++b) block[i * 8 + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    return block;
}

ModelEdit SetMarker(const HodModel& model, size_t marker, const MarkerRecord& v) {
    const auto& s = model.structure;
    if (marker >= s.MRKR.size()) throw EditError("The model has no marker " + std::to_string(marker + 1) + ".");
    const MarkerRecord& old = s.MRKR[marker];
    MarkerRecord next = old;
    const std::string what = "Marker " + Quoted(old.sName);
    Changed changed(what);
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sParent, v.sParent, what + "'s parent", changed, "parent");
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "head value");
    if (v.Block != old.Block) {
        MarkerRecord probe;
        probe.Block = v.Block;
        const std::array<double, 7> values = MarkerValues(probe);
        static const char* const names[] = {"value", "position's x", "position's y", "position's z",
                                            "rotation's x", "rotation's y", "rotation's z"};
        const std::array<double, 7> was = MarkerValues(old);
        for (size_t i = 0; i < 7; ++i)
            if (std::memcmp(&values[i], &was[i], 8) != 0) {
                if (!std::isfinite(values[i]))
                    throw EditError(what + "'s " + names[i] + " must be a number; " + FormatDouble(values[i]) +
                                    " is not one.");
                changed.Add(i == 0 ? "value" : i < 4 ? "position" : "rotation");
            }
        next.Block = v.Block;
    }
    return One(changed, {EditTarget::Marker, marker, 0, std::move(next)});
}

namespace {

template <typename Entry>
void TakeNames(Entry& next, const Entry& v, const std::string& what, Changed& changed) {
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sParent, v.sParent, what + "'s parent", changed, "parent");
}

}  // namespace

ModelEdit SetEngineShape(const HodModel& model, size_t shape, const DetailEntry& v) {
    const auto& d = model.structure.DTRM;
    if (shape >= d.ETSH.size()) throw EditError("The model has no engine shape " + std::to_string(shape + 1) + ".");
    const DetailEntry& old = d.ETSH[shape];
    DetailEntry next = old;
    const std::string what = "Engine shape " + Quoted(old.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    if (v.groups.size() != old.groups.size())
        throw EditError(what + " holds " + std::to_string(old.groups.size()) +
                        " groups of points; an edit keeps that many.");
    for (size_t g = 0; g < v.groups.size(); ++g)
        TakePoints(next.groups[g], v.groups[g], what + "'s group " + std::to_string(g + 1), changed, "points");
    if (!next.groups.empty()) next.Coords = next.groups.back();
    return One(changed, {EditTarget::EngineShape, shape, 0, std::move(next)});
}

ModelEdit SetEngineBurn(const HodModel& model, size_t burn, const BurnEntry& v) {
    const auto& d = model.structure.DTRM;
    if (burn >= d.BURN.size()) throw EditError("The model has no engine burn " + std::to_string(burn + 1) + ".");
    const BurnEntry& old = d.BURN[burn];
    BurnEntry next = old;
    const std::string what = "Engine burn " + Quoted(old.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    TakeFloat(next.nUnknown1, v.nUnknown1, what + "'s value", changed, "value");
    TakePoints(next.Coords, v.Coords, what, changed, "points");
    return One(changed, {EditTarget::EngineBurn, burn, 0, std::move(next)});
}

ModelEdit SetBoundingPoints(const HodModel& model, size_t bndv, const BndvEntry& v) {
    const auto& d = model.structure.DTRM;
    if (bndv >= d.BNDV.size()) throw EditError("The model has no bounding points " + std::to_string(bndv + 1) + ".");
    const BndvEntry& old = d.BNDV[bndv];
    BndvEntry next = old;
    const std::string what = "Bounding points " + Quoted(old.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "value");
    TakePoints(next.Coords, v.Coords, what, changed, "points");
    return One(changed, {EditTarget::BoundingPoints, bndv, 0, std::move(next)});
}

ModelEdit SetMaterial(const HodModel& model, size_t material, const STATRecord& v) {
    const auto& table = model.materials.materials;
    if (material >= table.size() || table[material].sSTAT.empty())
        throw EditError("The model has no material " + std::to_string(material + 1) + ".");
    const STATRecord& old = table[material];
    STATRecord next = old;
    const std::string what = "Material " + Quoted(old.sName);
    Changed changed(what);
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "value");
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sType, v.sType, what + "'s shader", changed, "shader", false);
    if (v.layers.size() != old.layers.size())
        throw EditError(what + " has " + std::to_string(old.layers.size()) + " layers; an edit keeps that many.");
    for (size_t i = 0; i < v.layers.size(); ++i) {
        STATLayer& l = next.layers[i];
        const STATLayer& w = v.layers[i];
        const std::string layer = what + "'s layer " + std::to_string(i + 1);
        const std::string label = "layer " + std::to_string(i + 1);
        TakeInt(l.nUnknown1, w.nUnknown1, changed, label);
        if (!old.layersComplete && i + 1 == old.layers.size()) continue;  // it holds its first field only
        if (l.hasTexture && w.nTextureIndex != l.nTextureIndex) {
            const size_t textures = model.textures.LMIP.size();
            if (w.nTextureIndex < 0 || static_cast<size_t>(w.nTextureIndex) >= textures)
                throw EditError(layer + " cannot take texture " + std::to_string(w.nTextureIndex) + ": the model's textures are numbered 0 to " +
                                std::to_string(static_cast<int64_t>(textures) - 1) + ".");
            l.nTextureIndex = w.nTextureIndex;
            changed.Add(label + " texture");
        }
        if (!l.hasTexture) {
            if (w.values.size() != l.values.size())
                throw EditError(layer + " holds " + std::to_string(l.values.size()) + " values; an edit keeps that many.");
            for (size_t k = 0; k < w.values.size(); ++k)
                TakeFloat(l.values[k], w.values[k], layer + "'s value " + std::to_string(k + 1), changed, label);
        }
        TakeText(l.sName, w.sName, layer + "'s name", changed, label);
    }
    return One(changed, {EditTarget::Material, material, 0, std::move(next)});
}

ModelEdit SetTextureName(const HodModel& model, size_t texture, std::string_view name) {
    const auto& table = model.textures.LMIP;
    if (texture >= table.size()) throw EditError("The model has no texture " + std::to_string(texture + 1) + ".");
    LMIPRecord next = table[texture];
    const std::string what = "Texture " + Quoted(next.sName);
    Changed changed(what);
    TakeText(next.sName, std::string(name), what + "'s new name", changed, "name", false);
    return One(changed, {EditTarget::Texture, texture, 0, std::move(next)});
}

ModelEdit SetMesh(const HodModel& model, size_t mesh, const MULTRecord& v) {
    const auto& table = model.meshes.MULT;
    if (mesh >= table.size()) throw EditError("The model has no mesh " + std::to_string(mesh + 1) + ".");
    const MULTRecord& old = table[mesh];
    MULTRecord next = old;
    const std::string what = "Mesh " + Quoted(old.sMULTName);
    Changed changed(what);
    TakeText(next.sMULTName, v.sMULTName, what + "'s new name", changed, "name");
    if (v.sName != old.sName && !JointNamed(model, v.sName) && !model.structure.DTRM.HIER.empty())
        throw EditError("There is no joint " + Quoted(v.sName) + " for " + what + " to hang from.");
    TakeText(next.sName, v.sName, what + "'s joint", changed, "joint", false);
    return One(changed, {EditTarget::Mesh, mesh, 0, std::move(next)});
}

ModelEdit SetGlow(const HodModel& model, size_t glow, const GlowRecord& v) {
    const auto& table = model.structure.GLOW;
    if (glow >= table.size()) throw EditError("The model has no glow mesh " + std::to_string(glow + 1) + ".");
    GlowRecord next = table[glow];
    const std::string what = "Glow mesh " + Quoted(next.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "values");
    TakeInt(next.nLevel, v.nLevel, changed, "values");
    TakeInt(next.nUnknown3, v.nUnknown3, changed, "values");
    return One(changed, {EditTarget::Glow, glow, 0, std::move(next)});
}

namespace {

void TakeBounds(BoundingBox& box, BoundingSphere& sphere, const BoundingBox& vbox, const BoundingSphere& vsphere,
                const std::string& what, Changed& changed) {
    TakeCoord(box.Min, vbox.Min, what + "'s box's least corner", changed, "bounding box");
    TakeCoord(box.Max, vbox.Max, what + "'s box's greatest corner", changed, "bounding box");
    static const char* const names[] = {"centre's x", "centre's y", "centre's z", "radius"};
    for (size_t i = 0; i < 4; ++i)
        TakeFloat(sphere.sphere[i], vsphere.sphere[i], what + "'s sphere's " + names[i], changed, "bounding sphere");
}

}  // namespace

ModelEdit SetCollision(const HodModel& model, size_t cold, const ColdRecord& v) {
    const auto& table = model.structure.COLD;
    if (cold >= table.size()) throw EditError("The model has no collision mesh " + std::to_string(cold + 1) + ".");
    ColdRecord next = table[cold];
    const std::string what = "Collision mesh " + Quoted(next.sName);
    Changed changed(what);
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name");
    TakeBounds(next.BBOX, next.BSPH, v.BBOX, v.BSPH, what, changed);
    return One(changed, {EditTarget::Collision, cold, 0, std::move(next)});
}

ModelEdit SetBattleScar(const HodModel& model, size_t bsrm, const BsrmRecord& v) {
    const auto& table = model.structure.BSRM;
    if (bsrm >= table.size()) throw EditError("The model has no battle-scar mesh " + std::to_string(bsrm + 1) + ".");
    BsrmRecord next = table[bsrm];
    const std::string what = "Battle-scar mesh " + Quoted(next.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "values");
    TakeInt(next.nUnknown2, v.nUnknown2, changed, "values");
    TakeBounds(next.BBOX, next.BSPH, v.BBOX, v.BSPH, what, changed);
    return One(changed, {EditTarget::BattleScar, bsrm, 0, std::move(next)});
}

ModelEdit SetOwnerName(const HodModel& model, std::string_view owner) {
    if (model.structure.hasINFO && model.structure.INFO.sName == owner) return {};
    CheckText("The owner name", owner, true);
    // SetOwner's work done on a copy of what it touches.
    HodModel probe;
    probe.fileBytes = model.fileBytes;
    probe.structure.INFO = model.structure.INFO;
    probe.structure.hasINFO = model.structure.hasINFO;
    probe.chunks = model.chunks;
    SetOwner(probe, owner);
    ModelEdit edit;
    edit.name = "Owner";
    edit.changes.push_back({EditTarget::Owner, 0, 0, OwnerState{std::move(probe.structure.INFO), true}});
    if (probe.chunks.size() != model.chunks.size())
        edit.changes.push_back({EditTarget::ChunkList, 0, 0, std::move(probe.chunks)});
    return edit;
}

namespace {

// A record added whose texts were built in code: counts that give each text
// its zero byte, as real files end them.
void EndInZero(int32_t& count, const std::string& text, std::span<const uint8_t> asRead) {
    if (asRead.empty()) count = static_cast<int32_t>(text.size() + 1);
}

// The changes that take a record out of a table the chunk order names, or
// add one: the table and the order as they are to stand.
template <typename Change>
ModelEdit TableAndOrder(const HodModel& model, std::string name, Change&& change) {
    HodModel probe;
    probe.structure.MRKR = model.structure.MRKR;
    probe.chunks = model.chunks;
    change(probe);
    ModelEdit edit;
    edit.name = std::move(name);
    edit.changes.push_back({EditTarget::MarkerTable, 0, 0, std::move(probe.structure.MRKR)});
    edit.changes.push_back({EditTarget::ChunkList, 0, 0, std::move(probe.chunks)});
    return edit;
}

}  // namespace

ModelEdit AddNavLight(const HodModel& model, size_t navl, const NavLight& v) {
    const auto& s = model.structure;
    if (navl >= s.NAVL.size()) throw EditError("The model has no NAVL chunk " + std::to_string(navl + 1) + " to add a light to.");
    const std::string what = "The new navigation light";
    CheckText(what + "'s name", v.sName, false);
    CheckText(what + "'s type", v.sType, true);
    CheckNumber(what + "'s size", v.Coords.x);
    CheckNumber(what + "'s phase", v.Coords.y);
    CheckNumber(what + "'s frequency", v.Coords.z);
    CheckNumber(what + "'s distance", v.fUnknown3);
    NavLight light = v;
    static const char* const channels[] = {"red", "green", "blue", "alpha"};
    for (size_t i = 0; i < 4; ++i) {
        if (!(v.Colour[i] >= 0.0f && v.Colour[i] <= 1.0f))
            throw EditError(what + "'s " + channels[i] + " value must lie between 0 and 1; " + FormatFloat(v.Colour[i]) +
                            " does not.");
        // The colour as the file is to hold it, unless it is the copied light's own.
        if (!SameBits(ClampColour(light.ColourInFile[i]), v.Colour[i])) light.ColourInFile[i] = v.Colour[i];
        light.ColourBytes[i] = ColourByte(v.Colour[i]);
    }
    EndInZero(light.nNameLength, light.sName, light.nameBytes);
    EndInZero(light.nTypeLength, light.sType, light.typeBytes);
    NavlRecord next = s.NAVL[navl];
    next.lights.push_back(std::move(light));
    ModelEdit edit;
    edit.name = "Add navigation light " + Quoted(v.sName);
    edit.changes.push_back({EditTarget::NavLightChunk, navl, 0, std::move(next)});
    return edit;
}

ModelEdit RemoveNavLight(const HodModel& model, size_t navl, size_t light) {
    const auto& s = model.structure;
    if (navl >= s.NAVL.size() || light >= s.NAVL[navl].lights.size())
        throw EditError("The model has no navigation light " + std::to_string(light + 1) + " in NAVL chunk " +
                        std::to_string(navl + 1) + ".");
    NavlRecord next = s.NAVL[navl];
    ModelEdit edit;
    edit.name = "Remove navigation light " + Quoted(next.lights[light].sName);
    next.lights.erase(next.lights.begin() + static_cast<std::ptrdiff_t>(light));
    edit.changes.push_back({EditTarget::NavLightChunk, navl, 0, std::move(next)});
    return edit;
}

ModelEdit AddDockPath(const HodModel& model, size_t dock, const DockPath& v) {
    const auto& s = model.structure;
    if (dock >= s.DOCK.size()) throw EditError("The model has no DOCK chunk " + std::to_string(dock + 1) + " to add a path to.");
    const std::string what = "The new dock path";
    CheckText(what + "'s name", v.sName, false);
    CheckText(what + "'s joint", v.sAttach, true);
    CheckText(what + "'s can-dock list", v.sCanDockList, true);
    CheckText(what + "'s share list", v.sShareList, true);
    if (v.points.size() > 100000) throw EditError(what + " holds more points than a chunk can.");
    for (size_t i = 0; i < v.points.size(); ++i) {
        const std::string p = what + "'s point " + std::to_string(i + 1);
        const PathPoint& q = v.points[i];
        for (const float f : {q.Position.x, q.Position.y, q.Position.z}) CheckNumber(p, f);
        for (const float f : {q.Angle.x, q.Angle.y, q.Angle.z}) CheckNumber(p + "'s angle", f);
        float tolerance, speed;
        std::memcpy(&tolerance, &q.values[1], sizeof tolerance);
        std::memcpy(&speed, &q.values[3], sizeof speed);
        CheckNumber(p + "'s tolerance", tolerance);
        CheckNumber(p + "'s speed", speed);
    }
    DockPath path = v;
    EndInZero(path.nNameLength, path.sName, path.nameBytes);
    EndInZero(path.nAttachLength, path.sAttach, path.attachBytes);
    EndInZero(path.nCanDockListLength, path.sCanDockList, path.canDockListBytes);
    EndInZero(path.nShareListLength, path.sShareList, path.shareListBytes);
    DockRecord next = s.DOCK[dock];
    next.paths.push_back(std::move(path));
    ModelEdit edit;
    edit.name = "Add dock path " + Quoted(v.sName);
    edit.changes.push_back({EditTarget::DockChunk, dock, 0, std::move(next)});
    return edit;
}

ModelEdit RemoveDockPath(const HodModel& model, size_t dock, size_t path) {
    const auto& s = model.structure;
    if (dock >= s.DOCK.size() || path >= s.DOCK[dock].paths.size())
        throw EditError("The model has no dock path " + std::to_string(path + 1) + " in DOCK chunk " +
                        std::to_string(dock + 1) + ".");
    DockRecord next = s.DOCK[dock];
    ModelEdit edit;
    edit.name = "Remove dock path " + Quoted(next.paths[path].sName);
    next.paths.erase(next.paths.begin() + static_cast<std::ptrdiff_t>(path));
    edit.changes.push_back({EditTarget::DockChunk, dock, 0, std::move(next)});
    return edit;
}

ModelEdit AddMarker(const HodModel& model, const MarkerRecord& v) {
    const std::string what = "The new marker";
    CheckText(what + "'s name", v.sName, false);
    CheckText(what + "'s parent", v.sParent, true);
    static const char* const names[] = {"value", "position's x", "position's y", "position's z",
                                        "rotation's x", "rotation's y", "rotation's z"};
    const std::array<double, 7> values = MarkerValues(v);
    for (size_t i = 0; i < 7; ++i)
        if (!std::isfinite(values[i]))
            throw EditError(what + "'s " + names[i] + " must be a number; " + FormatDouble(values[i]) + " is not one.");
    MarkerRecord marker = v;
    EndInZero(marker.nNameLength, marker.sName, marker.nameBytes);
    EndInZero(marker.nParentLength, marker.sParent, marker.parentBytes);
    marker.offset = -1;
    return TableAndOrder(model, "Add marker " + Quoted(v.sName), [&](HodModel& probe) {
        auto& table = probe.structure.MRKR;
        table.push_back(std::move(marker));
        // After the last marker, or as the last chunk of FORM DTRM.
        const int last = table.size() > 1 ? EntryOf(probe, ChunkKind::MRKR, table.size() - 2) : -1;
        if (last >= 0 && !probe.chunks.empty())
            InsertChunk(probe, static_cast<size_t>(last) + 1, ChunkKind::MRKR, table.size() - 1,
                        probe.chunks[static_cast<size_t>(last)].parent);
        else if (!probe.chunks.empty())
            AddChunk(probe, ChunkKind::MRKR, table.size() - 1, FormEntry(probe, ChunkKind::DTRM));
    });
}

ModelEdit RemoveMarker(const HodModel& model, size_t marker) {
    const auto& s = model.structure;
    if (marker >= s.MRKR.size()) throw EditError("The model has no marker " + std::to_string(marker + 1) + ".");
    return TableAndOrder(model, "Remove marker " + Quoted(s.MRKR[marker].sName),
                         [&](HodModel& probe) { RemoveRecord(probe, ChunkKind::MRKR, marker); });
}

namespace {

bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

ModelEdit ReplaceTexture(const HodModel& model, size_t texture, const TextureImage& image, std::string_view format) {
    const auto& table = model.textures.LMIP;
    if (texture >= table.size()) throw EditError("The model has no texture " + std::to_string(texture + 1) + ".");
    const LMIPRecord& old = table[texture];
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    if (!PowerOfTwo(image.width) || !PowerOfTwo(image.height))
        throw EditError("The image is " + size + " pixels; a texture's sides must be powers of two (1, 2, 4, ... 8192).");
    if (image.width > 8192 || image.height > 8192)
        throw EditError("The image is " + size + " pixels; a texture's sides are at most 8192.");
    if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        throw EditError("The image's pixels do not fill its " + size + " size.");
    std::string chosen(format);
    if (chosen.empty())
        chosen = old.sType == "DXT1" || old.sType == "DXT3" || old.sType == "DXT5" || old.sType == "8888"
                     ? old.sType
                     : ChooseTextureFormat(image);
    if (chosen != "DXT1" && chosen != "DXT3" && chosen != "DXT5" && chosen != "8888")
        throw EditError("A texture is encoded as DXT1, DXT3, DXT5 or 8888, not " + Quoted(chosen) + ".");
    EncodedTexture encoded;
    try {
        encoded = EncodeTexture(image, chosen);
    } catch (const HodError& e) {
        throw EditError(std::string("The image cannot be encoded: ") + e.what() + ".");
    }
    LMIPRecord next = old;
    SetTextureLevels(next, encoded);
    std::vector<SharedBytes> made = model.madeBytes;
    made.push_back(encoded.bytes);
    ModelEdit edit;
    edit.name = "Replace texture " + Quoted(old.sName);
    // The bytes first, so that the record never points at bytes the model does not hold.
    edit.changes.push_back({EditTarget::MadeBytes, 0, 0, std::move(made)});
    edit.changes.push_back({EditTarget::Texture, texture, 0, std::move(next)});
    return edit;
}

}  // namespace tessary
