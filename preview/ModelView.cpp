/*
 * Turns a loaded model into a scene in memory and draws it through the renderer when the widget
 * repaints. Loading and clearing replace the scene and raise uploadPending_; the transfer waits
 * for paintGL, where the OpenGL context is current. Setters and input handlers change the camera
 * or settings_ and call update(), so drawing happens only in paintGL. If the context is lost the
 * scene stays, and the same flag sends it to the next context. cameraTouched_ decides whether a
 * resize may frame the model again.
 */
#include "preview/ModelView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWheelEvent>

#include "base/Text.h"

namespace tessary::preview {

namespace {

QString FromCp1252(std::string_view bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

}  // namespace

bool OpenGLAvailable() {
    QOpenGLContext probe;
    return probe.create();
}

ModelView::ModelView(QWidget* picture) : QOpenGLWidget(picture) {
    setObjectName("modelView");
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    // Must come before the widget is first shown: the context is created then, and a later format
    // would not reach it.
    setFormat(format);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(picture->rect());
    picture->installEventFilter(this);

    note_ = new QLabel(this);
    note_->setObjectName("lblModelNote");
    note_->setWordWrap(true);
    // A drag may start on top of the note, because presses there reach the view beneath.
    note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    note_->setStyleSheet("QLabel { color: #e8e8e8; background-color: rgba(0, 0, 0, 110); padding: 2px 4px; }");
    note_->hide();

    still_ = new QTimer(this);
    // Starting a running timer begins its 250 ms again, so quick wheel turns count as one move and
    // the end comes 250 ms after the last.
    still_->setSingleShot(true);
    still_->setInterval(250);
    connect(still_, &QTimer::timeout, this, [this] { SetMoving(false); });
}

ModelView::~ModelView() {
    // context() is null when the widget was never shown; there is nothing to release then.
    if (context() && context()->isValid()) {
        // The context goes with the base class, after this part of the object.
        disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ModelView::ContextGoing);
        makeCurrent();
        ReleaseGL();
        doneCurrent();
    }
}

void ModelView::ReleaseGL() { renderer_.Release(); }

// The context goes (the widget moves to another window, or the window
// closes): its objects go with it, and are made again in the next one.
void ModelView::ContextGoing() {
    // aboutToBeDestroyed arrives while the context can still be made current, which releasing its
    // objects requires.
    makeCurrent();
    ReleaseGL();
    uploadPending_ = true;
    doneCurrent();
}

ModelView::Shown ModelView::ShowModel(const HodModel& model, const QString& lodText, bool keepCamera) {
    const LevelChoice choice = ChooseLevel(lodText.toStdString());
    scene_ = BuildScene(model, coarseAbove_, coarseCells_);
    levelNumber_ = choice.level;
    levelNamed_ = choice.named;
    level_ = SummarizeLevel(scene_, levelNumber_);
    loaded_ = true;
    picked_ = -1;
    settings_.picked = -1;
    // settings_ holds the address of the list inside level_, not a copy. Assigning a new
    // LevelSummary to level_ keeps that address valid, so the renderer sees the new list.
    settings_.parts = &level_.parts;
    uploadPending_ = true;
    lodText_ = lodText;
    // An edited model keeps both the camera and cameraTouched_, so a view the user has turned is
    // not reset by a later resize either.
    if (!keepCamera) {
        camera_.Frame(scene_, level_.parts, Aspect());
        cameraTouched_ = false;
    }
    UpdateNote();
    update();
    return {levelNumber_, levelNamed_, level_.triangles, level_.textures};
}

void ModelView::Clear() {
    scene_ = ModelScene();
    level_ = LevelSummary();
    settings_.parts = &level_.parts;
    loaded_ = false;
    picked_ = -1;
    settings_.picked = -1;
    uploadPending_ = true;
    camera_.Frame(scene_, level_.parts, Aspect());
    cameraTouched_ = false;
    UpdateNote();
    update();
}

void ModelView::Pick(int part) {
    // An index outside the scene's parts becomes -1: with 5 parts, both 5 and -2 show all.
    // UpdateNote indexes scene_.parts with picked_ and relies on this.
    picked_ = part >= 0 && static_cast<size_t>(part) < scene_.parts.size() ? part : -1;
    settings_.picked = picked_;
    UpdateNote();
    update();
}

void ModelView::SetOption(Option option, bool on) {
    switch (option) {
        case Option::Textures: settings_.textures = on; break;
        case Option::Wireframe: settings_.wireframe = on; break;
        case Option::Culling: settings_.culling = on; break;
    }
    update();
}

bool ModelView::OptionOn(Option option) const {
    switch (option) {
        case Option::Textures: return settings_.textures;
        case Option::Wireframe: return settings_.wireframe;
        case Option::Culling: return settings_.culling;
    }
    return false;
}

void ModelView::SetOverlay(Overlay overlay, bool on) {
    settings_.overlays[static_cast<size_t>(overlay)] = on;
    update();
}

void ModelView::SetMoving(bool moving) {
    if (settings_.moving == moving) return;
    settings_.moving = moving;
    update();
}

void ModelView::FrameModel() {
    camera_.Reframe(scene_, level_.parts, Aspect());
    // Framing hands the view back to automatic fitting: until the next camera move, each resize
    // frames the model again.
    cameraTouched_ = false;
    update();
}

void ModelView::SetViewAngles(double yaw, double pitch) {
    camera_.SetAngles(yaw, pitch);
    cameraTouched_ = true;
    update();
}

// A picture of no height counts as square, which avoids a division by zero; 800 by 400 gives 2.0.
double ModelView::Aspect() const { return height() > 0 ? double(width()) / double(height()) : 1.0; }

std::array<float, 16> ModelView::ViewProjection() const { return camera_.ViewProjection(Aspect(), scene_.everything); }

QString ModelView::Note() const { return note_->text(); }

void ModelView::UpdateNote() {
    QStringList lines;
    if (!renderer_.Problem().isEmpty()) lines << "The model cannot be drawn: " + renderer_.Problem() + ".";
    if (loaded_ && !levelNamed_) lines << "\"" + lodText_ + "\" is not a level: level 0 shown.";
    if (loaded_ && level_.parts.empty()) lines << QString("no mesh at level %1").arg(levelNumber_);
    if (picked_ >= 0) {
        const ScenePart& part = scene_.parts[static_cast<size_t>(picked_)];
        lines << QString("%1 (%2, LoD %3) picked out; click its row again or press Esc to show all")
                     .arg(FromCp1252(part.name), FromCp1252(part.kind))
                     .arg(part.lod);
    }
    if (!scene_.textureProblems.empty())
        lines << QString("%1 texture(s) could not be decoded and draw in a plain colour")
                     .arg(scene_.textureProblems.size());
    note_->setText(lines.join('\n'));
    note_->setVisible(!lines.isEmpty());
    // Each message on one line as far as the picture is wide: a label that
    // wraps words takes a narrow width of its own choosing otherwise.
    const QFontMetrics metrics(note_->font());
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = note_->contentsMargins();
    // The 8 is the 4px left and right padding of the style sheet, which the margins queried here
    // are not relied on to include.
    const int frame = margins.left() + margins.right() + 2 * note_->margin() + 8 + 2;  // the style's padding
    // The note keeps 4 pixels free on each side but never goes below 40: a view 400 wide allows at
    // most 392, a view 30 wide still gives 40. The width is fixed first because the wrapped height
    // depends on it.
    const int noteWidth = std::min(std::max(width() - 8, 40), widest + frame);
    note_->setFixedWidth(noteWidth);
    note_->setFixedHeight(note_->heightForWidth(noteWidth));
    note_->move(4, 4);
}

void ModelView::initializeGL() {
    // Qt calls this once for each new context, so the connection is made to the current one and
    // the scene is marked for upload again.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ModelView::ContextGoing, Qt::UniqueConnection);
    if (!renderer_.Initialize(context())) UpdateNote();
    uploadPending_ = true;
}

void ModelView::resizeGL(int, int) {
    // The first view follows the picture's size until the user moves it.
    if (!cameraTouched_) camera_.Reframe(scene_, level_.parts, Aspect());
    UpdateNote();
}

void ModelView::paintGL() {
    // Returning here leaves uploadPending_ set and frames_ unchanged, so a scene that could not be
    // drawn is not taken as uploaded.
    if (!renderer_.Ready()) return;
    if (uploadPending_) {
        renderer_.Upload(scene_);
        uploadPending_ = false;
    }
    settings_.viewProjection = ViewProjection();
    settings_.light = camera_.Light();
    renderer_.Draw(scene_, settings_);
    ++frames_;
}

void ModelView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    lastMouse_ = event->position().toPoint();
    dragButton_ = event->button();
    event->accept();
}

void ModelView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - lastMouse_;
    lastMouse_ = at;
    // The button must also still be down now, so a drag whose release never arrived does not go on
    // turning the camera.
    if (dragButton_ == Qt::LeftButton && (event->buttons() & Qt::LeftButton)) {
        camera_.Orbit(delta.x(), delta.y());
    } else if ((dragButton_ == Qt::RightButton || dragButton_ == Qt::MiddleButton) && (event->buttons() & dragButton_)) {
        camera_.Pan(delta.x(), delta.y(), height());
    } else {
        return;
    }
    cameraTouched_ = true;
    SetMoving(true);
    update();
}

void ModelView::mouseReleaseEvent(QMouseEvent* event) {
    // A second button pressed during a drag takes it over, and releasing the first one then
    // changes nothing.
    if (event->button() != dragButton_) return;
    dragButton_ = Qt::NoButton;
    SetMoving(false);
}

void ModelView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press here instead of to mousePressEvent, so dragButton_ stays NoButton
    // and moving on with the button held does not orbit.
    if (event->button() == Qt::LeftButton) FrameModel();
}

void ModelView::wheelEvent(QWheelEvent* event) {
    // One notch of a common wheel reports 120: 240 gives 2 steps, 30 from a finer wheel 0.25.
    // Purely sideways scrolling gives 0 and is left unaccepted.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    camera_.Zoom(steps);
    cameraTouched_ = true;
    SetMoving(true);
    still_->start();
    update();
    event->accept();
}

void ModelView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        FrameModel();
        event->accept();
        return;
    }
    // The base class ignores keys it has no use for, so they travel on to the parent widgets.
    QOpenGLWidget::keyPressEvent(event);
}

bool ModelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QOpenGLWidget::eventFilter(watched, event);
}

}  // namespace tessary::preview
