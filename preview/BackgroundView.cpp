/*
 * Draws a background's sky, stars and light markers in an OpenGL 3.3 widget laid over its parent,
 * with the eye fixed at the centre and free only to turn and zoom. ShowBackground and Clear
 * replace the scene in memory and set uploadPending_; the next paintGL, which has the context
 * current, copies it into the buffers. Changes of view by mouse, wheel or the Home key go through
 * SetView, which limits the values and asks for a repaint. gl_ tells whether the GL objects exist:
 * initializeGL sets it once the programs are built, Release clears it, and paintGL then makes
 * everything again.
 */
#include "preview/BackgroundView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "preview/ModelRenderer.h"

namespace tessary::preview {

namespace {

// Shared by the sky's triangles and the light markers, whose vertices have the same layout. The
// positions are already in world space, so one matrix is enough.
constexpr const char* kColourVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
uniform mat4 viewProjection;
out vec4 vColour;
void main() {
    vColour = colour;
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

// The colour as the game adds it: blended with (1, 1 - alpha).
constexpr const char* kColourFragmentShader = R"(#version 330 core
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)";

// The point's size comes from the star and the zoom, but never falls below 1.5 pixels, so that
// small stars do not vanish.
constexpr const char* kStarVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in float size;
layout(location = 3) in float textured;
uniform mat4 viewProjection;
uniform float scale;
out vec4 vColour;
out float vTextured;
void main() {
    vColour = colour;
    vTextured = textured;
    gl_Position = viewProjection * vec4(position, 1.0);
    gl_PointSize = max(size * scale, 1.5);
}
)";

// A round point that fades to its edge; a textured star has a cross of light.
constexpr const char* kStarFragmentShader = R"(#version 330 core
in vec4 vColour;
in float vTextured;
out vec4 fragColour;
void main() {
    vec2 p = gl_PointCoord * 2.0 - 1.0;
    float d = length(p);
    float a = clamp(1.0 - d, 0.0, 1.0);
    a = a * a * (3.0 - 2.0 * a) * 1.6;
    if (vTextured > 0.5) a = max(a, clamp(1.0 - 12.0 * min(abs(p.x), abs(p.y)), 0.0, 1.0) * (1.0 - d));
    a = clamp(a, 0.0, 1.0);
    fragColour = vec4(vColour.rgb * a, a);
}
)";

}  // namespace

BackgroundView::BackgroundView(QWidget* picture) : QOpenGLWidget(picture) {
    setObjectName("backgroundView");
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // The format must be set before the widget is first shown, since its context is created from
    // it.
    setFormat(format);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(picture->rect());
    // The view is not in a layout; watching the parent's resize events in eventFilter is what
    // keeps it covering the parent.
    picture->installEventFilter(this);

    note_ = new QLabel(this);
    note_->setObjectName("lblBackgroundNote");
    // Without this, a drag or a wheel turn that starts over the note would not reach the view
    // directly.
    note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    note_->setStyleSheet("QLabel { color: #e8e8e8; background-color: rgba(0, 0, 0, 110); padding: 2px 4px; }");
    note_->hide();
}

BackgroundView::~BackgroundView() {
    if (context() && context()->isValid()) {
        // The context goes with the base class, after this part of the object.
        disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &BackgroundView::ContextGoing);
        // The GL deletions in Release act on the current context, so this widget's own must be
        // current first.
        makeCurrent();
        Release();
        doneCurrent();
    }
}

// May be called before any GL context exists, because it only stores data and leaves the upload to
// paintGL. The view starts again straight ahead at the first field of view.
void BackgroundView::ShowBackground(const HodModel& model, int32_t lod, const HodModel* lights,
                                    const QString& lightsName) {
    scene_ = BuildBackgroundScene(model, lod, lights);
    lightsName_ = lights ? lightsName : QString();
    loaded_ = true;
    uploadPending_ = true;
    yaw_ = pitch_ = 0;
    fov_ = kStartFieldOfView;
    UpdateNote();
    update();
}

void BackgroundView::Clear() {
    // The empty scene is uploaded too, which replaces the old contents of the buffers.
    scene_ = BackgroundScene();
    loaded_ = false;
    uploadPending_ = true;
    UpdateNote();
    update();
}

void BackgroundView::SetView(double yaw, double pitch, double fieldOfView) {
    // remainder folds the angle into -pi to pi, so turning round and round does not let it grow:
    // 190 degrees becomes -170.
    yaw_ = std::isfinite(yaw) ? std::remainder(yaw, 2 * kPi) : 0;
    // Stops at 89.1 degrees up or down. Looking straight up, the right vector in ViewProjection
    // would have almost no length to divide by.
    pitch_ = std::isfinite(pitch) ? std::clamp(pitch, -kPi / 2 * 0.99, kPi / 2 * 0.99) : 0;
    fov_ = std::isfinite(fieldOfView) ? std::clamp(fieldOfView, kMinFieldOfView, kMaxFieldOfView) : kStartFieldOfView;
    UpdateNote();
    update();
}

void BackgroundView::Turn(double dxPixels, double dyPixels) {
    // A drag over the whole height turns by one field of view, so the sky keeps pace with the
    // mouse at each zoom. max avoids a division by zero while the widget has no height.
    const double perPixel = fov_ / std::max(height(), 1);
    // The sky follows the mouse: a drag to the right looks further left.
    SetView(yaw_ + dxPixels * perPixel, pitch_ + dyPixels * perPixel, fov_);
}

// Each step up narrows the field by a tenth, 60 degrees to 54; a step down divides by 0.9. SetView
// applies the limits.
void BackgroundView::ZoomFieldOfView(double steps) { SetView(yaw_, pitch_, fov_ * std::pow(0.9, steps)); }

// Builds the matrix for both shader programs from the angles, the widget's shape and the scene's
// radius. It has no translation of the eye, which stays at the origin.
std::array<float, 16> BackgroundView::ViewProjection() const {
    const double aspect = height() > 0 ? double(width()) / double(height()) : 1.0;
    const double cy = std::cos(yaw_), sy = std::sin(yaw_), cp = std::cos(pitch_), sp = std::sin(pitch_);
    const double f[3] = {sy * cp, sp, cy * cp};  // where the view looks
    // right = f x up, up' = right x f
    double r[3] = {-f[2], 0, f[0]};
    const double lr = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    r[0] /= lr, r[2] /= lr;
    const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    // The field of view is the vertical one: at 90 degrees t is 1, and an aspect of 2 halves the
    // horizontal scale to 0.5.
    const double t = 1.0 / std::tan(fov_ / 2);
    // Both planes follow the radius, so scenes of different size fit: a radius of 1000 gives 10
    // and 4000. No vertex lies farther out than the radius, well inside the far plane.
    const double nearPlane = scene_.radius * 0.01, farPlane = scene_.radius * 4;
    const double a = (farPlane + nearPlane) / (nearPlane - farPlane), b = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    // Rows of projection * view, written column-major.
    const double rows[4][4] = {
        {t / aspect * r[0], t / aspect * r[1], t / aspect * r[2], 0},
        {t * u[0], t * u[1], t * u[2], 0},
        {-a * f[0], -a * f[1], -a * f[2], b},
        {f[0], f[1], f[2], 0},
    };
    std::array<float, 16> m{};
    // The row index runs fastest, so b, in row 2 and column 3, lands at m[14]. This is why paintGL
    // passes GL_FALSE for the transpose flag.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) m[static_cast<size_t>(c * 4 + row)] = static_cast<float>(rows[row][c]);
    return m;
}

QString BackgroundView::Note() const { return note_->text(); }

// Rebuilds the whole text from the current state, so it has to be called after each change to the
// scene, the view or the problem. With no problem and no scene the label is hidden.
void BackgroundView::UpdateNote() {
    QStringList lines;
    if (!problem_.isEmpty()) lines << "The background cannot be drawn: " + problem_ + ".";
    if (loaded_) {
        QString line = QString("Seen from its centre: %1 meshes, %2 triangles, %3 stars")
                           .arg(scene_.meshes)
                           .arg(scene_.triangles)
                           .arg(scene_.pointStars);
        if (!scene_.starTextures.empty())
            line += QString(", %1 textured (%2)")
                        .arg(scene_.texturedStars)
                        .arg(QString::fromStdString([&] {
                            std::string all;
                            for (const std::string& t : scene_.starTextures) all += (all.empty() ? "" : ", ") + t;
                            return all;
                        }()));
        lines << line;
        // The file name is filled in last, because a %1 inside it would otherwise be taken as a
        // marker by the next arg.
        if (!lightsName_.isEmpty()) lines << QString("%1 lights of %2 (rings; arrows towards the centre)").arg(scene_.lights).arg(lightsName_);
        lines << QString("drag: turn, wheel: field of view %1\u00b0").arg(qRound(fov_ * 180 / kPi));
    }
    note_->setText(lines.join('\n'));
    note_->setVisible(!lines.isEmpty());
    // The label is in no layout, so it has to be fitted to its new text by hand.
    note_->adjustSize();
    note_->move(4, 4);
}

void BackgroundView::initializeGL() {
    // This function also runs from paintGL, and the unique connection keeps a second run on the
    // same context from connecting ContextGoing twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &BackgroundView::ContextGoing, Qt::UniqueConnection);
    const QSurfaceFormat format = context()->format();
    auto* gl = context()->isOpenGLES() || format.version() < qMakePair(3, 3)
                   ? nullptr
                   : QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context());
    if (!gl || !gl->initializeOpenGLFunctions()) {
        problem_ = "OpenGL 3.3 is not available here";
        UpdateNote();
        return;
    }
    colourProgram_ = ShaderProgram(kColourVertexShader, kColourFragmentShader, &problem_);
    starProgram_ = ShaderProgram(kStarVertexShader, kStarFragmentShader, &problem_);
    if (!colourProgram_ || !starProgram_) {
        // The two programs are kept or dropped together. gl_ stays null on this path, so paintGL
        // never draws with only one of them.
        colourProgram_.reset();
        starProgram_.reset();
        UpdateNote();
        return;
    }
    colourViewProjection_ = colourProgram_->uniformLocation("viewProjection");
    starViewProjection_ = starProgram_->uniformLocation("viewProjection");
    starScale_ = starProgram_->uniformLocation("scale");
    // Set only now that nothing more can turn back: paintGL and Release take a non-null gl_ to
    // mean that the programs and buffers are there.
    gl_ = gl;
    gl_->glGenVertexArrays(1, &skyArray_);
    gl_->glGenVertexArrays(1, &starArray_);
    gl_->glGenVertexArrays(1, &lineArray_);
    gl_->glGenBuffers(1, &skyVertices_);
    gl_->glGenBuffers(1, &skyIndices_);
    gl_->glGenBuffers(1, &starVertices_);
    gl_->glGenBuffers(1, &lineVertices_);
    // Records the layout of SkyVertex in a vertex array. The attribute numbers match the shader's
    // locations, and GL_TRUE maps colour bytes 0 to 255 onto 0 to 1.
    auto colourVertices = [&](uint32_t array, uint32_t buffer) {
        gl_->glBindVertexArray(array);
        gl_->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const auto stride = static_cast<GLsizei>(sizeof(SkyVertex));
        gl_->glEnableVertexAttribArray(0);
        gl_->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SkyVertex, position)));
        gl_->glEnableVertexAttribArray(1);
        gl_->glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                   reinterpret_cast<void*>(offsetof(SkyVertex, colour)));
    };
    colourVertices(skyArray_, skyVertices_);
    // The index buffer's binding is stored in the bound vertex array, so this must come while
    // skyArray_ is still bound, before the next call binds lineArray_.
    gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIndices_);
    colourVertices(lineArray_, lineVertices_);
    gl_->glBindVertexArray(starArray_);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, starVertices_);
    const auto stride = static_cast<GLsizei>(sizeof(StarVertex));
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(StarVertex, position)));
    gl_->glEnableVertexAttribArray(1);
    gl_->glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(StarVertex, colour)));
    gl_->glEnableVertexAttribArray(2);
    gl_->glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(StarVertex, size)));
    gl_->glEnableVertexAttribArray(3);
    gl_->glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(StarVertex, textured)));
    gl_->glBindVertexArray(0);
    // The new buffers are empty, so the scene in memory has to be sent again even if an earlier
    // context already had it.
    uploadPending_ = true;
}

void BackgroundView::Upload() {
    // With no vertex array bound, the index-buffer bindings below, and the final one to 0, do not
    // replace the one stored in skyArray_.
    gl_->glBindVertexArray(0);
    auto fill = [&](GLenum target, uint32_t buffer, const void* data, size_t bytes) {
        gl_->glBindBuffer(target, buffer);
        gl_->glBufferData(target, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr, GL_STATIC_DRAW);
    };
    fill(GL_ARRAY_BUFFER, skyVertices_, scene_.sky.data(), scene_.sky.size() * sizeof(SkyVertex));
    fill(GL_ELEMENT_ARRAY_BUFFER, skyIndices_, scene_.skyIndices.data(), scene_.skyIndices.size() * 4);
    fill(GL_ARRAY_BUFFER, starVertices_, scene_.stars.data(), scene_.stars.size() * sizeof(StarVertex));
    fill(GL_ARRAY_BUFFER, lineVertices_, scene_.lightLines.data(), scene_.lightLines.size() * sizeof(SkyVertex));
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Needs the context that owns the objects to be current. It clears the names and gl_, so a second
// call does nothing.
void BackgroundView::Release() {
    if (!gl_) return;
    for (uint32_t* array : {&skyArray_, &starArray_, &lineArray_}) gl_->glDeleteVertexArrays(1, array), *array = 0;
    for (uint32_t* buffer : {&skyVertices_, &skyIndices_, &starVertices_, &lineVertices_})
        gl_->glDeleteBuffers(1, buffer), *buffer = 0;
    colourProgram_.reset();
    starProgram_.reset();
    gl_ = nullptr;
}

// The context goes (the widget moves to another window, or the window
// closes): its objects go with it, and are made again in the next one.
void BackgroundView::ContextGoing() {
    // The signal can arrive with another context current, or none, and the deletions must reach
    // this one.
    makeCurrent();
    Release();
    uploadPending_ = true;
    doneCurrent();
}

// The viewport and the aspect are worked out from the widget's size at each paint, so no GL state
// is kept up to date here.
void BackgroundView::resizeGL(int, int) { UpdateNote(); }

void BackgroundView::paintGL() {
    // gl_ is null after the context went, and the objects are then made again. Once a problem is
    // recorded the attempt is not repeated at each paint.
    if (!gl_) {
        if (!problem_.isEmpty()) return;
        initializeGL();
        if (!gl_) return;
    }
    if (uploadPending_) {
        Upload();
        uploadPending_ = false;
    }
    // Widget sizes are in logical pixels and the framebuffer in device pixels: 800 x 600 at a
    // ratio of 1.5 needs a viewport of 1200 x 900.
    const qreal ratio = devicePixelRatioF();
    gl_->glViewport(0, 0, static_cast<GLsizei>(width() * ratio), static_cast<GLsizei>(height() * ratio));
    gl_->glClearColor(0, 0, 0, 1);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a depth test, the drawing order alone decides what covers what: the sky first, then
    // the stars, then the markers.
    gl_->glDisable(GL_DEPTH_TEST);
    // The eye is inside the sky, so triangles must show whichever way they are wound.
    gl_->glDisable(GL_CULL_FACE);
    gl_->glEnable(GL_BLEND);
    // The source colour is added in full and its alpha says how much of the picture behind is
    // taken away: alpha 0 only adds light, alpha 255 replaces what was there.
    gl_->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const std::array<float, 16> vp = ViewProjection();

    colourProgram_->bind();
    gl_->glUniformMatrix4fv(colourViewProjection_, 1, GL_FALSE, vp.data());
    if (!scene_.skyIndices.empty()) {
        gl_->glBindVertexArray(skyArray_);
        gl_->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene_.skyIndices.size()), GL_UNSIGNED_INT, nullptr);
    }
    if (!scene_.stars.empty()) {
        starProgram_->bind();
        gl_->glUniformMatrix4fv(starViewProjection_, 1, GL_FALSE, vp.data());
        // A star's size in pixels of a picture 512 high at the first field of
        // view, growing as the field of view narrows.
        const double scale = height() * ratio / 512.0 * std::tan(kStartFieldOfView / 2) / std::tan(fov_ / 2);
        // A picture 1024 device pixels high at the first field of view gives a scale of 2, so a
        // star of size 3 is 6 pixels across.
        gl_->glUniform1f(starScale_, static_cast<float>(scale));
        // Without this the size written by the vertex shader is ignored and all points get the
        // fixed size.
        gl_->glEnable(GL_PROGRAM_POINT_SIZE);
        gl_->glBindVertexArray(starArray_);
        gl_->glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(scene_.stars.size()));
        gl_->glDisable(GL_PROGRAM_POINT_SIZE);
    }
    if (!scene_.lightLines.empty()) {
        // The stars may have left their own program bound. The matrix set above is still stored in
        // this one, so it is not sent again.
        colourProgram_->bind();
        gl_->glBindVertexArray(lineArray_);
        gl_->glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(scene_.lightLines.size()));
    }
    gl_->glBindVertexArray(0);
    gl_->glDisable(GL_BLEND);
    // Counts completed paints only; the early returns above leave it as it was.
    ++frames_;
}

void BackgroundView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    lastMouse_ = event->position().toPoint();
    // Pressing any other button during a left drag ends the drag.
    dragging_ = event->button() == Qt::LeftButton;
    event->accept();
}

void BackgroundView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - lastMouse_;
    // Updated even when not dragging, so that the next step is measured from the latest position
    // and the sky does not jump.
    lastMouse_ = at;
    // dragging_ is not cleared on release; the test of the buttons still held is what ends the
    // turn.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) Turn(delta.x(), delta.y());
}

void BackgroundView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) SetView(0, 0, kStartFieldOfView);
}

void BackgroundView::wheelEvent(QWheelEvent* event) {
    // An ordinary wheel notch reports 120, so it is one step; finer devices give fractions, which
    // the power in ZoomFieldOfView handles smoothly.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    ZoomFieldOfView(steps);
    event->accept();
}

void BackgroundView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        SetView(0, 0, kStartFieldOfView);
        event->accept();
        return;
    }
    // Other keys go on to the base class, so that the parent can still receive them.
    QOpenGLWidget::keyPressEvent(event);
}

bool BackgroundView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event is only observed; passing it on lets the parent carry out its own resize.
    return QOpenGLWidget::eventFilter(watched, event);
}

}  // namespace tessary::preview
