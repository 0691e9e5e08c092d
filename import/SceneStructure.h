#pragma once

// The structure the export writes as empties and meshes of their own, read
// back from the scene: dock paths (a chain of points below the path's
// node), engine shapes and burns (a node per point), bounding volumes, and
// the glow, collision and bounded meshes.
//
// Each record the scene holds is made from its node: the points from the
// transforms, every other field from the extras. A record of the base (the
// model the import started from) is matched by its kind and name: one the
// scene leaves within 1e-5 of the base's values keeps the base's bytes
// (a mesh: the same triangles), a changed one takes the scene's values, one
// the scene does not hold is taken out, and one the base lacks is added.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "import/GltfScene.h"
#include "model/HodModel.h"

namespace tessary {

// One of the export's nodes for a record of the structure.
struct StructureNode {
    int node = -1;
    // The export's kind: "DOCK", "ETSH", "BURN", "BNDV" (empties); "GLOW",
    // "COLD", "BSRM" (meshes).
    std::string kind;
    std::string joint;  // the joint it stands under, as the file names it; empty for none
    // A mesh: its level, and its vertices into its joint's space.
    int32_t lod = 0;
    Matrix4d toJoint{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Takes the records of the empties' and meshes' kinds from the scene into
// `model`. With `withBase` the model is the base's and keeps what the
// scene did not change; without, the records are added to it. `levels`: the
// levels of detail the scene holds (a glow mesh of another level is kept as
// the base holds it). One log line per kind says what came from where.
void StructureFromScene(Scene& scene, const std::vector<StructureNode>& nodes, const std::set<int32_t>& levels,
                        bool withBase, HodModel& model, std::vector<std::string>& log,
                        std::vector<std::string>& problems);

}  // namespace tessary
