/*
 * Flattens a background model into plain vertex and index arrays ready for drawing, and finds and
 * loads the companion file that holds its lights. BuildBackgroundScene gathers the meshes of one
 * level of detail and then the stars, measuring the radius as it goes, and adds the light markers
 * last because they are sized by that radius. The scene copies what it takes, so the models can be
 * released afterwards. Values that are not finite are dropped or replaced on the way.
 */
#include "preview/BackgroundScene.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "load/LoadHOD.h"
#include "model/Background.h"

namespace tessary::preview {

namespace {

bool Finite(const Vec3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

float Length(const Vec3& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

SkyVertex Vertex(const Vec3& p, const std::array<uint8_t, 4>& c) {
    return {{p[0], p[1], p[2]}, {c[0], c[1], c[2], c[3]}};
}

// The lights' own colour, bright enough to be seen on a dark sky.
std::array<uint8_t, 4> MarkerColour(const std::array<float, 3>& c) {
    float top = 0;
    for (float v : c)
        if (std::isfinite(v)) top = std::max(top, v);
    std::array<uint8_t, 4> out{255, 230, 120, 255};
    // With no finite component above 0 there is nothing to scale by, so the marker keeps the
    // default yellow.
    if (top <= 0) return out;
    // Scales the strongest component to 255 and keeps the proportions: 0.2, 0.1, 0 becomes 255,
    // 128, 0. Negative components become 0.
    for (int k = 0; k < 3; ++k)
        out[static_cast<size_t>(k)] = static_cast<uint8_t>(
            std::lround(255 * std::clamp(std::isfinite(c[static_cast<size_t>(k)]) ? c[static_cast<size_t>(k)] / top : 0.0f, 0.0f, 1.0f)));
    return out;
}

// A directional light's arrow: from a point at 0.6 of the sky's radius in
// the light's direction (its position, seen from the centre) towards the
// centre, with a head at its end; other lights a ring at their position.
void AddLight(BackgroundScene& scene, const LiteLight& light) {
    const Vec3 p{light.Position[0], light.Position[1], light.Position[2]};
    const float len = Length(p);
    // A light at the very centre gives no direction to place a marker in; it is skipped and not
    // counted.
    if (!Finite(p) || len <= 0) return;
    const Vec3 d{p[0] / len, p[1] / len, p[2] / len};
    const std::array<uint8_t, 4> colour = MarkerColour(light.Colour);
    const float r = scene.radius;
    // The helper axis must not be nearly parallel to d, or the cross product below shrinks to
    // zero. For d = (0, 1, 0) the x axis is taken and u becomes (0, 0, 1).
    const Vec3 up = std::fabs(d[1]) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    Vec3 u{up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
    const float lu = Length(u);
    for (float& c : u) c /= lu;
    const Vec3 v{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    // Places a point by its distance along d and its offsets a and b in the plane across it. The
    // distances used below come from the scene's radius, so the light gives only its direction and
    // colour.
    auto at = [&](float along, float a, float b) {
        return Vec3{d[0] * along + u[0] * a + v[0] * b, d[1] * along + u[1] * a + v[1] * b,
                    d[2] * along + u[2] * a + v[2] * b};
    };
    auto line = [&](const Vec3& a, const Vec3& b) {
        scene.lightLines.push_back(Vertex(a, colour));
        scene.lightLines.push_back(Vertex(b, colour));
    };
    const bool directional = light.nType == 2;
    const float from = 0.6f * r, to = directional ? 0.35f * r : from, ring = 0.04f * r;
    if (directional) {
        line(at(from, 0, 0), at(to, 0, 0));
        // Four strokes, a quarter turn apart, run back from the tip. With a radius of 100 the
        // shaft goes from 60 to 35 and the strokes end at 40, 2.5 off the axis.
        for (int k = 0; k < 4; ++k) {
            const float a = std::cos(k * 1.5707963f), b = std::sin(k * 1.5707963f);
            line(at(to, 0, 0), at(to + 0.05f * r, 0.025f * r * a, 0.025f * r * b));
        }
    }
    // Each step is a separate pair of points, as line drawing needs, so the ring takes 32
    // vertices.
    constexpr int kSteps = 16;
    for (int k = 0; k < kSteps; ++k) {
        const float a0 = k * 6.2831853f / kSteps, a1 = (k + 1) * 6.2831853f / kSteps;
        line(at(from, ring * std::cos(a0), ring * std::sin(a0)), at(from, ring * std::cos(a1), ring * std::sin(a1)));
    }
    ++scene.lights;
}

}  // namespace

BackgroundScene BuildBackgroundScene(const HodModel& model, int32_t lod, const HodModel* lights) {
    BackgroundScene scene;
    float radius = 0;
    for (const BMSHRecord& mesh : model.backgroundMeshes) {
        if (mesh.nLoD != lod) continue;
        ++scene.meshes;
        for (const TextureGroupRecord& group : mesh.groups) {
            const BackgroundPart part = BackgroundGroupPart(group);
            // A part's indices count from its own first vertex; adding base shifts them into the
            // shared array. After 100 vertices, triangle 0, 1, 2 is stored as 100, 101, 102.
            const auto base = static_cast<uint32_t>(scene.sky.size());
            const bool coloured = part.colours.size() == part.positions.size();
            for (size_t i = 0; i < part.positions.size(); ++i) {
                const Vec3& p = part.positions[i];
                if (Finite(p)) radius = std::max(radius, Length(p));
                // A broken vertex keeps its place, at the centre, so that the indices after it
                // still match; the triangles that use it are left out below.
                scene.sky.push_back(Vertex(Finite(p) ? p : Vec3{0, 0, 0},
                                           coloured ? part.colours[i] : std::array<uint8_t, 4>{128, 128, 128, 255}));
            }
            for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
                const uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
                if (!Finite(part.positions[a]) || !Finite(part.positions[b]) || !Finite(part.positions[c])) continue;
                scene.skyIndices.insert(scene.skyIndices.end(), {base + a, base + b, base + c});
                ++scene.triangles;
            }
        }
    }
    for (const StarSet& set : StarSets(model)) {
        if (!set.texture.empty()) scene.starTextures.push_back(set.texture);
        for (const StarPoint& s : set.stars) {
            // No index refers to a star, so a broken one can simply be left out.
            if (!Finite(s.position)) continue;
            radius = std::max(radius, Length(s.position));
            scene.stars.push_back({{s.position[0], s.position[1], s.position[2]},
                                   {s.colour[0], s.colour[1], s.colour[2], s.colour[3]},
                                   std::isfinite(s.size) ? std::fabs(s.size) : 1.0f,
                                   set.texture.empty() ? 0.0f : 1.0f});
            ++(set.texture.empty() ? scene.pointStars : scene.texturedStars);
        }
    }
    // An empty scene, or one with everything at the centre, gets radius 1, since the markers and
    // the view's clipping planes are multiples of it.
    scene.radius = radius > 0 ? radius : 1;
    if (lights)
        for (const LiteRecord& lite : lights->lights)
            for (const LiteLight& l : lite.lights) AddLight(scene, l);
    return scene;
}

std::filesystem::path LightsFileOf(const std::filesystem::path& hodPath) {
    if (hodPath.empty()) return {};
    std::filesystem::path candidate = hodPath;
    // For "a.hod" this looks for "a_light.hod" in the same folder.
    candidate.replace_filename(hodPath.stem().string() + "_light" + hodPath.extension().string());
    std::error_code error;
    // With an error code given, a failed lookup counts as no file instead of throwing.
    return std::filesystem::is_regular_file(candidate, error) ? candidate : std::filesystem::path();
}

std::shared_ptr<HodModel> LoadLights(const std::filesystem::path& path) {
    if (path.empty()) return nullptr;
    LoadRequest request;
    request.hodPath = path.string();
    LoadSink quiet;
    const LoadOutcome outcome = LoadHOD(request, LoadOptions{}, quiet);
    if (!outcome.started || !outcome.model || outcome.model->lights.empty()) return nullptr;
    return outcome.model;
}

}  // namespace tessary::preview
