/*
 * Flattens a model into a ModelScene in three steps that must run in order. Builder::Meshes places
 * each mesh in the model's space and appends vertices, indices, draws and parts, decoding a
 * diffuse texture when a draw first needs it. Builder::Overlays then gathers the structure's
 * points, lines and triangles, and folds the bounds of the finished parts into the whole scene's
 * box. Last, BuildScene summarises each level and has AddCoarseDraws add a simplified index run
 * for the large ones. All steps write to the same scene, whose draws and parts refer to its arrays
 * by position, so entries are appended and not moved.
 */
#include "preview/ModelScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "base/HodError.h"
#include "base/NumberFormat.h"
#include "model/Placements.h"

namespace tessary::preview {

namespace {

using Float3 = std::array<float, 3>;

bool Finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The transform of normals that goes with `m`: the inverse transpose of its
// upper 3 x 3; `m` itself when that cannot be inverted.
std::array<float, 9> NormalMatrix(const Matrix4& m) {
    // A matrix that only stretches x by 2 has det 2 and gives diag(0.5, 1, 1), which keeps normals
    // at right angles to the stretched surface. The result is not rescaled, so transformed normals
    // need not have length 1.
    const double a = m(0, 0), b = m(0, 1), c = m(0, 2);
    const double d = m(1, 0), e = m(1, 1), f = m(1, 2);
    const double g = m(2, 0), h = m(2, 1), i = m(2, 2);
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // A NaN determinant fails every comparison, so it needs the isfinite test of its own.
    if (!std::isfinite(det) || std::abs(det) < 1e-30)
        return {float(a), float(b), float(c), float(d), float(e), float(f), float(g), float(h), float(i)};
    // The cofactor matrix over the determinant is the inverse transpose.
    const double D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    // Row by row, the layout Apply reads; no transpose is left to do.
    return {float(A / det), float(B / det), float(C / det), float(D / det), float(E / det),
            float(F / det), float(G / det), float(H / det), float(I / det)};
}

Vec3 Apply(const std::array<float, 9>& n, const Vec3& v) {
    return {n[0] * v[0] + n[1] * v[1] + n[2] * v[2], n[3] * v[0] + n[4] * v[1] + n[5] * v[2],
            n[6] * v[0] + n[7] * v[1] + n[8] * v[2]};
}

// Gives the identity for a joint number outside the list, so a mesh or point set without a joint
// stays where it is. The reference may point into `joints` and holds only while that vector is
// unchanged.
const Matrix4& WorldOf(const std::vector<JointNode>& joints, int joint) {
    static const Matrix4 identity;
    return joint >= 0 && static_cast<size_t>(joint) < joints.size() ? joints[static_cast<size_t>(joint)].world
                                                                     : identity;
}

// The file's levels of a texture from the first down, while each is half the
// one before and decodes. Every format stands in the file with its top row
// first (8888 pixels too: their muzzle caps and seams in hgn_a_rapid.hod
// show it), as the texture coordinates count from the top.
SceneTexture DecodeTexture(const LMIPRecord& lmip, int number, std::string* why) {
    SceneTexture t;
    t.lmip = number;
    const size_t chain = WholeChainLevels(lmip);
    // The first level is tried even when the whole chain counts as zero levels, so a texture with
    // an odd chain still has a picture. Only that level reports to `why`: a later one that fails
    // just ends the chain, and an empty `levels` tells the caller that nothing decoded.
    for (size_t level = 0; level < lmip.MIP.size() && (level == 0 || level < chain); ++level) {
        std::optional<TextureImage> image = DecodeTextureLevel(lmip, level, level == 0 ? why : nullptr);
        if (!image) break;
        // Read before the image is moved from on the next line.
        const bool last = image->width == 1 && image->height == 1;
        t.levels.push_back(std::move(*image));
        if (last) break;
    }
    return t;
}

// The coarse draws of a level: within each draw, every corner stands for
// the vertex of its cell that lies furthest from the level's centre, so that
// the level's outline keeps its place.
void AddCoarseDraws(ModelScene& scene, const LevelSummary& level, int cells) {
    const Bounds& box = level.bounds;
    const double side = std::max({box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]});
    // Written as !(side > 0) so that NaN is turned away along with the zero side of an empty box
    // or a single point; the division below needs a positive side.
    if (!(side > 0) || !std::isfinite(side)) return;
    const double perCell = cells / side;
    const std::array<double, 3> centre = box.Centre();
    auto cellOf = [&](const float* p) {
        uint64_t key = 0;
        for (int k = 0; k < 3; ++k) {
            // A point on the far face can land on `cells` itself: with a side of 96 and 192 cells
            // there are 2 cells per unit, and 96 gives 192. Each axis thus has cells + 1 possible
            // values, 0 to `cells`.
            const double c = std::floor((p[k] - box.lo[k]) * perCell);
            // Three fields of 21 bits fill 63 of the key's 64. Cell (1, 2, 3) becomes 1 << 42 | 2
            // << 21 | 3, so different cells cannot share a key as long as `cells` stays below 1 <<
            // 21, which BuildScene's clamp sees to.
            key = (key << 21) | (static_cast<uint64_t>(std::clamp(c, 0.0, double(cells))) & 0x1FFFFF);
        }
        return key;
    };
    // The squared distance is enough, as it is only compared.
    auto reach = [&](const float* p) {
        double d = 0;
        for (int k = 0; k < 3; ++k) d += (p[k] - centre[k]) * (p[k] - centre[k]);
        return d;
    };
    std::unordered_map<uint64_t, uint32_t> standIn;  // cell -> the vertex that stands for it
    std::vector<uint64_t> cellOfVertex;
    for (const size_t p : level.parts) {
        const ScenePart& part = scene.parts[p];
        for (size_t d = part.firstDraw; d < part.firstDraw + part.drawCount; ++d) {
            SceneDraw& draw = scene.draws[d];
            // minmax_element on an empty run would return its end, which must not be dereferenced.
            if (draw.indexCount == 0) continue;
            // Stays valid through the loop, since only coarseIndices grows here, not indices.
            const auto first = scene.indices.begin() + draw.firstIndex;
            const auto [lo, hi] = std::minmax_element(first, first + draw.indexCount);
            standIn.clear();
            cellOfVertex.resize(*hi - *lo + 1);
            for (uint32_t v = *lo; v <= *hi; ++v) {
                const float* at = scene.vertices[v].position;
                const uint64_t cell = cellOfVertex[v - *lo] = cellOf(at);
                // The first vertex in a cell claims it and gives way only to one strictly further
                // out; on a tie the lower index stays.
                const auto [it, added] = standIn.try_emplace(cell, v);
                if (!added && reach(at) > reach(scene.vertices[it->second].position)) it->second = v;
            }
            // Set even if every triangle collapses below; coarseCount is then 0.
            draw.coarse = true;
            draw.coarseFirst = static_cast<uint32_t>(scene.coarseIndices.size());
            for (uint32_t i = draw.firstIndex; i + 2 < draw.firstIndex + draw.indexCount; i += 3) {
                const uint32_t a = standIn[cellOfVertex[scene.indices[i] - *lo]];
                const uint32_t b = standIn[cellOfVertex[scene.indices[i + 1] - *lo]];
                const uint32_t c = standIn[cellOfVertex[scene.indices[i + 2] - *lo]];
                if (a == b || b == c || a == c) continue;
                scene.coarseIndices.insert(scene.coarseIndices.end(), {a, b, c});
            }
            draw.coarseCount = static_cast<uint32_t>(scene.coarseIndices.size() - draw.coarseFirst);
        }
    }
}

// Fills the scene it is given and keeps references to model and scene, so both must outlive it.
// The joint hierarchy is worked out once and serves meshes and overlays alike; Meshes comes before
// Overlays.
class Builder {
public:
    Builder(const HodModel& model, ModelScene& scene)
        : model_(model), scene_(scene), joints_(JointHierarchy(model.structure.DTRM)) {}

    void Meshes() {
        // All levels are gathered before any part is added, so that the scene's arrays can be
        // reserved in one go. The counts are upper limits, since AddPart may leave primitives or
        // triangles out.
        std::vector<std::vector<MeshGeometry>> levels;
        size_t vertices = 0, indices = 0;
        for (const int32_t lod : LevelsOfDetail(model_)) {
            levels.push_back(MeshesAtLevel(model_, lod, joints_));
            for (const MeshGeometry& m : levels.back())
                for (const MeshPrimitive& p : m.primitives) {
                    vertices += p.positions.size();
                    indices += p.indices.size();
                }
        }
        scene_.vertices.reserve(vertices);
        scene_.indices.reserve(indices);
        for (const std::vector<MeshGeometry>& level : levels)
            for (const MeshGeometry& m : level) AddPart(m);
    }

    void Overlays() {
        // Collected per overlay and per kind first, because OverlayRanges can describe only
        // unbroken runs of the shared vertex array.
        std::array<Lists, kOverlayCount> lists;
        Lists& joints = lists[static_cast<int>(Overlay::Joints)];
        for (const JointNode& j : joints_) {
            const Vec3 at = TransformPoint(j.world, {0, 0, 0});
            joints.Dot(at);
            // A joint without a parent gets its dot but no line.
            if (j.parent >= 0) joints.Line(at, TransformPoint(WorldOf(joints_, j.parent), {0, 0, 0}));
        }
        for (const JointPoints& p : NavLightPoints(model_, joints_))
            lists[static_cast<int>(Overlay::NavLights)].Points(p, WorldOf(joints_, p.joint), Shape::Dots);
        for (const JointPoints& p : DockPathPoints(model_, joints_))
            lists[static_cast<int>(Overlay::DockPaths)].Points(p, WorldOf(joints_, p.joint), Shape::Path);
        Lists& markers = lists[static_cast<int>(Overlay::MarkersAndBurns)];
        for (const JointPoints& p : MarkerPoints(model_, joints_)) markers.Points(p, WorldOf(joints_, p.joint), Shape::Dots);
        for (const JointPoints& p : EngineBurnPoints(model_, joints_)) markers.Points(p, WorldOf(joints_, p.joint), Shape::Path);
        for (const JointPoints& p : EngineShapePoints(model_, joints_)) markers.Points(p, WorldOf(joints_, p.joint), Shape::Loop);
        for (const MeshGeometry& m : CollisionMeshes(model_, joints_))
            lists[static_cast<int>(Overlay::Collision)].Edges(m, WorldOf(joints_, m.joint));
        for (const MeshGeometry& m : GlowMeshes(model_, joints_))
            lists[static_cast<int>(Overlay::Glow)].Triangles(m, WorldOf(joints_, m.joint));

        size_t total = 0;
        for (const Lists& l : lists) total += l.lines.size() + l.points.size() + l.triangles.size();
        scene_.overlayVertices.reserve(total);
        // Appends one list and records its run. If the first overlay has 4 line vertices and 2
        // points, its lines start at 0, its points at 4 and its triangles at 6; an empty list gets
        // a count of 0.
        auto append = [&](const std::vector<Float3>& from, uint32_t& first, uint32_t& count) {
            first = static_cast<uint32_t>(scene_.overlayVertices.size());
            count = static_cast<uint32_t>(from.size());
            scene_.overlayVertices.insert(scene_.overlayVertices.end(), from.begin(), from.end());
        };
        for (int k = 0; k < kOverlayCount; ++k) {
            OverlayRanges& r = scene_.overlays[static_cast<size_t>(k)];
            const Lists& l = lists[static_cast<size_t>(k)];
            append(l.lines, r.firstLine, r.lineVertices);
            append(l.points, r.firstPoint, r.points);
            append(l.triangles, r.firstTriangle, r.triangleVertices);
        }
        for (const Float3& p : scene_.overlayVertices) scene_.everything.Add(p.data());
        // Needs the parts' final bounds, hence the call after Meshes. Parts of every level count,
        // not just those of one.
        for (const ScenePart& part : scene_.parts) scene_.everything.Add(part.bounds);
    }

private:
    // Dots draws the points alone, Path also joins each to the next, and Loop closes the path as
    // well.
    enum class Shape { Dots, Path, Loop };

    // Overlay geometry in the model's space; what is not finite is left out.
    struct Lists {
        std::vector<Float3> lines, points, triangles;
        static Float3 P(const Vec3& v) { return {v[0], v[1], v[2]}; }
        void Dot(const Vec3& v) {
            if (Finite(v)) points.push_back(P(v));
        }
        void Line(const Vec3& a, const Vec3& b) {
            // Both ends or neither: a single pushed end would shift the pairing of all the lines
            // after it.
            if (!Finite(a) || !Finite(b)) return;
            lines.push_back(P(a));
            lines.push_back(P(b));
        }
        void Points(const JointPoints& p, const Matrix4& world, Shape shape) {
            std::vector<Vec3> at;
            for (const Vec3& v : p.points) at.push_back(TransformPoint(world, v));
            for (const Vec3& v : at) Dot(v);
            if (shape == Shape::Dots) return;
            // Points that are not finite stay in `at`, so the path breaks there instead of
            // bridging the gap: both segments that touch such a point are dropped.
            for (size_t i = 1; i < at.size(); ++i) Line(at[i - 1], at[i]);
            // Four points give 3 segments and this closing one. With two points it would draw the
            // same segment again.
            if (shape == Shape::Loop && at.size() > 2) Line(at.back(), at.front());
        }
        void Edges(const MeshGeometry& m, const Matrix4& world) {
            for (const MeshPrimitive& p : m.primitives)
                for (size_t k = 0; k + 2 < p.indices.size(); k += 3)
                    for (int e = 0; e < 3; ++e)
                        Line(TransformPoint(world, p.positions[p.indices[k + e]]),
                             TransformPoint(world, p.positions[p.indices[k + (e + 1) % 3]]));
        }
        void Triangles(const MeshGeometry& m, const Matrix4& world) {
            for (const MeshPrimitive& p : m.primitives)
                for (size_t k = 0; k + 2 < p.indices.size(); k += 3) {
                    const Vec3 a = TransformPoint(world, p.positions[p.indices[k]]);
                    const Vec3 b = TransformPoint(world, p.positions[p.indices[k + 1]]);
                    const Vec3 c = TransformPoint(world, p.positions[p.indices[k + 2]]);
                    if (!Finite(a) || !Finite(b) || !Finite(c)) continue;
                    triangles.insert(triangles.end(), {P(a), P(b), P(c)});
                }
        }
    };

    void AddPart(const MeshGeometry& m) {
        ScenePart part;
        part.name = m.name;
        part.jointName = m.jointName;
        part.kind = m.kind;
        part.lod = m.lod;
        // A part's draws lie side by side from here; drawCount is the growth of the list once the
        // loop is done.
        part.firstDraw = scene_.draws.size();
        const Matrix4& world = WorldOf(joints_, m.joint);
        const std::array<float, 9> normals = NormalMatrix(world);
        std::set<int> textures;
        for (const MeshPrimitive& p : m.primitives) {
            part.droppedTriangles += p.droppedTriangles;
            const MaterialTextures material = TexturesOfMaterial(model_, p.material);
            // Gathered from all layers before anything is skipped, so a part lists the textures of
            // primitives that end up drawing nothing, too.
            for (const auto& layer : material.layers) textures.insert(layer.second);

            const size_t base = scene_.vertices.size();
            // Indices are 32 bits wide. A primitive whose vertices would pass that range is left
            // out whole and its triangles are counted as dropped.
            if (base + p.positions.size() > std::numeric_limits<uint32_t>::max()) {
                part.droppedTriangles += p.indices.size() / 3;
                continue;
            }
            // Where the vertices stand in the scene: a triangle must stand at numbers there too.
            std::vector<Vec3> placed;
            placed.reserve(p.positions.size());
            for (size_t i = 0; i < p.positions.size(); ++i) {
                const Vec3 at = TransformPoint(world, p.positions[i]);
                placed.push_back(at);
                // Missing normals and texture coordinates become zeros, so each position still
                // yields exactly one vertex.
                const Vec3 n = i < p.normals.size() ? Apply(normals, p.normals[i]) : Vec3{0, 0, 0};
                const Vec2 uv = i < p.uvs.size() ? p.uvs[i] : Vec2{0, 0};
                // Pushed for every position, even those no kept triangle uses; otherwise `base +
                // c` below would point at the wrong vertex.
                scene_.vertices.push_back({{at[0], at[1], at[2]}, {n[0], n[1], n[2]}, {uv[0], uv[1]}});
            }
            SceneDraw draw;
            draw.firstIndex = static_cast<uint32_t>(scene_.indices.size());
            for (size_t k = 0; k + 2 < p.indices.size(); k += 3) {
                const std::array<uint32_t, 3> corners{p.indices[k], p.indices[k + 1], p.indices[k + 2]};
                if (!KeepTriangle(corners, placed.size(), placed)) {
                    ++part.droppedTriangles;
                    continue;
                }
                for (uint32_t c : corners) {
                    // From primitive to scene numbering: with 100 vertices already there, corners
                    // 0, 1, 2 become 100, 101, 102.
                    scene_.indices.push_back(static_cast<uint32_t>(base + c));
                    // Only corners of kept triangles widen the box, so stray vertices do not
                    // affect the level's size or its cells.
                    part.bounds.Add(scene_.vertices[base + c].position);
                }
            }
            draw.indexCount = static_cast<uint32_t>(scene_.indices.size() - draw.firstIndex);
            // Left before TextureSlot, so a texture is not decoded for a primitive that draws
            // nothing.
            if (draw.indexCount == 0) continue;
            part.triangles += draw.indexCount / 3;
            draw.texture = TextureSlot(material.diffuse);
            scene_.draws.push_back(draw);
        }
        part.drawCount = scene_.draws.size() - part.firstDraw;
        part.textureNumbers.assign(textures.begin(), textures.end());
        scene_.parts.push_back(std::move(part));
    }

    // Turns an LMIP number into a position in the scene's textures, decoding on first use. Gives
    // -1, the plain colour, for a number outside the table or a texture that does not decode; only
    // the latter is reported.
    int TextureSlot(int lmip) {
        if (lmip < 0 || static_cast<size_t>(lmip) >= model_.textures.LMIP.size()) return -1;
        const auto known = slots_.find(lmip);
        if (known != slots_.end()) return known->second;
        std::string why;
        SceneTexture t = DecodeTexture(model_.textures.LMIP[static_cast<size_t>(lmip)], lmip, &why);
        int slot = -1;
        if (t.levels.empty()) {
            // Counted from 1 in the message: LMIP 0 reads "texture 1".
            scene_.textureProblems.push_back("texture " + std::to_string(lmip + 1) + ": " + why);
        } else {
            slot = static_cast<int>(scene_.textures.size());
            scene_.textures.push_back(std::move(t));
        }
        // Failures are remembered as -1 too, so a texture that many draws share is tried and
        // reported once.
        slots_.emplace(lmip, slot);
        return slot;
    }

    const HodModel& model_;
    ModelScene& scene_;
    std::vector<JointNode> joints_;
    std::unordered_map<int, int> slots_;
};

}  // namespace

void Bounds::Add(const float p[3]) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
    for (int k = 0; k < 3; ++k) {
        // The first point sets both ends, so the zeros the box starts with never count as a point.
        // `empty` is cleared only after the loop, as all three axes must see the same value.
        lo[k] = empty ? p[k] : std::min(lo[k], double(p[k]));
        hi[k] = empty ? p[k] : std::max(hi[k], double(p[k]));
    }
    empty = false;
}

void Bounds::Add(const Bounds& other) {
    // An empty box still holds zeros, which would stretch this one to the origin.
    if (other.empty) return;
    for (int k = 0; k < 3; ++k) {
        lo[k] = empty ? other.lo[k] : std::min(lo[k], other.lo[k]);
        hi[k] = empty ? other.hi[k] : std::max(hi[k], other.hi[k]);
    }
    empty = false;
}

std::array<double, 3> Bounds::Centre() const {
    if (empty) return {0, 0, 0};
    return {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
}

double Bounds::Radius() const {
    if (empty) return 0;
    const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    // A box of 2 by 3 by 6 has a diagonal of 7 and a radius of 3.5.
    return std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
}

ModelScene BuildScene(const HodModel& model, size_t coarseAbove, int coarseCells) {
    ModelScene scene;
    Builder builder(model, scene);
    builder.Meshes();
    builder.Overlays();
    // Collected from the parts, so each level that has any is summarised once.
    std::set<int32_t> levels;
    for (const ScenePart& part : scene.parts) levels.insert(part.lod);
    for (const int32_t level : levels) {
        const LevelSummary summary = SummarizeLevel(scene, level);
        // At least 1 cell, and at most 1 << 20 so that a cell number fits its 21 bits of the key
        // in AddCoarseDraws.
        if (summary.triangles > coarseAbove) AddCoarseDraws(scene, summary, std::clamp(coarseCells, 1, 1 << 20));
    }
    return scene;
}

LevelChoice ChooseLevel(std::string_view lodText) {
    try {
        const double value = ParseOptionNumber(lodText, "LoD to Extract", 0);
        // The range is tested before the cast, which is undefined for a double that int32_t cannot
        // hold. A value such as 1.5 fails the floor test and falls through to the unnamed level 0,
        // as does text that makes the parser throw HodError.
        if (value == std::floor(value) && value >= std::numeric_limits<int32_t>::min() &&
            value <= std::numeric_limits<int32_t>::max())
            return {static_cast<int32_t>(value), true};
    } catch (const HodError&) {
    }
    return {0, false};
}

LevelSummary SummarizeLevel(const ModelScene& scene, int32_t level) {
    LevelSummary s;
    std::set<int> textures;
    for (size_t i = 0; i < scene.parts.size(); ++i) {
        const ScenePart& part = scene.parts[i];
        if (part.lod != level) continue;
        // Positions in scene.parts, valid while that list is unchanged.
        s.parts.push_back(i);
        s.triangles += part.triangles;
        // A set, so shared textures count once: parts naming {1, 4} and {4, 7} give 3. A level
        // without parts returns zero counts and an empty box.
        textures.insert(part.textureNumbers.begin(), part.textureNumbers.end());
        s.bounds.Add(part.bounds);
    }
    s.textures = textures.size();
    return s;
}

}  // namespace tessary::preview
