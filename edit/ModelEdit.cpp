/*
 * Builds edits of a model and applies them, an edit being a named list of changes that each carry
 * a whole replacement record or table. The building functions take the model as const, copy what
 * they touch, check the values and return the edit; a Set function that finds no difference
 * returns one without changes. ApplyEdit alone writes to the caller's model: it swaps each record
 * with the model's, so the same list in reverse order is the undo. As a change holds a whole
 * record, an edit suits the state of the model it was built from, and applying it later also puts
 * back that record's other fields.
 */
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
    // The pointer is good only until the table is resized or replaced, so it is looked up again
    // for each use and not kept.
    return i < table.size() ? &table[i] : nullptr;
}

// The model's record of a change, of the change's own type; none when the
// model holds no such record.
template <typename T>
T* Slot(HodModel& m, const RecordChange& c) {
    // The record's type and the target must agree. A HierJoint aimed at EditTarget::Marker drops
    // through to the nullptr at the end, so ApplyEdit refuses a change put together wrongly
    // instead of writing to another table. A new kind of record needs its branch here.
    StructureTables& s = m.structure;
    if constexpr (std::is_same_v<T, HierJoint>) {
        if (c.target == EditTarget::Joint) return At(s.DTRM.HIER, c.index);
    } else if constexpr (std::is_same_v<T, NavLight>) {
        // index picks the chunk and item the light in it. At guards only the inner list, so the
        // chunk's own bound is tested first; the dock paths below work the same way.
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
        // A change of a whole table has just one place to go, so its index and item are not looked
        // at.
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
    } else if constexpr (std::is_same_v<T, std::vector<HierJoint>>) {
        if (c.target == EditTarget::JointTable) return &s.DTRM.HIER;
    }
    return nullptr;
}

// Tells whether Swap can take this change, without altering anything. The model is not const only
// because Slot returns a pointer that can be written through. The owner has no table to look in,
// so there a matching target is enough.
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
                // The owner is two members of the structure, not one record. Both are exchanged,
                // so undoing the first owner name also takes back the flag that there is one.
                std::swap(r.info, m.structure.INFO);
                std::swap(r.hasINFO, m.structure.hasINFO);
            } else {
                // The model's former record ends up in the change, which makes the change its own
                // undo: a second swap restores both sides. Slot's result is used without a test,
                // hence the need to call HasSlot first.
                std::swap(r, *Slot<T>(m, c));
            }
        },
        c.record);
}

// ---- Checks of values -------------------------------------------------------

std::string Quoted(std::string_view name) { return "\"" + Cp1252ToUtf8(name) + "\""; }

// Compares bits rather than values. A NaN that the file already holds equals itself here, so a
// field left alone does not reach the number check, while going from 0.0 to -0.0 counts as a
// change, which == would miss.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const Coord& a, const Coord& b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z); }

// What the edit changes, for its name: "Joint Root: offset, scale".
class Changed {
public:
    explicit Changed(std::string what) : what_(std::move(what)) {}
    // The fields are kept as "offset, scale, ", and a label already there is not added again.
    // Searching with the comma keeps "point 1" from being found in "point 12".
    void Add(std::string_view field) {
        if (fields_.find(std::string(field) + ",") == std::string::npos) fields_ += std::string(field) + ", ";
    }
    bool Any() const { return !fields_.empty(); }
    // Cuts the ", " after the last field. At least one field must have been added, as size() - 2
    // wraps round on an empty text; One asks Any first.
    std::string Name() const { return what_ + ": " + fields_.substr(0, fields_.size() - 2); }

private:
    std::string what_;
    std::string fields_;
};

// 32767 as "32,767".
std::string Thousands(size_t n) {
    // Works from the last digit: 32767 gives 7, 6, 7, then a comma once three digits stand, then 2
    // and 3. The test for digits == 0 lets zero itself come out as "0".
    std::string text;
    for (size_t digits = 0; n > 0 || digits == 0; n /= 10, ++digits) {
        if (digits > 0 && digits % 3 == 0) text.insert(text.begin(), ',');
        text.insert(text.begin(), static_cast<char>('0' + n % 10));
    }
    return text;
}

// The length is counted in bytes of the model's own text encoding, not of the UTF-8 that messages
// use. An empty text gets past both of the first tests only where mayBeEmpty allows it.
void CheckText(const std::string& what, std::string_view text, bool mayBeEmpty) {
    if (text.empty() && !mayBeEmpty) throw EditError(what + " cannot be empty.");
    if (text.size() > kLongestName)
        throw EditError(what + " is " + Thousands(text.size()) +
                        " characters long; a name holds at most 32,766.");
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up, such as accented letters in code page 1252,
        // would be negative and count as less than 0x20. The cast keeps them allowed.
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7F) throw EditError(what + " holds a control character, which a name cannot hold.");
    }
}

// Takes a text when it differs, after checking it.
void TakeText(std::string& field, const std::string& next, const std::string& what, Changed& changed,
              std::string_view label, bool mayBeEmpty = true) {
    // A text left as it was is not checked, so a record that came from a file with an unusual name
    // can still have its other fields edited.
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

// Takes no name for messages, as it refuses nothing: each value of the integer type can be stored.
template <typename Int>
void TakeInt(Int& field, Int next, Changed& changed, std::string_view label) {
    if (field == next) return;
    field = next;
    changed.Add(label);
}

void TakePoints(std::vector<Coord>& field, const std::vector<Coord>& next, const std::string& what, Changed& changed,
                std::string_view label) {
    // Lists of equal length are compared up to the first point that differs. If there is none,
    // neither the limit nor the number check applies.
    bool same = field.size() == next.size();
    for (size_t i = 0; same && i < next.size(); ++i) same = SameBits(field[i], next[i]);
    if (same) return;
    if (next.size() > 1000000) throw EditError(what + " holds more points than a chunk can.");
    for (size_t i = 0; i < next.size(); ++i) {
        // A point equal to the one in the same place before is not checked, so a bad value already
        // in the file does not block an edit further on. Inserting a point shifts those behind it,
        // and they are then checked as well.
        if (i < field.size() && SameBits(field[i], next[i])) continue;
        const std::string point = what + "'s point " + std::to_string(i + 1);
        CheckNumber(point + "'s x", next[i].x);
        CheckNumber(point + "'s y", next[i].y);
        CheckNumber(point + "'s z", next[i].z);
    }
    field = next;
    changed.Add(label);
}

// With no field marked, the result has no name and no changes, and the record passed in is
// dropped. Callers can therefore build the change first and leave the decision to this function.
ModelEdit One(const Changed& changed, RecordChange change) {
    ModelEdit edit;
    if (!changed.Any()) return edit;
    edit.name = changed.Name();
    edit.changes.push_back(std::move(change));
    return edit;
}

// ---- Where a record an operation names stands --------------------------------

// Record `i` of `table`, a table of `what`s ("joint").
template <typename T>
const T& RecordAt(const std::vector<T>& table, size_t i, const char* what) {
    // Indexes count from 0 and messages from 1, so a model with 3 joints answers index 3 with "no
    // joint 4".
    if (i >= table.size()) throw EditError(std::string("The model has no ") + what + " " + std::to_string(i + 1) + ".");
    return table[i];
}

// Item `i` of chunk `c`'s list (a NAVL chunk's lights, a DOCK chunk's paths).
template <typename Chunk, typename Item>
const Item& ItemAt(const std::vector<Chunk>& chunks, size_t c, std::vector<Item> Chunk::*items, size_t i,
                   const char* what, const char* chunk) {
    // The chunk is tested first because the second test reads chunks[c]. items is a pointer to a
    // member, which lets one function serve the lights of NAVL and the paths of DOCK.
    if (c >= chunks.size() || i >= (chunks[c].*items).size())
        throw EditError(std::string("The model has no ") + what + " " + std::to_string(i + 1) + " in " + chunk +
                        " chunk " + std::to_string(c + 1) + ".");
    return (chunks[c].*items)[i];
}

// The edit that gives chunk `c` its list of items as `change` leaves it.
template <typename Chunk, typename Item, typename Change>
ModelEdit ListEdit(const std::vector<Chunk>& chunks, size_t c, std::vector<Item> Chunk::*items, EditTarget target,
                   std::string name, Change&& change) {
    // The chunk number must be in range already: RemoveItem has ItemAt check it, and the two Add
    // functions check it themselves. The chunk is copied whole because adding or erasing changes
    // the length of its list, which a change of a single item cannot express.
    Chunk next = chunks[c];
    change(next.*items);
    ModelEdit edit;
    edit.name = std::move(name);
    edit.changes.push_back({target, c, 0, std::move(next)});
    return edit;
}

// Item `i` of chunk `c`'s list taken out.
template <typename Chunk, typename Item>
ModelEdit RemoveItem(const std::vector<Chunk>& chunks, size_t c, std::vector<Item> Chunk::*items, size_t i,
                     EditTarget target, const char* what, const char* chunk) {
    // This does the range check for both numbers before anything is copied. The item refers to the
    // model's own chunk, so its name can still be read while the copy loses its entry.
    const Item& item = ItemAt(chunks, c, items, i, what, chunk);
    return ListEdit(chunks, c, items, target, std::string("Remove ") + what + " " + Quoted(item.sName),
                    [i](std::vector<Item>& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(i)); });
}

// A navigation light's colour channel `i`: red, green, blue or alpha, 0 to 1.
void CheckChannel(const std::string& what, size_t i, float value) {
    static const char* const channels[] = {"red", "green", "blue", "alpha"};
    // Written as the opposite of "lies in range" so that NaN is refused too: both comparisons are
    // false for it. 0 and 1 themselves pass.
    if (!(value >= 0.0f && value <= 1.0f))
        throw EditError(what + "'s " + channels[i] + " value must lie between 0 and 1; " + FormatFloat(value) +
                        " does not.");
}

// A marker's value `i` (MarkerValues): a number.
void CheckMarkerValue(const std::string& what, size_t i, double value) {
    static const char* const names[] = {"value",        "position's x", "position's y", "position's z",
                                        "rotation's x", "rotation's y", "rotation's z"};
    if (!std::isfinite(value))
        throw EditError(what + "'s " + names[i] + " must be a number; " + FormatDouble(value) + " is not one.");
}

// A dock path's point value that holds a float's bits (its tolerance, its speed).
float FloatOfBits(int32_t bits) {
    // Copying the bytes reads the same 32 bits as a float without converting the number:
    // 1065353216 (0x3F800000) gives 1.0.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// ---- Joints by name ---------------------------------------------------------

const HierJoint* JointNamed(const HodModel& m, std::string_view name, size_t* index = nullptr) {
    // Gives the first joint in table order whose name matches byte for byte, case included. index
    // is written only on a match, so a caller must test the result before using it.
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
    // Climbs from name through the parents, and name itself counts as the first step. Without a
    // loop there are at most n joints on the way, plus one parent that may not exist, so using up
    // n + 1 steps means that the parents run in a circle.
    const size_t n = m.structure.DTRM.HIER.size();
    for (size_t step = 0; step <= n; ++step) {
        if (name == joint) return true;
        const HierJoint* j = JointNamed(m, name);
        if (!j || j->sParent.empty()) return false;
        // The view now looks into the model's joint, not into the caller's text; it stays good
        // because the model does not change during the climb.
        name = j->sParent;
    }
    return true;  // a loop the file holds: taken as below
}

// The changes that rename a joint where other records name it: the joints
// below it, the point lists, markers, dock paths, lights, meshes, glow and
// battle-scar meshes that hang from it, and the tree's node of it.
void RenameJointReferences(const HodModel& m, size_t joint, const std::string& from, const std::string& to,
                           std::vector<RecordChange>& out) {
    // Adds to out and leaves the model alone. The indexes it stores are those of the present
    // tables, which is sound because a rename moves no record. A new kind of record that names a
    // joint has to be added both here and in NamedBy.
    const StructureTables& s = m.structure;
    // The renamed joint itself is skipped, since SetJoint makes a change for it. A second whole
    // copy of the same record would put the old name and fields back.
    for (size_t i = 0; i < s.DTRM.HIER.size(); ++i)
        if (i != joint && s.DTRM.HIER[i].sParent == from) {
            HierJoint j = s.DTRM.HIER[i];
            j.sParent = to;
            out.push_back({EditTarget::Joint, i, 0, std::move(j)});
        }
    // The six tables below keep their joint in sParent, so one lambda does for them. The target
    // passed must fit the table's record type, or Slot finds no place for the change.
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
    // Paths and lights sit in lists inside chunks, so their changes carry two numbers: the chunk
    // and the place in it.
    for (size_t d = 0; d < s.DOCK.size(); ++d)
        for (size_t p = 0; p < s.DOCK[d].paths.size(); ++p)
            if (s.DOCK[d].paths[p].sAttach == from) {
                DockPath path = s.DOCK[d].paths[p];
                path.sAttach = to;
                out.push_back({EditTarget::DockPath, d, p, std::move(path)});
            }
    // A light has no parent field: it hangs from the joint whose name it bears, so here it is the
    // light's own name that changes.
    for (size_t n = 0; n < s.NAVL.size(); ++n)
        for (size_t l = 0; l < s.NAVL[n].lights.size(); ++l)
            if (s.NAVL[n].lights[l].sName == from) {
                NavLight light = s.NAVL[n].lights[l];
                light.sName = to;
                out.push_back({EditTarget::NavLight, n, l, std::move(light)});
            }
    // In a mesh sName is the joint and sMULTName the mesh's own name; only the first follows the
    // rename.
    for (size_t i = 0; i < m.meshes.MULT.size(); ++i)
        if (m.meshes.MULT[i].sName == from) {
            MULTRecord mesh = m.meshes.MULT[i];
            mesh.sName = to;
            out.push_back({EditTarget::Mesh, i, 0, std::move(mesh)});
        }
    // The tree is one record for a change, so it is copied whole and altered in the copy, and it
    // is sent on only if some node did change.
    std::vector<HierarchyNode> tree = s.tree;
    std::unordered_set<std::string> keys;
    for (const HierarchyNode& n : tree) keys.insert(n.node.key);
    // Children find their parent node by key, so two nodes must not end up with the same one. If
    // "Gun" is already a key, renaming joint "Turret" to "Gun" alters only the text shown, and the
    // keys stay as they are.
    const bool rekey = keys.count(from) && !keys.count(to);
    bool changed = false;
    for (HierarchyNode& n : tree) {
        // The node is found by the joint's index, and its text must still be the old name: a node
        // that shows something else keeps what it shows.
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
    // Starts as a copy of the edit, so the caller's edit is left as it was. Swap by swap, its new
    // records are traded for the model's old ones.
    ModelEdit undo;
    undo.name = edit.name;
    undo.changes = edit.changes;
    // In order, as a later change may name a record an earlier one added;
    // the ones made are put back when one names a record not there.
    for (size_t i = 0; i < undo.changes.size(); ++i) {
        // If change 2 has no place, 1 and then 0 are swapped back, newest first, so the model is
        // as it was when the error leaves. The test comes right before its own swap, since an
        // earlier change can resize the table that this one points into.
        if (!HasSlot(model, undo.changes[i])) {
            while (i-- > 0) Swap(model, undo.changes[i]);
            throw EditError("The edit \"" + edit.name + "\" names a record the model does not hold.");
        }
        Swap(model, undo.changes[i]);
    }
    // The undo has to run backwards: when an edit first puts in a longer table and then changes a
    // record in it, the record must be restored while the longer table is still there.
    std::reverse(undo.changes.begin(), undo.changes.end());
    return undo;
}

bool MergesWith(const ModelEdit& earlier, const ModelEdit& later) {
    // The name lists the fields changed, so two edits called "Joint \"Root\": offset" can merge,
    // but one of offset and one of scale cannot. An edit with several changes, such as a joint's
    // rename that touches other records, stays on its own.
    if (earlier.changes.size() != 1 || later.changes.size() != 1 || earlier.name != later.name) return false;
    const RecordChange& a = earlier.changes.front();
    const RecordChange& b = later.changes.front();
    // Comparing index() asks whether the two variants hold the same type of record.
    return a.target == b.target && a.index == b.index && a.item == b.item && a.record.index() == b.record.index();
}

// Keeps the order of the edits and of the changes in each. An edit must therefore have been built
// for the model as those before it leave it: two edits of one record, both built from the same
// state, would leave only the later one's fields.
ModelEdit CombineEdits(std::string name, std::vector<ModelEdit> edits) {
    ModelEdit all;
    all.name = std::move(name);
    for (ModelEdit& e : edits)
        for (RecordChange& c : e.changes) all.changes.push_back(std::move(c));
    return all;
}

ModelEdit SetJoint(const HodModel& model, size_t joint, const HierJoint& v) {
    const HierJoint& old = RecordAt(model.structure.DTRM.HIER, joint, "joint");
    HierJoint next = old;
    const std::string what = JointWhat(old);
    Changed changed(what);
    // Changes of the other records that name this joint; they stay empty unless the name changes.
    std::vector<RecordChange> more;
    if (v.sName != old.sName) {
        TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
        // The new name differs from the joint's own at this point, so a match means the name is
        // taken. TakeText has already refused an empty one.
        if (JointNamed(model, v.sName))
            throw EditError("Another joint is named " + Quoted(v.sName) + "; a joint's name must be its own.");
        RenameJointReferences(model, joint, old.sName, v.sName, more);
    }
    if (v.sParent != old.sParent) {
        // The checks of the parent run on the model as it stands, before any rename, and so ask by
        // old.sName. They are skipped when the parent is unchanged, so a parent missing from the
        // file does not block other edits.
        if (old.sParent.empty()) throw EditError(what + " is the root; it cannot be given a parent.");
        if (!JointNamed(model, v.sParent))
            throw EditError("There is no joint " + Quoted(v.sParent) + " to be the parent of " + Quoted(old.sName) + ".");
        // With Root above Arm above Hand, Arm cannot go under Hand, because the climb from Hand
        // reaches Arm. A joint cannot be its own parent either, as Below is true for the joint
        // itself. Either would cut the branch off from the root in a circle.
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
    // These exist only after a rename, which has marked a field, so the edit already has its name
    // and its first change here.
    for (RecordChange& c : more) edit.changes.push_back(std::move(c));
    return edit;
}

ModelEdit SetNavLight(const HodModel& model, size_t navl, size_t light, const NavLight& v) {
    const NavLight& old = ItemAt(model.structure.NAVL, navl, &NavlRecord::lights, light, "navigation light", "NAVL");
    NavLight next = old;
    const std::string what = "Navigation light " + Quoted(old.sName);
    Changed changed(what);
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeInt(next.nUnknown2, v.nUnknown2, changed, "value");
    // Coords is no position in a light: its three members are the size, the phase and the
    // frequency. Each is taken by itself so that messages and the edit's name can tell them apart.
    TakeFloat(next.Coords.x, v.Coords.x, what + "'s size", changed, "size");
    TakeFloat(next.Coords.y, v.Coords.y, what + "'s phase", changed, "phase");
    TakeFloat(next.Coords.z, v.Coords.z, what + "'s frequency", changed, "frequency");
    TakeText(next.sType, v.sType, what + "'s type", changed, "type");
    for (size_t i = 0; i < 4; ++i) {
        if (SameBits(old.Colour[i], v.Colour[i])) continue;
        CheckChannel(what, i, v.Colour[i]);
        // Three forms of the channel are kept in step: the value, the value as the file is to hold
        // it, and the byte. A channel left alone keeps the last two as they were read, which can
        // differ from Colour where the file's number was outside 0 to 1.
        next.Colour[i] = next.ColourInFile[i] = v.Colour[i];
        next.ColourBytes[i] = ColourByte(v.Colour[i]);
        changed.Add("colour");
    }
    TakeFloat(next.fUnknown3, v.fUnknown3, what + "'s distance", changed, "distance");
    TakeInt(next.nUnknown4, v.nUnknown4, changed, "flags");
    return One(changed, {EditTarget::NavLight, navl, light, std::move(next)});
}

ModelEdit SetDockPath(const HodModel& model, size_t dock, size_t path, const DockPath& v) {
    const DockPath& old = ItemAt(model.structure.DOCK, dock, &DockRecord::paths, path, "dock path", "DOCK");
    DockPath next = old;
    const std::string what = "Dock path " + Quoted(old.sName);
    Changed changed(what);
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sAttach, v.sAttach, what + "'s joint", changed, "attached to");
    TakeText(next.sCanDockList, v.sCanDockList, what + "'s can-dock list", changed, "can dock");
    TakeText(next.sShareList, v.sShareList, what + "'s share list", changed, "share list");
    // The six numbers share one label, so the edit's name says "values" once, however many of them
    // change.
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "values");
    TakeInt(next.nUnknown2, v.nUnknown2, changed, "values");
    TakeInt(next.nUnknown3, v.nUnknown3, changed, "values");
    TakeInt(next.nUnknown4, v.nUnknown4, changed, "values");
    TakeInt(next.nUnknown5, v.nUnknown5, changed, "values");
    TakeInt(next.nUnknown6, v.nUnknown6, changed, "values");
    if (v.points.size() > 100000) throw EditError(what + " holds more points than a chunk can.");
    // A change of length is marked here because the loop may find nothing: points cut from the end
    // are not visited, and an added one could equal the blank point that resize makes.
    if (v.points.size() != old.points.size()) changed.Add("points");
    next.points.resize(v.points.size());
    // next.points has the length of v's list by now. A point past the old end is compared with a
    // blank one, and one before it with the old point in the same place.
    for (size_t i = 0; i < v.points.size(); ++i) {
        const std::string p = what + "'s point " + std::to_string(i + 1);
        PathPoint& q = next.points[i];
        const PathPoint& w = v.points[i];
        TakeCoord(q.Position, w.Position, p, changed, "point " + std::to_string(i + 1));
        TakeCoord(q.Angle, w.Angle, p + "'s angle", changed, "point " + std::to_string(i + 1));
        for (size_t k = 0; k < q.values.size(); ++k) {
            if (q.values[k] == w.values[k]) continue;
            // values holds integers, but those at 1 and 3 carry the bits of a float, so these two
            // must be finite. The others are taken as they come.
            if (k == 1 || k == 3) CheckNumber(p + (k == 1 ? "'s tolerance" : "'s speed"), FloatOfBits(w.values[k]));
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
    const MarkerRecord& old = RecordAt(model.structure.MRKR, marker, "marker");
    MarkerRecord next = old;
    const std::string what = "Marker " + Quoted(old.sName);
    Changed changed(what);
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sParent, v.sParent, what + "'s parent", changed, "parent");
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "head value");
    if (v.Block != old.Block) {
        // MarkerValues takes a marker, so the new block is put into an otherwise empty one to be
        // decoded.
        MarkerRecord probe;
        probe.Block = v.Block;
        const std::array<double, 7> values = MarkerValues(probe);
        const std::array<double, 7> was = MarkerValues(old);
        // Bits are compared for the reason given at SameBits: a value that the file already holds
        // is not checked again. Value 0 stands alone, 1 to 3 are the position and 4 to 6 the
        // rotation. Once the changed ones pass, the block is taken whole.
        for (size_t i = 0; i < 7; ++i)
            if (std::memcmp(&values[i], &was[i], 8) != 0) {
                CheckMarkerValue(what, i, values[i]);
                changed.Add(i == 0 ? "value" : i < 4 ? "position" : "rotation");
            }
        next.Block = v.Block;
    }
    return One(changed, {EditTarget::Marker, marker, 0, std::move(next)});
}

namespace {

// Serves the record types that have both sName and sParent. The parent is checked as a text only:
// it may be empty, and it is not looked up among the joints as SetJoint and SetMesh do.
template <typename Entry>
void TakeNames(Entry& next, const Entry& v, const std::string& what, Changed& changed) {
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sParent, v.sParent, what + "'s parent", changed, "parent");
}

}  // namespace

ModelEdit SetEngineShape(const HodModel& model, size_t shape, const DetailEntry& v) {
    const DetailEntry& old = RecordAt(model.structure.DTRM.ETSH, shape, "engine shape");
    DetailEntry next = old;
    const std::string what = "Engine shape " + Quoted(old.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    // The count must match because the loop below pairs the groups by number and next has only the
    // old ones. The number of points in a group may change.
    if (v.groups.size() != old.groups.size())
        throw EditError(what + " holds " + std::to_string(old.groups.size()) +
                        " groups of points; an edit keeps that many.");
    for (size_t g = 0; g < v.groups.size(); ++g)
        TakePoints(next.groups[g], v.groups[g], what + "'s group " + std::to_string(g + 1), changed, "points");
    // Coords repeats the points of the last group, so it is copied again after the groups are
    // taken; otherwise the record would hold two versions of them.
    if (!next.groups.empty()) next.Coords = next.groups.back();
    return One(changed, {EditTarget::EngineShape, shape, 0, std::move(next)});
}

ModelEdit SetEngineBurn(const HodModel& model, size_t burn, const BurnEntry& v) {
    const BurnEntry& old = RecordAt(model.structure.DTRM.BURN, burn, "engine burn");
    BurnEntry next = old;
    const std::string what = "Engine burn " + Quoted(old.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    // Despite its prefix nUnknown1 is a float in this record, so it goes through the number check;
    // in the bounding points below it is an integer.
    TakeFloat(next.nUnknown1, v.nUnknown1, what + "'s value", changed, "value");
    TakePoints(next.Coords, v.Coords, what, changed, "points");
    return One(changed, {EditTarget::EngineBurn, burn, 0, std::move(next)});
}

ModelEdit SetBoundingPoints(const HodModel& model, size_t bndv, const BndvEntry& v) {
    const BndvEntry& old = RecordAt(model.structure.DTRM.BNDV, bndv, "bounding points");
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
    // A row whose sSTAT is empty counts as no material and is refused like a number past the end.
    if (material >= table.size() || table[material].sSTAT.empty())
        throw EditError("The model has no material " + std::to_string(material + 1) + ".");
    const STATRecord& old = table[material];
    STATRecord next = old;
    const std::string what = "Material " + Quoted(old.sName);
    Changed changed(what);
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "value");
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name", false);
    TakeText(next.sType, v.sType, what + "'s shader", changed, "shader", false);
    // Layers are paired by number below, so their count is fixed.
    if (v.layers.size() != old.layers.size())
        throw EditError(what + " has " + std::to_string(old.layers.size()) + " layers; an edit keeps that many.");
    for (size_t i = 0; i < v.layers.size(); ++i) {
        STATLayer& l = next.layers[i];
        const STATLayer& w = v.layers[i];
        const std::string layer = what + "'s layer " + std::to_string(i + 1);
        const std::string label = "layer " + std::to_string(i + 1);
        TakeInt(l.nUnknown1, w.nUnknown1, changed, label);
        // The last layer of a material that was cut short ends after that field, so what v holds
        // for the rest of it is passed over without an error.
        if (!old.layersComplete && i + 1 == old.layers.size()) continue;  // it holds its first field only
        // Whether a layer takes a texture or plain values is decided by the model's record; the
        // flag in v is not read. The range is tested only when the index changes: with 4 textures,
        // 0 to 3 pass.
        if (l.hasTexture && w.nTextureIndex != l.nTextureIndex) {
            const size_t textures = model.textures.LMIP.size();
            if (w.nTextureIndex < 0 || static_cast<size_t>(w.nTextureIndex) >= textures)
                throw EditError(layer + " cannot take texture " + std::to_string(w.nTextureIndex) + ": the model's textures are numbered 0 to " +
                                std::to_string(static_cast<int64_t>(textures) - 1) + ".");
            l.nTextureIndex = w.nTextureIndex;
            changed.Add(label + " texture");
        }
        // Values are compared in pairs, so a layer keeps as many as it has; the message gives that
        // number.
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
    LMIPRecord next = RecordAt(model.textures.LMIP, texture, "texture");
    // Built before the name is taken, so that messages and the edit's name show the texture under
    // its old name.
    const std::string what = "Texture " + Quoted(next.sName);
    Changed changed(what);
    TakeText(next.sName, std::string(name), what + "'s new name", changed, "name", false);
    return One(changed, {EditTarget::Texture, texture, 0, std::move(next)});
}

ModelEdit SetMesh(const HodModel& model, size_t mesh, const MULTRecord& v) {
    const MULTRecord& old = RecordAt(model.meshes.MULT, mesh, "mesh");
    MULTRecord next = old;
    const std::string what = "Mesh " + Quoted(old.sMULTName);
    Changed changed(what);
    TakeText(next.sMULTName, v.sMULTName, what + "'s new name", changed, "name");
    // A new joint must exist, unless the model has no joints at all. The test is skipped while the
    // joint stays the same, so a mesh that hangs from an unknown name can still be given a new
    // name of its own.
    if (v.sName != old.sName && !JointNamed(model, v.sName) && !model.structure.DTRM.HIER.empty())
        throw EditError("There is no joint " + Quoted(v.sName) + " for " + what + " to hang from.");
    TakeText(next.sName, v.sName, what + "'s joint", changed, "joint", false);
    return One(changed, {EditTarget::Mesh, mesh, 0, std::move(next)});
}

ModelEdit SetGlow(const HodModel& model, size_t glow, const GlowRecord& v) {
    GlowRecord next = RecordAt(model.structure.GLOW, glow, "glow mesh");
    const std::string what = "Glow mesh " + Quoted(next.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "values");
    TakeInt(next.nLevel, v.nLevel, changed, "values");
    TakeInt(next.nUnknown3, v.nUnknown3, changed, "values");
    return One(changed, {EditTarget::Glow, glow, 0, std::move(next)});
}

namespace {

// The box and the sphere are taken separately, and neither is worked out from the other: a caller
// who changes the box gives the sphere to go with it. The sphere's four floats are its centre and
// then its radius.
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
    ColdRecord next = RecordAt(model.structure.COLD, cold, "collision mesh");
    const std::string what = "Collision mesh " + Quoted(next.sName);
    Changed changed(what);
    // Without the last argument an empty name is allowed, as it is for a mesh's own name.
    TakeText(next.sName, v.sName, what + "'s new name", changed, "name");
    TakeBounds(next.BBOX, next.BSPH, v.BBOX, v.BSPH, what, changed);
    return One(changed, {EditTarget::Collision, cold, 0, std::move(next)});
}

ModelEdit SetBattleScar(const HodModel& model, size_t bsrm, const BsrmRecord& v) {
    BsrmRecord next = RecordAt(model.structure.BSRM, bsrm, "battle-scar mesh");
    const std::string what = "Battle-scar mesh " + Quoted(next.sName);
    Changed changed(what);
    TakeNames(next, v, what, changed);
    TakeInt(next.nUnknown1, v.nUnknown1, changed, "values");
    TakeInt(next.nUnknown2, v.nUnknown2, changed, "values");
    TakeBounds(next.BBOX, next.BSPH, v.BBOX, v.BSPH, what, changed);
    return One(changed, {EditTarget::BattleScar, bsrm, 0, std::move(next)});
}

ModelEdit SetOwnerName(const HodModel& model, std::string_view owner) {
    // The flag counts as well as the text. A model without an owner record that is given an empty
    // name still gets an edit, one that adds the record.
    if (model.structure.hasINFO && model.structure.INFO.sName == owner) return {};
    CheckText("The owner name", owner, true);
    // SetOwner's work done on a copy of what it touches.
    HodModel probe;
    // Only these members are filled in, which spares copying the meshes and textures. If SetOwner
    // comes to read more of the model, it has to be copied here too.
    probe.fileBytes = model.fileBytes;
    probe.structure.INFO = model.structure.INFO;
    probe.structure.hasINFO = model.structure.hasINFO;
    probe.chunks = model.chunks;
    SetOwner(probe, owner);
    ModelEdit edit;
    edit.name = "Owner";
    edit.changes.push_back({EditTarget::Owner, 0, 0, OwnerState{std::move(probe.structure.INFO), true}});
    // A different count means that the owner needed a new entry in the chunk order. A plain change
    // of name leaves the order alone, and the edit has one change.
    if (probe.chunks.size() != model.chunks.size())
        edit.changes.push_back({EditTarget::ChunkList, 0, 0, std::move(probe.chunks)});
    return edit;
}

namespace {

// A record added whose texts were built in code: counts that give each text
// its zero byte, as real files end them.
void EndInZero(int32_t& count, const std::string& text, std::span<const uint8_t> asRead) {
    // A text that still has its bytes as read keeps the count that came with them. Without them,
    // "Nav1" gets a count of 5, its four letters and the zero.
    if (asRead.empty()) count = static_cast<int32_t>(text.size() + 1);
}

// The changes that take a record out of a table the chunk order names, or
// add one: the table and the order as they are to stand.
template <typename Change>
ModelEdit TableAndOrder(const HodModel& model, std::string name, Change&& change) {
    // The probe holds nothing but the markers and the chunk order, and only these two are taken
    // from it afterwards. Whatever else change reads is empty, and whatever else it writes is
    // lost.
    HodModel probe;
    probe.structure.MRKR = model.structure.MRKR;
    probe.chunks = model.chunks;
    change(probe);
    ModelEdit edit;
    edit.name = std::move(name);
    // The order names markers by their place in the table, so the two belong in one edit; with
    // only one of them applied, entries would name the wrong marker or none.
    edit.changes.push_back({EditTarget::MarkerTable, 0, 0, std::move(probe.structure.MRKR)});
    edit.changes.push_back({EditTarget::ChunkList, 0, 0, std::move(probe.chunks)});
    return edit;
}

}  // namespace

ModelEdit AddNavLight(const HodModel& model, size_t navl, const NavLight& v) {
    const auto& s = model.structure;
    if (navl >= s.NAVL.size()) throw EditError("The model has no NAVL chunk " + std::to_string(navl + 1) + " to add a light to.");
    const std::string what = "The new navigation light";
    // A new light has no old record to compare with, so each of its texts and floats is checked,
    // where SetNavLight checks only those that differ.
    CheckText(what + "'s name", v.sName, false);
    CheckText(what + "'s type", v.sType, true);
    CheckNumber(what + "'s size", v.Coords.x);
    CheckNumber(what + "'s phase", v.Coords.y);
    CheckNumber(what + "'s frequency", v.Coords.z);
    CheckNumber(what + "'s distance", v.fUnknown3);
    // The copy can be fitted to the file's form: colour numbers, colour bytes and text counts are
    // set in it, while v stays as the caller gave it.
    NavLight light = v;
    for (size_t i = 0; i < 4; ++i) {
        CheckChannel(what, i, v.Colour[i]);
        // The colour as the file is to hold it, unless it is the copied light's own.
        if (!SameBits(ClampColour(light.ColourInFile[i]), v.Colour[i])) light.ColourInFile[i] = v.Colour[i];
        // The byte is set for each channel, whether or not the file's number was kept, so it
        // agrees with Colour.
        light.ColourBytes[i] = ColourByte(v.Colour[i]);
    }
    EndInZero(light.nNameLength, light.sName, light.nameBytes);
    EndInZero(light.nTypeLength, light.sType, light.typeBytes);
    return ListEdit(s.NAVL, navl, &NavlRecord::lights, EditTarget::NavLightChunk, "Add navigation light " + Quoted(v.sName),
                    [&](std::vector<NavLight>& lights) { lights.push_back(std::move(light)); });
}

ModelEdit RemoveNavLight(const HodModel& model, size_t navl, size_t light) {
    return RemoveItem(model.structure.NAVL, navl, &NavlRecord::lights, light, EditTarget::NavLightChunk,
                      "navigation light", "NAVL");
}

ModelEdit AddDockPath(const HodModel& model, size_t dock, const DockPath& v) {
    const auto& s = model.structure;
    if (dock >= s.DOCK.size()) throw EditError("The model has no DOCK chunk " + std::to_string(dock + 1) + " to add a path to.");
    const std::string what = "The new dock path";
    CheckText(what + "'s name", v.sName, false);
    CheckText(what + "'s joint", v.sAttach, true);
    CheckText(what + "'s can-dock list", v.sCanDockList, true);
    CheckText(what + "'s share list", v.sShareList, true);
    // The same limit as in SetDockPath, tested before the loop so that an oversized list is not
    // walked point by point.
    if (v.points.size() > 100000) throw EditError(what + " holds more points than a chunk can.");
    for (size_t i = 0; i < v.points.size(); ++i) {
        const std::string p = what + "'s point " + std::to_string(i + 1);
        const PathPoint& q = v.points[i];
        for (const float f : {q.Position.x, q.Position.y, q.Position.z}) CheckNumber(p, f);
        for (const float f : {q.Angle.x, q.Angle.y, q.Angle.z}) CheckNumber(p + "'s angle", f);
        // These two are stored as integers with a float's bits and must be finite; the point's
        // other values are not checked.
        CheckNumber(p + "'s tolerance", FloatOfBits(q.values[1]));
        CheckNumber(p + "'s speed", FloatOfBits(q.values[3]));
    }
    DockPath path = v;
    EndInZero(path.nNameLength, path.sName, path.nameBytes);
    EndInZero(path.nAttachLength, path.sAttach, path.attachBytes);
    EndInZero(path.nCanDockListLength, path.sCanDockList, path.canDockListBytes);
    EndInZero(path.nShareListLength, path.sShareList, path.shareListBytes);
    return ListEdit(s.DOCK, dock, &DockRecord::paths, EditTarget::DockChunk, "Add dock path " + Quoted(v.sName),
                    [&](std::vector<DockPath>& paths) { paths.push_back(std::move(path)); });
}

ModelEdit RemoveDockPath(const HodModel& model, size_t dock, size_t path) {
    return RemoveItem(model.structure.DOCK, dock, &DockRecord::paths, path, EditTarget::DockChunk, "dock path", "DOCK");
}

ModelEdit AddMarker(const HodModel& model, const MarkerRecord& v) {
    const std::string what = "The new marker";
    CheckText(what + "'s name", v.sName, false);
    CheckText(what + "'s parent", v.sParent, true);
    const std::array<double, 7> values = MarkerValues(v);
    for (size_t i = 0; i < 7; ++i) CheckMarkerValue(what, i, values[i]);
    MarkerRecord marker = v;
    EndInZero(marker.nNameLength, marker.sName, marker.nameBytes);
    EndInZero(marker.nParentLength, marker.sParent, marker.parentBytes);
    // v may be a copy of a marker that was read from the file, and the new one must not carry that
    // marker's offset.
    marker.offset = -1;
    return TableAndOrder(model, "Add marker " + Quoted(v.sName), [&](HodModel& probe) {
        auto& table = probe.structure.MRKR;
        // The record goes in first, so that the entry made below names a marker that is already in
        // the table.
        table.push_back(std::move(marker));
        // After the last marker, or as the last chunk of FORM DTRM.
        const int last = table.size() > 1 ? EntryOf(probe, ChunkKind::MRKR, table.size() - 2) : -1;
        // With 3 markers before, the table now has 4: the entry of marker 2 is looked up, and
        // marker 3 goes right behind it under the same parent. last is -1 when this is the first
        // marker. A model with an empty chunk order gets the record and no entry.
        if (last >= 0 && !probe.chunks.empty())
            InsertChunk(probe, static_cast<size_t>(last) + 1, ChunkKind::MRKR, table.size() - 1,
                        probe.chunks[static_cast<size_t>(last)].parent);
        else if (!probe.chunks.empty())
            AddChunk(probe, ChunkKind::MRKR, table.size() - 1, FormEntry(probe, ChunkKind::DTRM));
    });
}

// RecordAt runs while the arguments are made, so a number out of range throws before the probe
// exists and before RemoveRecord is given it.
ModelEdit RemoveMarker(const HodModel& model, size_t marker) {
    return TableAndOrder(model, "Remove marker " + Quoted(RecordAt(model.structure.MRKR, marker, "marker").sName),
                         [&](HodModel& probe) { RemoveRecord(probe, ChunkKind::MRKR, marker); });
}

namespace {

// A power of two has a single bit set, and taking 1 away clears it: 8 & 7 is 0, but 6 & 5 is 4.
// Zero would pass that test, hence n > 0.
bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

ModelEdit ReplaceTexture(const HodModel& model, size_t texture, const TextureImage& image, std::string_view format) {
    const LMIPRecord& old = RecordAt(model.textures.LMIP, texture, "texture");
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    if (!PowerOfTwo(image.width) || !PowerOfTwo(image.height))
        throw EditError("The image is " + size + " pixels; a texture's sides must be powers of two (1, 2, 4, ... 8192).");
    if (image.width > 8192 || image.height > 8192)
        throw EditError("The image is " + size + " pixels; a texture's sides are at most 8192.");
    // Both sides lie between 1 and 8192 by now, so the product is at most 268,435,456 and the
    // casts of signed sides lose nothing. With the side checks moved below, a negative side would
    // turn into a huge number.
    if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        throw EditError("The image's pixels do not fill its " + size + " size.");
    // An empty format means no wish: the texture keeps its present format if that is one of the
    // four, and otherwise the image decides. A format given by the caller is used as it is or
    // refused.
    std::string chosen(format);
    if (chosen.empty())
        chosen = old.sType == "DXT1" || old.sType == "DXT3" || old.sType == "DXT5" || old.sType == "8888"
                     ? old.sType
                     : ChooseTextureFormat(image);
    if (chosen != "DXT1" && chosen != "DXT3" && chosen != "DXT5" && chosen != "8888")
        throw EditError("A texture is encoded as DXT1, DXT3, DXT5 or 8888, not " + Quoted(chosen) + ".");
    EncodedTexture encoded;
    try {
        // The encoder's own error is turned into an EditError, the kind that the other refusals
        // here use.
        encoded = EncodeTexture(image, chosen);
    } catch (const HodError& e) {
        throw EditError(std::string("The image cannot be encoded: ") + e.what() + ".");
    }
    // Begins as the old record, so what SetTextureLevels does not set, such as the name used
    // below, stays with the texture.
    LMIPRecord next = old;
    SetTextureLevels(next, encoded);
    // The change swaps the list whole, so it has to carry the buffers from before; without them
    // the model would let go of bytes that other records may point into.
    std::vector<SharedBytes> made = model.madeBytes;
    made.push_back(encoded.bytes);
    ModelEdit edit;
    edit.name = "Replace texture " + Quoted(old.sName);
    // The bytes first, so that the record never points at bytes the model does not hold.
    edit.changes.push_back({EditTarget::MadeBytes, 0, 0, std::move(made)});
    edit.changes.push_back({EditTarget::Texture, texture, 0, std::move(next)});
    return edit;
}

namespace {

// What names the joint `name` besides the joint itself: "the joint \"Gun\"",
// "a mesh", ...; empty when nothing does.
std::string NamedBy(const HodModel& m, size_t joint, const std::string& name) {
    // Stops at the first record found, as one is enough to refuse a removal. The order of the
    // searches settles which one the message names when several hang from the joint.
    const StructureTables& s = m.structure;
    for (size_t i = 0; i < s.DTRM.HIER.size(); ++i)
        if (i != joint && s.DTRM.HIER[i].sParent == name) return "the joint " + Quoted(s.DTRM.HIER[i].sName);
    auto parentOf = [&](const auto& table, const char* what) -> std::string {
        for (const auto& r : table)
            if (r.sParent == name) return std::string(what) + " " + Quoted(r.sName);
        return {};
    };
    // The six texts are made before the loop looks at the first, so each of these tables is
    // searched; the first text that is not empty is returned.
    for (const std::string& by : {parentOf(s.DTRM.ETSH, "the engine shape"), parentOf(s.DTRM.BURN, "the engine burn"),
                                  parentOf(s.DTRM.BNDV, "the bounding points"), parentOf(s.MRKR, "the marker"),
                                  parentOf(s.GLOW, "the glow mesh"), parentOf(s.BSRM, "the battle-scar mesh")})
        if (!by.empty()) return by;
    for (const DockRecord& d : s.DOCK)
        for (const DockPath& p : d.paths)
            if (p.sAttach == name) return "the dock path " + Quoted(p.sName);
    for (const NavlRecord& n : s.NAVL)
        for (const NavLight& l : n.lights)
            if (l.sName == name) return "the navigation light " + Quoted(l.sName);
    for (const MULTRecord& mesh : m.meshes.MULT)
        if (mesh.sName == name) return "the mesh " + Quoted(mesh.sMULTName);
    for (const GOBGRecord& mesh : m.meshes.GOBG)
        if (mesh.sName == name) return "the mesh " + Quoted(mesh.sGOBGName);
    return {};
}

}  // namespace

ModelEdit AddJoint(const HodModel& model, const HierJoint& v) {
    const StructureTables& s = model.structure;
    if (s.DTRM.HIER.empty()) throw EditError("The model has no joints; a joint is added under one of them.");
    const std::string what = "The new joint";
    CheckText(what + "'s name", v.sName, false);
    if (JointNamed(model, v.sName)) throw EditError("Another joint is named " + Quoted(v.sName) + "; a joint's name must be its own.");
    // The 0 is only a start value: it is used further on only after JointNamed has found the
    // parent and stored its place.
    size_t parent = 0;
    if (!JointNamed(model, v.sParent, &parent))
        throw EditError("There is no joint " + Quoted(v.sParent) + " to be the parent of " + Quoted(v.sName) + ".");
    // Pairs each triple with its word for the message, so one line checks all twelve numbers.
    for (const auto& [c, field] : {std::pair{v.Offset, "offset"}, std::pair{v.Rotation, "rotation"},
                                   std::pair{v.Scale, "scale"}, std::pair{v.Shear, "orientation"}})
        for (const float f : {c.x, c.y, c.z}) CheckNumber(what + "'s " + field, f);
    HierJoint joint = v;
    // Real files count a joint's names without a zero byte.
    if (joint.nameBytes.empty()) joint.nNameLength = static_cast<int32_t>(joint.sName.size());
    if (joint.parentBytes.empty()) joint.nParentLength = static_cast<int32_t>(joint.sParent.size());
    // The joint is added at the end, so the places of the others, and the tree nodes that hold
    // them, stay as they are.
    std::vector<HierJoint> joints = s.DTRM.HIER;
    joints.push_back(std::move(joint));
    std::vector<HierarchyNode> tree = s.tree;
    std::unordered_set<std::string> keys;
    std::string parentKey;
    for (const HierarchyNode& n : tree) {
        keys.insert(n.node.key);
        // The parent's node is found by the joint's place, not by its name, because a key can
        // differ from the text (see below). If the tree has no node for the parent, the key stays
        // empty.
        if (n.kind == TreeNodeKind::Joint && n.index == parent) parentKey = n.node.key;
    }
    HierarchyNode node;
    node.node.parentKey = parentKey;
    node.node.key = v.sName;
    // A key must be the node's own. If "Gun" and "Gun (2)" are taken, the new node gets "Gun (3)",
    // while the text shown is still "Gun".
    for (size_t k = 2; keys.count(node.node.key); ++k) node.node.key = v.sName + " (" + std::to_string(k) + ")";
    node.node.text = v.sName;
    node.kind = TreeNodeKind::Joint;
    // joints already holds the new joint, so its last place is the one the node must name.
    node.index = joints.size() - 1;
    tree.push_back(std::move(node));
    ModelEdit edit;
    edit.name = "Add joint " + Quoted(v.sName);
    edit.changes.push_back({EditTarget::JointTable, 0, 0, std::move(joints)});
    edit.changes.push_back({EditTarget::Tree, 0, 0, std::move(tree)});
    return edit;
}

ModelEdit RemoveJoint(const HodModel& model, size_t joint) {
    const StructureTables& s = model.structure;
    // RecordAt checks the number here, which the plain indexing on the next line relies on. The
    // name is copied so that it can be used in each message.
    const std::string name = RecordAt(s.DTRM.HIER, joint, "joint").sName;
    if (s.DTRM.HIER[joint].sParent.empty()) throw EditError("Joint " + Quoted(name) + " is the root; it cannot be taken out.");
    // Nothing is removed along with the joint: whatever hangs from it must be moved or taken out
    // first. In return no reference in the searched tables needs mending afterwards.
    if (const std::string by = NamedBy(model, joint, name); !by.empty())
        throw EditError("Joint " + Quoted(name) + " cannot be taken out: " + by + " hangs from it.");
    std::vector<HierJoint> joints = s.DTRM.HIER;
    joints.erase(joints.begin() + static_cast<std::ptrdiff_t>(joint));
    std::vector<HierarchyNode> tree;
    // Each node is a copy, so its index can be lowered without touching the model's tree.
    for (HierarchyNode n : s.tree) {
        if (n.kind == TreeNodeKind::Joint && n.index == joint) continue;
        // Joints behind the removed one move up a place: with joint 2 gone, a node for joint 5
        // must name 4, while one for joint 1 stays. The upper bound leaves alone an index that
        // names no joint.
        if (n.kind == TreeNodeKind::Joint && n.index > joint && n.index < s.DTRM.HIER.size()) --n.index;
        tree.push_back(std::move(n));
    }
    ModelEdit edit;
    edit.name = "Remove joint " + Quoted(name);
    // The nodes' lowered indexes fit only the shorter table, so both changes travel in one edit
    // and are undone together.
    edit.changes.push_back({EditTarget::JointTable, 0, 0, std::move(joints)});
    edit.changes.push_back({EditTarget::Tree, 0, 0, std::move(tree)});
    return edit;
}

}  // namespace tessary
