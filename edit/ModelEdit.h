#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/HodModel.h"
#include "model/TextureImage.h"

namespace tessary {

// Edits of a model, shared by the window (each one an undo command) and the
// JSON path: one operation per kind of record. An operation takes the record
// as it is to stand, checks every value that differs from the model's and
// refuses the first that does not fit with an EditError, before anything
// changes; otherwise it returns a ModelEdit. Applying that edit puts the new
// records in place and returns the edit that puts the old ones back, so that
// undoing every edit gives the model as read and the writer the file's bytes.

// A value that does not fit its field, said in one plain sentence (UTF-8,
// as the edits' names: the model's 8-bit names in them are converted).
class EditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which record of the model an edit replaces.
enum class EditTarget {
    Joint,           // structure.DTRM.HIER[index]
    NavLight,        // structure.NAVL[index].lights[item]
    DockPath,        // structure.DOCK[index].paths[item]
    Marker,          // structure.MRKR[index]
    EngineShape,     // structure.DTRM.ETSH[index]
    EngineBurn,      // structure.DTRM.BURN[index]
    BoundingPoints,  // structure.DTRM.BNDV[index]
    Material,        // materials.materials[index]
    Texture,         // textures.LMIP[index]
    Mesh,            // meshes.MULT[index]
    Glow,            // structure.GLOW[index]
    Collision,       // structure.COLD[index]
    BattleScar,      // structure.BSRM[index]
    Owner,           // structure.INFO and hasINFO
    Tree,            // structure.tree
    ChunkList,       // chunks
    NavLightChunk,   // structure.NAVL[index], its lights added or taken out
    DockChunk,       // structure.DOCK[index], its paths added or taken out
    MarkerTable,     // structure.MRKR, a marker added or taken out
    MadeBytes,       // madeBytes, the bytes of a texture encoded
    JointTable,      // structure.DTRM.HIER, a joint added or taken out
};

// FORM INFO as an edit replaces it: the record and whether the model has one.
struct OwnerState {
    InfoRecord info;
    bool hasINFO = false;
};

using EditRecord = std::variant<HierJoint, NavLight, DockPath, MarkerRecord, DetailEntry, BurnEntry, BndvEntry,
                                STATRecord, LMIPRecord, MULTRecord, GlowRecord, ColdRecord, BsrmRecord, OwnerState,
                                std::vector<HierarchyNode>, std::vector<ChunkEntry>, NavlRecord, DockRecord,
                                std::vector<MarkerRecord>, std::vector<SharedBytes>, std::vector<HierJoint>>;

// One record as it is to stand, and where.
struct RecordChange {
    EditTarget target = EditTarget::Joint;
    size_t index = 0;
    size_t item = 0;
    EditRecord record;
};

// One edit: what it does in a few words ("Joint Root: offset"), and the
// records it replaces, in order. An edit with no changes changes nothing.
struct ModelEdit {
    std::string name;
    std::vector<RecordChange> changes;
    bool Empty() const { return changes.empty(); }
};

// Puts the edit's records in place and returns the edit that undoes it (the
// records as they stood, in the reverse order). Throws EditError, changing
// nothing, when a record it names is not in the model.
ModelEdit ApplyEdit(HodModel& model, const ModelEdit& edit);

// Whether `later` changes what `earlier` changed and nothing else (the same
// record, the same fields): a window folds the two into one undo step (a
// value dragged), undone by `earlier`'s undo.
bool MergesWith(const ModelEdit& earlier, const ModelEdit& later);

// Edits made one after the other (each built on the model the earlier ones
// left) as one edit: their changes in order.
ModelEdit CombineEdits(std::string name, std::vector<ModelEdit> edits);

// The operations. Each takes the record as it is to stand (a copy of the
// model's with some fields changed) and uses the fields it names; the
// others are the model's. Names are 8-bit text as the file holds them.

// A joint: its name (the records that name it as their parent or joint follow;
// no other joint may have the name), its parent (another joint, not one below
// it), Offset, Rotation, Scale, Shear (orientation) and ByteData.
ModelEdit SetJoint(const HodModel& model, size_t joint, const HierJoint& values);

// A navigation light: every field (name, nUnknown2, Coords: size, phase and
// frequency, sType, Colour red, green, blue, alpha in 0..1, fUnknown3, nUnknown4).
ModelEdit SetNavLight(const HodModel& model, size_t navl, size_t light, const NavLight& values);

// A dock path: its texts (name, attach, can-dock and share lists), its
// values nUnknown1 to nUnknown6 and its points (position, angle, values;
// the point's tolerance and speed are values[1] and values[3] as float
// bits). Points may be added or removed.
ModelEdit SetDockPath(const HodModel& model, size_t dock, size_t path, const DockPath& values);

// A marker: its name, parent, nUnknown1 and Block (MarkerBlock).
ModelEdit SetMarker(const HodModel& model, size_t marker, const MarkerRecord& values);
// A marker's seven values (MarkerValues) as its 56-byte block.
std::array<uint8_t, 56> MarkerBlock(const std::array<double, 7>& values);

// An engine shape (its name, parent and groups of points), an engine burn
// (name, parent, Coords, nUnknown1), bounding points (name, parent, Coords,
// nUnknown1).
ModelEdit SetEngineShape(const HodModel& model, size_t shape, const DetailEntry& values);
ModelEdit SetEngineBurn(const HodModel& model, size_t burn, const BurnEntry& values);
ModelEdit SetBoundingPoints(const HodModel& model, size_t bndv, const BndvEntry& values);

// A material: nUnknown1, its name, its shader (sType) and each layer's
// nUnknown1, texture (nTextureIndex, a texture of the model), values and
// name. The layers stay as many as they are.
ModelEdit SetMaterial(const HodModel& model, size_t material, const STATRecord& values);

// A texture's name, a mesh's names (sMULTName; sName, a joint of the model).
ModelEdit SetTextureName(const HodModel& model, size_t texture, std::string_view name);
ModelEdit SetMesh(const HodModel& model, size_t mesh, const MULTRecord& values);

// A glow mesh's names (name, parent) and nUnknown1 to nUnknown3; a collision
// mesh's name, bounding box and sphere; a battle-scar mesh's names, values,
// bounding box and sphere.
ModelEdit SetGlow(const HodModel& model, size_t glow, const GlowRecord& values);
ModelEdit SetCollision(const HodModel& model, size_t cold, const ColdRecord& values);
ModelEdit SetBattleScar(const HodModel& model, size_t bsrm, const BsrmRecord& values);

// Records added and taken out where the format allows: a navigation light
// at the end of its NAVL chunk, a dock path at the end of its DOCK chunk, a
// marker (a FORM MRKR of its own, after the model's last marker or at the end
// of FORM DTRM). The record added is `values` with its values checked as the
// operations above check them: a copy of one of the model's records with
// fields changed, or one built in code (its texts then end in a zero byte).
ModelEdit AddNavLight(const HodModel& model, size_t navl, const NavLight& values);
ModelEdit RemoveNavLight(const HodModel& model, size_t navl, size_t light);
ModelEdit AddDockPath(const HodModel& model, size_t dock, const DockPath& values);
ModelEdit RemoveDockPath(const HodModel& model, size_t dock, size_t path);
ModelEdit AddMarker(const HodModel& model, const MarkerRecord& values);
ModelEdit RemoveMarker(const HodModel& model, size_t marker);
// A joint added at the end of HIER, under another joint (its name the
// joint's own), with its node in the tree; a joint taken out that no record
// names (no joint below it, no mesh, light, path or marker on it).
ModelEdit AddJoint(const HodModel& model, const HierJoint& values);
ModelEdit RemoveJoint(const HodModel& model, size_t joint);

// A texture's levels replaced by the image's whole mip chain (each level
// half the one before, down to 1 x 1), encoded in `format` ("DXT1", "DXT3",
// "DXT5" or "8888"; empty: the texture's own format, or, for a format the
// encoder does not write, DXT5 for an image with alpha and DXT1 without).
// The image may be of another size than the texture; its sides must be
// powers of two up to 8192.
ModelEdit ReplaceTexture(const HodModel& model, size_t texture, const TextureImage& image,
                         std::string_view format = {});

// The owner name of FORM INFO (a model without one gets one, as writer/Edits.h's SetOwner).
ModelEdit SetOwnerName(const HodModel& model, std::string_view owner);

// The longest name a counted text holds: 32,767 bytes with its zero byte.
inline constexpr size_t kLongestName = 32766;

}  // namespace tessary
