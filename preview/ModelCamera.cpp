/*
 * Keeps an eye at a distance from a target point, in a direction given by yaw and pitch, and turns
 * that state into a matrix and a light direction for drawing. Framing measures the triangles of
 * the chosen parts along the axes of the current view, then sets target, radius and distance.
 * Mouse moves change the angles, the target or the distance, scaled by what framing left behind.
 * Eye, Light and ViewProjection work from that state afresh at each call, so no stored result
 * needs renewing.
 */
#include "preview/ModelCamera.h"

#include <algorithm>
#include <cmath>

namespace tessary::preview {

namespace {

using Vector = OrbitCamera::Vector;

// Kept below what a float holds once multiplied by the projection.
constexpr double kLargestRadius = 1e36;
constexpr double kSmallestRadius = 1e-6;
// Half a degree short of straight up or down, so that Cross({0, 1, 0}, back) keeps a length and
// the view has a right-hand side.
constexpr double kLargestPitch = 89.5 * OrbitCamera::kPi / 180.0;

Vector Sub(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vector Unit(const Vector& v) {
    const double l = std::sqrt(Dot(v, v));
    return l > 0 && std::isfinite(l) ? Vector{v[0] / l, v[1] / l, v[2] / l} : Vector{0, 0, 1};
}

// Unit vector from the target towards the eye.
Vector Backwards(double yaw, double pitch) {
    return {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
}

double FitRadius(const Bounds& b) {
    const double r = b.Radius();
    if (!std::isfinite(r)) return kLargestRadius;
    // A radius of 0 becomes 1e-6, so that the distance limits and the planes worked out from it
    // stay above zero.
    return std::clamp(r, kSmallestRadius, kLargestRadius);
}

}  // namespace

void OrbitCamera::Frame(const ModelScene& scene, const std::vector<size_t>& parts, double aspect) {
    yaw_ = kStartYaw;
    pitch_ = kStartPitch;
    Reframe(scene, parts, aspect);
}

void OrbitCamera::Reframe(const ModelScene& scene, const std::vector<size_t>& parts, double aspect) {
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    const double tanHeight = std::tan(kFieldOfView / 2), tanWidth = tanHeight * aspect;
    const Vector back = Backwards(yaw_, pitch_);
    const Vector right = Unit(Cross({0, 1, 0}, back));
    const Vector up = Cross(back, right);

    // Every corner of the parts' triangles (finite: the scene keeps no other).
    auto eachCorner = [&](auto&& visit) {
        for (const size_t p : parts) {
            if (p >= scene.parts.size()) continue;
            const ScenePart& part = scene.parts[p];
            for (size_t d = part.firstDraw; d < part.firstDraw + part.drawCount && d < scene.draws.size(); ++d) {
                const SceneDraw& draw = scene.draws[d];
                for (uint32_t i = draw.firstIndex; i < draw.firstIndex + draw.indexCount && i < scene.indices.size(); ++i) {
                    const float* at = scene.vertices[scene.indices[i]].position;
                    visit(Vector{at[0], at[1], at[2]});
                }
            }
        }
    };
    // Their extent across (right, up) and along (back) the view.
    Vector lo{0, 0, 0}, hi{0, 0, 0};
    bool any = false;
    Bounds box;
    eachCorner([&](const Vector& v) {
        const Vector along = {Dot(v, right), Dot(v, up), Dot(v, back)};
        for (int k = 0; k < 3; ++k) {
            // The first corner starts the range: a part spanning 5 to 9 gets the middle 7, which a
            // range started at 0 would pull to 4.5.
            lo[k] = any ? std::min(lo[k], along[k]) : along[k];
            hi[k] = any ? std::max(hi[k], along[k]) : along[k];
        }
        const float f[3] = {float(v[0]), float(v[1]), float(v[2])};
        box.Add(f);
        any = true;
    });
    if (!any) {
        target_ = {0, 0, 0};
        radius_ = 1;
        // The cone of the narrower half angle touches the sphere: with aspect 1 or more that angle
        // is 20 degrees, and the distance 1 / sin(20 degrees), about 2.92.
        distance_ = radius_ / std::sin(std::atan(std::min(tanHeight, tanWidth)));
        return;
    }
    radius_ = FitRadius(box);
    Vector mid = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};

    // A corner at x, y across the view and z towards the eye (from the
    // target) stands inside the picture from distance d when
    // d - z >= |x| / tan(half width) and d - z >= |y| / tan(half height).
    auto fit = [&] {
        double needed = 0;
        eachCorner([&](const Vector& v) {
            const double x = Dot(v, right) - mid[0], y = Dot(v, up) - mid[1], z = Dot(v, back) - mid[2];
            // With aspect 1, a corner 3 to the side and 1 towards the eye needs 1 + 3 / 0.95 /
            // 0.364, about 9.68; the margin then puts it at 95% of the half width.
            needed = std::max({needed, z + std::abs(x) * kFrameMargin / tanWidth, z + std::abs(y) * kFrameMargin / tanHeight});
        });
        distance_ = std::clamp(std::isfinite(needed) ? needed : radius_, radius_ * 1e-3, radius_ * 1e3);
    };
    fit();
    // The middle of the box is not the middle of the picture: nearer corners
    // stand out further. A few steps move the target until the picture of
    // the corners is centred, and fit the distance again.
    for (int step = 0; step < 4; ++step) {
        double left = 0, rightmost = 0, bottom = 0, top = 0;
        bool seen = false;
        eachCorner([&](const Vector& v) {
            const double x = Dot(v, right) - mid[0], y = Dot(v, up) - mid[1], z = Dot(v, back) - mid[2];
            const double depth = distance_ - z;
            // A corner level with the eye or behind it has no place in the picture, and dividing
            // by its depth would give a false one.
            if (!(depth > 1e-9 * distance_)) return;
            const double px = x / depth, py = y / depth;
            left = seen ? std::min(left, px) : px;
            rightmost = seen ? std::max(rightmost, px) : px;
            bottom = seen ? std::min(bottom, py) : py;
            top = seen ? std::max(top, py) : py;
            seen = true;
        });
        if (!seen) break;
        const double cx = (left + rightmost) / 2, cy = (bottom + top) / 2;
        if (!std::isfinite(cx) || !std::isfinite(cy)) break;
        // cx is a slope, so times the distance it is a shift at the target's depth: a picture from
        // -0.1 to 0.3 at distance 10 moves the target 1 to the right.
        mid[0] += cx * distance_;
        mid[1] += cy * distance_;
        fit();
    }
    // mid is measured along right, up and back; summing along these axes brings it to the scene's
    // coordinates.
    for (int k = 0; k < 3; ++k) target_[k] = right[k] * mid[0] + up[k] * mid[1] + back[k] * mid[2];
    for (double& t : target_)
        if (!std::isfinite(t)) t = 0;
}

void OrbitCamera::Orbit(double dxPixels, double dyPixels) {
    constexpr double kPerPixel = 0.5 * kPi / 180.0;
    // Half a degree a pixel: 100 pixels to the right take yaw from 35 to -15 degrees. The
    // remainder keeps it within half a turn either way, however long the drag.
    yaw_ = std::remainder(yaw_ - dxPixels * kPerPixel, 2 * kPi);
    pitch_ = std::clamp(pitch_ + dyPixels * kPerPixel, -kLargestPitch, kLargestPitch);
}

void OrbitCamera::Pan(double dxPixels, double dyPixels, int viewportHeight) {
    if (viewportHeight <= 0) return;
    // The height seen at the target's depth, shared among the pixels: at distance 10 it is about
    // 7.28, so 728 pixels give 0.01 each.
    const double perPixel = 2 * distance_ * std::tan(kFieldOfView / 2) / viewportHeight;
    const Vector back = Backwards(yaw_, pitch_);
    const Vector right = Unit(Cross({0, 1, 0}, back));
    const Vector up = Cross(back, right);
    for (int k = 0; k < 3; ++k) target_[k] += (-dxPixels * right[k] + dyPixels * up[k]) * perPixel;
}

void OrbitCamera::Zoom(double steps) {
    // Each step leaves 85% of the distance, so 10 becomes 8.5; a negative step goes back by the
    // same factor.
    distance_ = std::clamp(distance_ * std::pow(0.85, steps), radius_ * 1e-3, radius_ * 1e3);
}

void OrbitCamera::SetAngles(double yaw, double pitch) {
    yaw_ = yaw;
    pitch_ = std::clamp(pitch, -kLargestPitch, kLargestPitch);
}

Vector OrbitCamera::Eye() const {
    const Vector back = Backwards(yaw_, pitch_);
    return {target_[0] + distance_ * back[0], target_[1] + distance_ * back[1], target_[2] + distance_ * back[2]};
}

std::array<float, 3> OrbitCamera::Light() const {
    const Vector back = Backwards(yaw_, pitch_);
    const Vector right = Unit(Cross({0, 1, 0}, back));
    const Vector up = Cross(back, right);
    Vector light;
    // Offsets taken along the view's own axes keep the light about 28 degrees off the line to the
    // eye, whatever the angles.
    for (int k = 0; k < 3; ++k) light[k] = back[k] + 0.45 * up[k] - 0.3 * right[k];
    light = Unit(light);
    return {float(light[0]), float(light[1]), float(light[2])};
}

std::array<float, 16> OrbitCamera::ViewProjection(double aspect, const Bounds& depth) const {
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    const Vector eye = Eye();
    const Vector f = Unit(Sub(target_, eye));
    const Vector s = Unit(Cross(f, {0, 1, 0}));
    const Vector u = Cross(s, f);
    // Row-major view: rows s, u, -f.
    const double view[4][4] = {{s[0], s[1], s[2], -Dot(s, eye)},
                               {u[0], u[1], u[2], -Dot(u, eye)},
                               {-f[0], -f[1], -f[2], Dot(f, eye)},
                               {0, 0, 0, 1}};

    // Near and far planes around what the picture holds.
    const Vector centre = depth.empty ? target_ : depth.Centre();
    const double reach = (depth.empty ? radius_ : FitRadius(depth)) * 1.01;
    const double d = std::sqrt(Dot(Sub(centre, eye), Sub(centre, eye)));
    double farPlane = std::isfinite(d) ? d + reach : distance_ + reach;
    farPlane = std::min(std::max(farPlane, kSmallestRadius), 4 * kLargestRadius);
    // From d = 10 and a reach of 2.02 the planes stand at 7.98 and 12.02. With the eye inside the
    // sphere d - reach is negative, and near becomes a ten-thousandth of far, since a perspective
    // needs it above zero.
    const double nearPlane = std::max(std::isfinite(d) ? d - reach : 0.0, farPlane * 1e-4);

    const double t = 1 / std::tan(kFieldOfView / 2);
    const double projection[4][4] = {{t / aspect, 0, 0, 0},
                                      {0, t, 0, 0},
                                      {0, 0, -(farPlane + nearPlane) / (farPlane - nearPlane),
                                       -2 * farPlane * nearPlane / (farPlane - nearPlane)},
                                      {0, 0, -1, 0}};
    std::array<float, 16> out{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += projection[row][k] * view[k][col];
            out[static_cast<size_t>(col * 4 + row)] = static_cast<float>(sum);
        }
    return out;
}

}  // namespace tessary::preview
