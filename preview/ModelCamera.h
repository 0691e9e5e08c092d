#pragma once

// The model preview's camera: it orbits a target point at a distance, looks
// at it with +Y up, and sees through a perspective of a fixed field of view.
// Worked out in doubles, so that huge coordinates keep it finite.

#include <array>

#include "preview/ModelScene.h"

namespace tessary::preview {

class OrbitCamera {
public:
    static constexpr double kPi = 3.14159265358979323846;
    // The vertical field of view.
    static constexpr double kFieldOfView = 40.0 * kPi / 180.0;
    // The first view: from the model's front (+Z), a turn towards its left
    // side (+X) and a little above.
    static constexpr double kStartYaw = 35.0 * kPi / 180.0;
    static constexpr double kStartPitch = 20.0 * kPi / 180.0;

    // Framed points reach this share of the picture's half width or half
    // height, on the side where they reach furthest.
    static constexpr double kFrameShare = 0.95;
    static constexpr double kFrameMargin = 1 / kFrameShare;

    using Vector = std::array<double, 3>;

    // Looks from the start angles at the triangles of `parts` (of the
    // scene), framed in a picture of this aspect (width / height): the
    // target is the middle of their extent across and along the view, the
    // distance the nearest from which every corner stands inside the picture
    // and reaches kFrameShare of its half size where it reaches furthest.
    // With no triangles it frames a unit sphere at the origin.
    void Frame(const ModelScene& scene, const std::vector<size_t>& parts, double aspect);
    // The same, keeping the angles the camera has.
    void Reframe(const ModelScene& scene, const std::vector<size_t>& parts, double aspect);

    // A drag of the mouse by these pixels: orbit turns about the target, pan
    // moves the target in the picture's plane (the point under the mouse
    // follows it in a picture `viewportHeight` pixels high), zoom comes
    // closer by steps (a wheel notch is one).
    void Orbit(double dxPixels, double dyPixels);
    void Pan(double dxPixels, double dyPixels, int viewportHeight);
    void Zoom(double steps);
    void SetAngles(double yaw, double pitch);

    Vector Target() const { return target_; }
    double Distance() const { return distance_; }
    double Yaw() const { return yaw_; }
    double Pitch() const { return pitch_; }
    Vector Eye() const;

    // The view and projection together, column-major for OpenGL, for a
    // picture of this aspect; the near and far planes enclose `depth` (what
    // the picture holds) as seen from the eye.
    std::array<float, 16> ViewProjection(double aspect, const Bounds& depth) const;
    // The direction towards a light that comes with the eye, from a little
    // above it and to its left (unit).
    std::array<float, 3> Light() const;

private:
    Vector target_{0, 0, 0};
    double radius_ = 1;  // of what was framed: the scale of pan and zoom
    double distance_ = 3;
    double yaw_ = kStartYaw;
    double pitch_ = kStartPitch;
};

}  // namespace tessary::preview
