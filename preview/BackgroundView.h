#pragma once

// The Preview page's picture of a background, seen from its centre as the
// game shows it: a left drag turns the view, the wheel narrows or widens the
// field of view, a double click or Home looks ahead again. The meshes draw in
// file order, each colour added over what stands behind it times one less
// its alpha (no depth: the sky has none); the stars over them as round points
// of their colours and sizes (the textured ones with a cross of light, their
// texture being the game's file), the lights of the `_light` file as markers.
// A note in its corner says what it shows.

#include <QOpenGLWidget>
#include <QPoint>

#include <array>
#include <memory>

#include "preview/BackgroundScene.h"

class QLabel;
class QOpenGLShaderProgram;
class QOpenGLFunctions_3_3_Core;

namespace tessary::preview {

class BackgroundView : public QOpenGLWidget {
    Q_OBJECT

public:
    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kStartFieldOfView = 75.0 * kPi / 180.0;
    static constexpr double kMinFieldOfView = 10.0 * kPi / 180.0;
    static constexpr double kMaxFieldOfView = 140.0 * kPi / 180.0;

    explicit BackgroundView(QWidget* picture);
    ~BackgroundView() override;

    // The background at level `lod`, with the lights of `lights` (may be
    // null, named `lightsName` in the note); looks ahead (+Z) again.
    void ShowBackground(const HodModel& model, int32_t lod, const HodModel* lights, const QString& lightsName);
    void Clear();
    const BackgroundScene& Scene() const { return scene_; }

    // The view: yaw from +Z towards +X, pitch up, the vertical field of view (radians).
    void SetView(double yaw, double pitch, double fieldOfView);
    double Yaw() const { return yaw_; }
    double Pitch() const { return pitch_; }
    double FieldOfView() const { return fov_; }
    // A drag by these pixels turns the view by the angles they cover; a wheel
    // notch narrows the field of view by a tenth.
    void Turn(double dxPixels, double dyPixels);
    void ZoomFieldOfView(double steps);
    // From the centre: column-major, for OpenGL.
    std::array<float, 16> ViewProjection() const;

    QString Note() const;
    const QString& Problem() const { return problem_; }
    uint64_t FramesDrawn() const { return frames_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Upload();
    void Release();
    void ContextGoing();
    void UpdateNote();

    BackgroundScene scene_;
    QString lightsName_;
    bool loaded_ = false;
    bool uploadPending_ = false;
    double yaw_ = 0, pitch_ = 0, fov_ = kStartFieldOfView;
    QLabel* note_ = nullptr;
    QPoint lastMouse_;
    bool dragging_ = false;
    uint64_t frames_ = 0;
    QString problem_;

    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> colourProgram_, starProgram_;
    int colourViewProjection_ = -1, starViewProjection_ = -1, starScale_ = -1;
    uint32_t skyArray_ = 0, skyVertices_ = 0, skyIndices_ = 0;
    uint32_t starArray_ = 0, starVertices_ = 0;
    uint32_t lineArray_ = 0, lineVertices_ = 0;
};

}  // namespace tessary::preview
