#pragma once

// The model preview's picture: an OpenGL widget laid over a picture area of
// the window (it follows that area's size), which draws one level of detail of
// the model of the last load. Left drag orbits about the model's centre,
// right or middle drag pans, the wheel zooms, a double click or Home frames
// the whole model again. A short note in its corner says what it shows when
// that is not plain: a level text that names no level, a level without
// meshes, a mesh picked out, textures that could not be decoded.

#include <QOpenGLWidget>
#include <QPoint>
#include <array>
#include <cstdint>
#include <memory>

#include "preview/ModelCamera.h"
#include "preview/ModelRenderer.h"
#include "preview/ModelScene.h"

class QLabel;
class QTimer;

namespace tessary::preview {

// Whether an OpenGL context can be had on this display: the model and
// background views draw with one.
bool OpenGLAvailable();

class ModelView : public QOpenGLWidget {
    Q_OBJECT

public:
    // Laid over `picture`, as its child.
    explicit ModelView(QWidget* picture);
    ~ModelView() override;

    // What ShowModel drew: the level, and its triangles and textures.
    struct Shown {
        int32_t level = 0;
        bool levelNamed = true;  // the text named a level
        size_t triangles = 0;
        size_t textures = 0;
    };
    // Builds the picture of `model` at the level `lodText` names (level 0
    // when it names none) and frames it. The model is not kept.
    // With `keepCamera` (the model edited) the camera stays where it is.
    Shown ShowModel(const HodModel& model, const QString& lodText, bool keepCamera = false);
    // An empty picture.
    void Clear();

    // Draws `part` (of Scene().parts) as it is and dims the others; -1 shows all.
    void Pick(int part);
    int Picked() const { return picked_; }

    enum class Option { Textures, Wireframe, Culling };
    void SetOption(Option option, bool on);
    bool OptionOn(Option option) const;
    void SetOverlay(Overlay overlay, bool on);
    bool OverlayOn(Overlay overlay) const { return settings_.overlays[static_cast<size_t>(overlay)]; }

    // Frames the level drawn, keeping the angle of view.
    void FrameModel();
    // Looks from these angles (radians: yaw from +Z towards +X, pitch up).
    void SetViewAngles(double yaw, double pitch);
    // While the camera moves (a drag, a turn of the wheel), a large level
    // draws its coarse version; it is drawn whole again once it stops.
    void SetMoving(bool moving);
    bool Moving() const { return settings_.moving; }
    // Levels of more triangles than this get a coarse version of so many
    // cells across (from the next ShowModel).
    void SetCoarse(size_t above, int cells = kCoarseCells) {
        coarseAbove_ = above;
        coarseCells_ = cells;
    }
    const OrbitCamera& Camera() const { return camera_; }
    OrbitCamera& Camera() { return camera_; }
    // The transform from the model's space to the picture's clip space now.
    std::array<float, 16> ViewProjection() const;

    const ModelScene& Scene() const { return scene_; }
    const LevelSummary& Level() const { return level_; }
    int32_t LevelNumber() const { return levelNumber_; }
    QString Note() const;
    // Why the picture cannot be drawn; empty when it can.
    const QString& Problem() const { return renderer_.Problem(); }
    uint64_t FramesDrawn() const { return frames_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double Aspect() const;
    void UpdateNote();
    void ReleaseGL();
    void ContextGoing();

    ModelScene scene_;
    LevelSummary level_;
    int32_t levelNumber_ = 0;
    bool levelNamed_ = true;
    QString lodText_;
    bool loaded_ = false;
    int picked_ = -1;
    bool uploadPending_ = false;
    bool cameraTouched_ = false;  // the user moved the camera since the picture was framed
    OrbitCamera camera_;
    ModelRenderer renderer_;
    FrameSettings settings_;
    QLabel* note_ = nullptr;
    QTimer* still_ = nullptr;  // the wheel's turns end the move when it fires
    QPoint lastMouse_;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    uint64_t frames_ = 0;
    size_t coarseAbove_ = kCoarseAbove;
    int coarseCells_ = kCoarseCells;
};

}  // namespace tessary::preview
