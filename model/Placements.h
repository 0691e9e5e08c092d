#pragma once

#include <string>
#include <vector>

#include "model/Geometry.h"

namespace tessary {

// Where the model's structure stands: markers, navigation lights, dock paths,
// engine burns and shapes as points, glow and collision forms as meshes, each
// in the space of the joint it hangs from. Plain data, computed on request.

// A marker's 56-byte block holds seven little-endian doubles: one that is 0 in
// every real file, the marker's position, and its rotation (radians about X,
// then Y, then Z), both in the space of the marker's parent joint.
struct MarkerPlacement {
    double lead = 0;
    Vec3 position{};
    Vec3 rotation{};
};
MarkerPlacement MarkerPlace(const MarkerRecord& marker);

// Named points under a joint: one for a marker or a navigation light, a
// dock path's points in order, an engine burn's points, one engine shape.
struct JointPoints {
    std::string name;
    std::string jointName;  // the joint whose space the points are in
    int joint = -1;         // its index in JointHierarchy; -1: the model's own space
    std::vector<Vec3> points;
};

// Each marker at its position.
std::vector<JointPoints> MarkerPoints(const HodModel& model, const std::vector<JointNode>& joints);

// Each navigation light at the origin of the joint that has its name (the
// light record's own three numbers are not a position: they read like 5, 0,
// 0.3). A light without such a joint is left out.
std::vector<JointPoints> NavLightPoints(const HodModel& model, const std::vector<JointNode>& joints);

// Each dock path's points, in the space of the joint it is attached to; a
// path attached to a name that is no joint ("World" in the real files) is in
// the model's space.
std::vector<JointPoints> DockPathPoints(const HodModel& model, const std::vector<JointNode>& joints);

// Each engine burn's points as stored (BURN), then each group of each engine
// shape (ETSH), under their parent joints.
std::vector<JointPoints> EngineBurnPoints(const HodModel& model, const std::vector<JointNode>& joints);
std::vector<JointPoints> EngineShapePoints(const HodModel& model, const std::vector<JointNode>& joints);

// The glow forms (GLOW, under their parent joints) and the collision forms
// (COLD, under the joint of their name) as meshes of one primitive each, of
// kind "GLOW" and "COLD"; triangles past the vertices or over a position that
// is not finite are left out and counted.
std::vector<MeshGeometry> GlowMeshes(const HodModel& model, const std::vector<JointNode>& joints);
std::vector<MeshGeometry> CollisionMeshes(const HodModel& model, const std::vector<JointNode>& joints);

}  // namespace tessary
