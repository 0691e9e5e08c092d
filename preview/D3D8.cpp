/*
 * Carries out a small set of Direct3D 8 style calls with fixed-function OpenGL through Qt. The
 * root object makes a device, which holds an off-screen surface, a context and a framebuffer that
 * serves as back buffer. The state setters record values, and DrawPrimitiveUP turns them into
 * OpenGL state at each draw, which must fall between BeginScene and EndScene. Present reads the
 * back buffer into an image, kept as the front buffer and handed to a child widget that paints it
 * over the window. The remaining functions load and save texture files and build row-vector
 * matrices.
 */
#include "preview/D3D8.h"

#include <QEvent>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <cstring>

namespace tessary::d3d {

namespace {

// Points are row vectors, so the product applies `a` first and `b` second. The sums rely on
// D3DMATRIX starting out as all zeros.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

D3DMATRIX Identity() {
    D3DMATRIX r;
    D3DXMatrixIdentity(&r);
    return r;
}

D3DVECTOR Subtract(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// The order of the arguments sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped it
// gives (0,0,-1).
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A vector of length zero comes back unchanged, which avoids a division by zero and the NaNs it
// would spread through a matrix.
D3DVECTOR Normalize(const D3DVECTOR& v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

// The byte offsets of the parts of a vertex of the flexible format `fvf`.
struct VertexLayout {
    size_t size = 0;
    // -1 means the format lacks this part; 0 would not do as a mark, being a real offset.
    int normal = -1;
    int texture = -1;
};

// Parts lie in a fixed order: position (3 floats), normal (3 floats), texture coordinates (2
// floats). For 0x112 the normal is at 12, the texture coordinates at 24 and the size is 32; for
// 0x102 the texture coordinates move up to 12 and the size is 20. A format with other bits, or
// without a position, is refused and leaves `layout` untouched.
bool LayoutOf(uint32_t fvf, VertexLayout* layout) {
    if ((fvf & ~(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1)) != 0 || !(fvf & D3DFVF_XYZ)) return false;
    layout->size = 12;
    if (fvf & D3DFVF_NORMAL) {
        layout->normal = int(layout->size);
        layout->size += 12;
    }
    if (fvf & D3DFVF_TEX1) {
        layout->texture = int(layout->size);
        layout->size += 8;
    }
    return true;
}

// Tells a state that was never set from one set to 0, and adds no entry to the map as operator[]
// would.
uint32_t StateOr(const std::map<uint32_t, uint32_t>& states, uint32_t key, uint32_t otherwise) {
    const auto it = states.find(key);
    return it == states.end() ? otherwise : it->second;
}

}  // namespace

HRESULT D3DVertexBuffer8SetData(Direct3DVertexBuffer8* buffer, uint32_t offset, uint32_t size, uint32_t /*flags*/,
                                const void* data) {
    // The room left is found by subtraction because offset + size could wrap in 32 bits: with 16
    // bytes, offset 8 and size 0xFFFFFFF8 the sum would be 0 and pass, while 16 - 8 = 8 is less
    // than the size and refuses it. The offset test must come first so that the subtraction cannot
    // go below zero.
    if (!buffer || !data || offset > buffer->Bytes().size() || size > buffer->Bytes().size() - offset)
        return D3DERR_INVALIDCALL;
    std::memcpy(buffer->Bytes().data() + offset, data, size);
    return D3D_OK;
}

// ---- device window

PresentView::PresentView(QWidget* parent) : QOpenGLWidget(parent) {
    // Mouse events go through to the widget underneath, so the picture area still gets its drags
    // and clicks. `parent` must not be null, as it is used right away.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    // The view is in no layout; this filter is how it learns of the parent's later resizes.
    parent->installEventFilter(this);
}

// Only stores the picture and asks for a repaint; the drawing happens when Qt next calls paintGL.
void PresentView::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

// Until a picture is presented the window's background colour is painted. Afterwards the picture
// is stretched to the widget, so a back buffer of another size still fills it.
void PresentView::paintGL() {
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(rect(), picture_);
}

// The event is passed on rather than consumed, so the parent still handles its own resize.
bool PresentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QOpenGLWidget::eventFilter(watched, event);
}

// ---- device

Direct3DDevice8::~Direct3DDevice8() {
    // The texture and the framebuffer belong to this context and are released while it is current,
    // before the members holding the context and surface are destroyed. A device abandoned halfway
    // through CreateDevice may have no context yet.
    if (context_ && MakeCurrent()) {
        if (glTexture_) gl_->glDeleteTextures(1, &glTexture_);
        backBuffer_.reset();
        context_->doneCurrent();
    }
    // The parent window also owns the view and may have deleted it already; the QPointer is then
    // null and the delete does nothing.
    delete view_.data();
}

// Makes the device's own context current and directs drawing into the back buffer. It is called
// before each batch of OpenGL work because Qt widgets may have made another context current in
// between. With no back buffer yet it still succeeds, which CreateDevice needs for its first call.
bool Direct3DDevice8::MakeCurrent() {
    if (!context_ || !surface_ || !context_->makeCurrent(surface_.get())) return false;
    return !backBuffer_ || backBuffer_->bind();
}

HRESULT Direct3DDevice8::SetRenderState(uint32_t state, uint32_t value) {
    renderStates_[state] = value;
    return D3D_OK;
}

// A state that was never set reads as 0, although DrawPrimitiveUP falls back on defaults of its
// own; CreateDevice fills in the three states that drawing reads, so the two agree.
HRESULT Direct3DDevice8::GetRenderState(uint32_t state, uint32_t* value) const {
    if (!value) return D3DERR_INVALIDCALL;
    *value = StateOr(renderStates_, state, 0);
    return D3D_OK;
}

HRESULT Direct3DDevice8::Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z,
                               uint32_t stencil) {
    if (count != 0 || rects) return D3DERR_INVALIDCALL;  // whole-target clears only
    if (!MakeCurrent()) return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // The back buffer has no alpha (X8R8G8B8): its unused byte is kept at 0xFF.
        gl_->glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                          1.0f);
        // The colour mask also limits glClear, and DrawPrimitiveUP leaves alpha writing off;
        // without this the alpha byte would not be set.
        gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gl_->glClearDepth(z);
        // Depth writing must be on for the clear to reach the depth buffer, since glClear obeys
        // the depth mask.
        gl_->glDepthMask(GL_TRUE);
        gl_->glClearStencil(GLint(stencil));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    gl_->glDisable(GL_SCISSOR_TEST);
    gl_->glClear(mask);
    return D3D_OK;
}

// A format of 0 is accepted as "not stated"; any other must be one that LayoutOf can describe. The
// buffer is plain memory and needs no OpenGL context.
HRESULT Direct3DDevice8::CreateVertexBuffer(uint32_t length, uint32_t /*usage*/, uint32_t fvf, uint32_t pool,
                                            std::shared_ptr<Direct3DVertexBuffer8>* buffer) {
    VertexLayout layout;
    if (!buffer || length == 0 || pool != D3DPOOL_DEFAULT || (fvf != 0 && !LayoutOf(fvf, &layout)))
        return D3DERR_INVALIDCALL;
    *buffer = std::make_shared<Direct3DVertexBuffer8>(length, fvf);
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene fails until EndScene is called. DrawPrimitiveUP is
// refused outside a scene and Reset inside one.
HRESULT Direct3DDevice8::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Direct3DDevice8::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    // The scene is closed even if the context cannot be made current, so the next BeginScene
    // works.
    inScene_ = false;
    if (MakeCurrent()) gl_->glFlush();
    return D3D_OK;
}

HRESULT Direct3DDevice8::SetTransform(uint32_t state, const D3DMATRIX* matrix) {
    if (!matrix || (state != D3DTS_WORLD && state != D3DTS_VIEW && state != D3DTS_PROJECTION))
        return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    return D3D_OK;
}

// A transform that was never set reads as the identity, so a draw needs only the matrices that
// matter to it.
HRESULT Direct3DDevice8::GetTransform(uint32_t state, D3DMATRIX* matrix) const {
    if (!matrix) return D3DERR_INVALIDCALL;
    const auto it = transforms_.find(state);
    *matrix = it == transforms_.end() ? Identity() : it->second;
    return D3D_OK;
}

HRESULT Direct3DDevice8::SetTexture(uint32_t stage, std::shared_ptr<Direct3DTexture8> texture) {
    if (stage != 0) return D3DERR_INVALIDCALL;  // one stage is all the previews use
    texture_ = std::move(texture);
    return D3D_OK;
}

HRESULT Direct3DDevice8::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage != 0) return D3DERR_INVALIDCALL;
    stageStates_[state] = value;
    return D3D_OK;
}

HRESULT Direct3DDevice8::SetStreamSource(uint32_t stream, std::shared_ptr<Direct3DVertexBuffer8> buffer,
                                         uint32_t stride) {
    if (stream != 0) return D3DERR_INVALIDCALL;
    stream0_ = std::move(buffer);
    stream0Stride_ = stride;
    return D3D_OK;
}

// The "shader" here is a vertex format. A refused format leaves the earlier one in force, and the
// initial 0 is itself refused by LayoutOf, so a draw fails until a format has been set.
HRESULT Direct3DDevice8::SetVertexShader(uint32_t fvf) {
    VertexLayout layout;
    if (!LayoutOf(fvf, &layout)) return D3DERR_INVALIDCALL;
    fvf_ = fvf;
    return D3D_OK;
}

// Needs the context current and a texture set; DrawPrimitiveUP sees to both. One OpenGL texture
// name serves the device, its contents being replaced by the upload.
void Direct3DDevice8::UploadTexture() {
    if (uploaded_ == texture_.get()) return;
    if (!glTexture_) gl_->glGenTextures(1, &glTexture_);
    gl_->glBindTexture(GL_TEXTURE_2D, glTexture_);
    const preview::LoadedImage& image = texture_->Image();
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first level only: the default filters sample points of it, with no mip levels.
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.Width(), image.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      image.rgba.data());
    // OpenGL's initial minifying filter expects mip levels, and with the first level alone the
    // texture would count as incomplete and not be applied.
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Coordinates outside 0 to 1 tile the image: 1.25 samples the same place as 0.25.
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    uploaded_ = texture_.get();
}

// Draws a triangle strip straight from the caller's memory. All state is set afresh from the
// recorded maps on each call, so nothing depends on what an earlier draw left behind.
HRESULT Direct3DDevice8::DrawPrimitiveUP(uint32_t primitiveType, uint32_t primitiveCount, const void* vertices,
                                         uint32_t stride) {
    VertexLayout layout;
    // The stride may exceed the format's size, the extra bytes being skipped, but a smaller one
    // would make vertices overlap and is refused.
    if (!inScene_ || !vertices || primitiveCount == 0 || primitiveType != D3DPT_TRIANGLESTRIP ||
        !LayoutOf(fvf_, &layout) || stride < layout.size)
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_INVALIDCALL;
    QOpenGLFunctions_2_0& gl = *gl_;

    gl.glViewport(0, 0, backBuffer_->width(), backBuffer_->height());
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_ALPHA_TEST);
    // Alpha is not written, which keeps the 0xFF that Clear put there.
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    if (StateOr(renderStates_, D3DRS_ZENABLE, 0)) {
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);  // the device's default comparison
        gl.glDepthMask(GL_TRUE);
    } else {
        gl.glDisable(GL_DEPTH_TEST);
    }
    // Culling is by the winding seen on the screen, which the back buffer
    // keeps (its rows are not mirrored).
    switch (StateOr(renderStates_, D3DRS_CULLMODE, D3DCULL_CCW)) {
        case D3DCULL_NONE: gl.glDisable(GL_CULL_FACE); break;
        case D3DCULL_CW:
            gl.glEnable(GL_CULL_FACE);
            gl.glFrontFace(GL_CCW);
            gl.glCullFace(GL_BACK);
            break;
        // The default drops counter-clockwise triangles: clockwise is declared the front and the
        // back is culled. D3DCULL_CW above is the mirror case.
        default:
            gl.glEnable(GL_CULL_FACE);
            gl.glFrontFace(GL_CW);
            gl.glCullFace(GL_BACK);
            break;
    }
    gl.glDisable(GL_LIGHTING);
    // Vertices without a colour are white when lighting is off; with lighting
    // on and no lights set they come out black.
    if (StateOr(renderStates_, D3DRS_LIGHTING, 1))
        gl.glColor4f(0, 0, 0, 1);
    else
        gl.glColor4f(1, 1, 1, 1);

    // Clip space: z runs from 0 to w here and from -w to w in OpenGL.
    D3DMATRIX depthRange = Identity();
    // As a row vector times this matrix, z becomes 2z - w. With w = 5, z = 0 goes to -5 and z = 5
    // goes to 5, the two ends of OpenGL's range. The depth stored afterwards is again z / w, so it
    // compares directly with the value given to Clear.
    depthRange.m[2][2] = 2.0f;
    depthRange.m[3][2] = -1.0f;
    D3DMATRIX world, view, projection;
    GetTransform(D3DTS_WORLD, &world);
    GetTransform(D3DTS_VIEW, &view);
    GetTransform(D3DTS_PROJECTION, &projection);
    // A row-vector matrix read column by column is the column-vector matrix.
    const D3DMATRIX clip = Multiply(projection, depthRange);
    // World comes before view because the left matrix is applied first; `clip` likewise projects
    // first and then adjusts the depth.
    const D3DMATRIX worldView = Multiply(world, view);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadMatrixf(&clip.m[0][0]);
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadMatrixf(&worldView.m[0][0]);

    const uint32_t colourOp = StateOr(stageStates_, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Texturing needs a texture, coordinates in the vertex format and a colour operation that is
    // not disabled. Otherwise the plain colour chosen above is drawn.
    const bool textured = texture_ && layout.texture >= 0 && colourOp != D3DTOP_DISABLE;
    if (textured) {
        gl.glEnable(GL_TEXTURE_2D);
        UploadTexture();
        gl.glBindTexture(GL_TEXTURE_2D, glTexture_);
        // Replace shows the texture's colour as it is, whatever the lighting state. Modulate
        // multiplies it by the vertex colour: unchanged with lighting off (white), black with
        // lighting on.
        const bool replace = colourOp == D3DTOP_SELECTARG1 &&
                             StateOr(stageStates_, D3DTSS_COLORARG1, D3DTA_TEXTURE) == D3DTA_TEXTURE;
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, replace ? GL_REPLACE : GL_MODULATE);
    } else {
        gl.glDisable(GL_TEXTURE_2D);
    }

    const auto* base = static_cast<const uint8_t*>(vertices);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    // The pointers refer to the caller's memory, which must stay valid until glDrawArrays returns.
    gl.glVertexPointer(3, GL_FLOAT, GLsizei(stride), base);
    if (layout.normal >= 0) {
        gl.glEnableClientState(GL_NORMAL_ARRAY);
        gl.glNormalPointer(GL_FLOAT, GLsizei(stride), base + layout.normal);
    }
    if (textured) {
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), base + layout.texture);
    }
    // In a strip each vertex after the second completes a triangle, so 2 triangles take 4
    // vertices. `vertices` must hold that many; their number cannot be checked here.
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(primitiveCount + 2));
    // Switched off again so that a later draw in a format without normals or texture coordinates
    // does not read through these old pointers.
    gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glDisableClientState(GL_NORMAL_ARRAY);
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    return D3D_OK;
}

// Only whole-buffer presents to the device's own window are supported, so all four arguments must
// be null.
HRESULT Direct3DDevice8::Present(const void* sourceRect, const void* destRect, QWidget* destWindowOverride,
                                 const void* dirtyRegion) {
    if (sourceRect || destRect || destWindowOverride || dirtyRegion) return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_INVALIDCALL;
    // toImage() returns the rows top first, turning OpenGL's bottom-up order around. The picture
    // is a copy, so drawing the next scene does not disturb what is shown.
    frontBuffer_ = backBuffer_->toImage().convertToFormat(QImage::Format_RGB32);
    if (view_) view_->SetPicture(frontBuffer_);
    return D3D_OK;
}

// Reads params_ and window_, so both must be set first. Width and height are decided separately: a
// width of 320 and a height of 0 on a window 480 high give 320 x 480. A window with no extent, or
// one already gone, counts as 1 pixel, since a framebuffer needs a size above zero.
bool Direct3DDevice8::CreateBackBuffer() {
    // With a width and height of 0 the back buffer takes the window's client area.
    const int width = params_.BackBufferWidth ? int(params_.BackBufferWidth)
                                              : std::max(1, window_ ? window_->width() : 1);
    const int height = params_.BackBufferHeight ? int(params_.BackBufferHeight)
                                                : std::max(1, window_ ? window_->height() : 1);
    QOpenGLFramebufferObjectFormat bufferFormat;
    bufferFormat.setAttachment(params_.EnableAutoDepthStencil ? QOpenGLFramebufferObject::Depth
                                                              : QOpenGLFramebufferObject::NoAttachment);
    backBuffer_.reset();
    if (!context_ || !surface_ || !context_->makeCurrent(surface_.get())) return false;
    backBuffer_ = std::make_unique<QOpenGLFramebufferObject>(width, height, bufferFormat);
    return backBuffer_->isValid() && backBuffer_->bind();
}

// Works only in windowed mode and between scenes. The context stays the same, so the uploaded
// texture and the recorded states and transforms carry over; just the back buffer is replaced. The
// context is made current first so that the old buffer is released in it.
HRESULT Direct3DDevice8::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params || !params->Windowed || inScene_) return D3DERR_INVALIDCALL;
    if (!context_ || !surface_ || !context_->makeCurrent(surface_.get())) return D3DERR_INVALIDCALL;
    params_ = *params;
    return CreateBackBuffer() ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// An empty, invalid size if there is no back buffer.
QSize Direct3DDevice8::BackBufferSize() const { return backBuffer_ ? backBuffer_->size() : QSize(); }

// Before the first Present this gives a null image and still reports success.
HRESULT Direct3DDevice8::GetFrontBuffer(QImage* picture) const {
    if (!picture) return D3DERR_INVALIDCALL;
    *picture = frontBuffer_;
    return D3D_OK;
}

// ---- Direct3D object

HRESULT Direct3D8::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) const {
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return D3DERR_NOTAVAILABLE;
    mode->Width = uint32_t(screen->size().width());
    mode->Height = uint32_t(screen->size().height());
    // Qt gives the rate as a fraction, so 59.94 becomes 60 instead of being cut to 59.
    mode->RefreshRate = uint32_t(std::lround(screen->refreshRate()));
    mode->Format = screen->depth() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT Direct3D8::CreateDevice(uint32_t adapter, uint32_t deviceType, QWidget* focusWindow,
                                uint32_t /*behaviorFlags*/, D3DPRESENT_PARAMETERS* params,
                                std::shared_ptr<Direct3DDevice8>* device) {
    if (!device) return D3DERR_INVALIDCALL;
    // Cleared before the other checks, so the caller holds null after any later failure.
    device->reset();
    if (adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL || !params) return D3DERR_INVALIDCALL;
    // The window named in the parameters wins over the focus window; one of them must be given.
    QWidget* window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!window || !params->Windowed) return D3DERR_INVALIDCALL;

    // The constructor is private and open to this class as a friend, which std::make_shared is
    // not. Each early return below drops the half-built device, and its destructor copes with the
    // parts not yet there.
    std::shared_ptr<Direct3DDevice8> created(new Direct3DDevice8());
    created->params_ = *params;
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // The compatibility profile is needed because DrawPrimitiveUP uses the matrix stacks and
    // client arrays, which a core profile lacks.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(params->AutoDepthStencilFormat == D3DFMT_D16 ? 16 : 24);
    created->surface_ = std::make_unique<QOffscreenSurface>();
    created->surface_->setFormat(format);
    created->surface_->create();
    if (!created->surface_->isValid()) return D3DERR_NOTAVAILABLE;
    created->context_ = std::make_unique<QOpenGLContext>();
    created->context_->setFormat(format);
    if (!created->context_->create() || !created->MakeCurrent()) return D3DERR_NOTAVAILABLE;
    // The function table is looked up and initialised for a context that must already be current,
    // hence the MakeCurrent just before.
    created->gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_0>(created->context_.get());
    if (!created->gl_ || !created->gl_->initializeOpenGLFunctions()) return D3DERR_NOTAVAILABLE;

    // Set before CreateBackBuffer, which takes the window's size where the parameters give 0.
    created->window_ = window;
    if (!created->CreateBackBuffer()) return D3DERR_NOTAVAILABLE;

    // Depth testing starts on only if the device was asked for a depth buffer.
    created->renderStates_[D3DRS_ZENABLE] = params->EnableAutoDepthStencil ? 1 : 0;
    created->renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    created->renderStates_[D3DRS_LIGHTING] = 1;
    created->view_ = new PresentView(window);
    // A child added to a window that is already visible stays hidden until it is shown.
    created->view_->show();
    *device = std::move(created);
    return D3D_OK;
}

std::shared_ptr<Direct3D8> DirectX8::Direct3DCreate() {
    // No Direct3D object where no OpenGL context can be made at all.
    QOpenGLContext probe;
    // The probe context is thrown away at once; CreateDevice makes the one that is used.
    if (!probe.create()) return nullptr;
    return std::make_shared<Direct3D8>();
}

// ---- D3DX

HRESULT D3DX8::CreateTextureFromFile(Direct3DDevice8* device, const std::filesystem::path& srcFile,
                                     std::shared_ptr<Direct3DTexture8>* texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    const auto bytes = preview::ReadWholeFile(srcFile);
    if (!bytes) return D3DERR_NOTAVAILABLE;
    // A DDS file starts with these four bytes, while TGA has no signature at its start, so
    // everything else is tried as TGA. The size test keeps the comparison inside a shorter file.
    const bool dds = bytes->size() >= 4 && std::memcmp(bytes->data(), "DDS ", 4) == 0;
    auto image = dds ? preview::DecodeDDS(*bytes) : preview::DecodeTGA(*bytes);
    // `texture` is written only after decoding succeeds, so a failed load leaves the caller's old
    // texture in place. Nothing goes to OpenGL yet; that waits for the first draw that uses it.
    if (!image) return D3DXERR_INVALIDDATA;
    *texture = std::make_shared<Direct3DTexture8>(std::move(*image));
    return D3D_OK;
}

HRESULT D3DX8::SaveTextureToFile(const std::filesystem::path& destFile, uint32_t destFormat,
                                 const Direct3DTexture8* texture, const PALETTEENTRY* /*palette*/) {
    // A texture without levels has nothing to write and is refused before a file is touched.
    if (!texture || texture->Image().levels.empty()) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> bytes;
    if (destFormat == D3DXIFF_BMP)
        bytes = preview::EncodeBMP(texture->Image());
    else if (destFormat == D3DXIFF_DDS)
        bytes = preview::EncodeDDS(texture->Image());
    else
        return D3DERR_INVALIDCALL;
    return preview::WriteWholeFile(destFile, bytes) ? D3D_OK : E_FAIL;
}

D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out) {
    *out = D3DMATRIX{};
    for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
    return out;
}

// Builds the rotation for row vectors; the axis may have any length above zero. About (0,0,1) by
// 90 degrees, c = 0, s = 1 and t = 1, so m[0][1] = 1 and m[1][0] = -1, and (1,0,0) turns into
// (0,1,0).
D3DMATRIX* D3DXMatrixRotationAxis(D3DMATRIX* out, const D3DVECTOR* axis, float angle) {
    const D3DVECTOR v = Normalize(*axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    D3DXMatrixIdentity(out);
    out->m[0][0] = t * v.x * v.x + c;
    out->m[0][1] = t * v.x * v.y + s * v.z;
    out->m[0][2] = t * v.x * v.z - s * v.y;
    out->m[1][0] = t * v.x * v.y - s * v.z;
    out->m[1][1] = t * v.y * v.y + c;
    out->m[1][2] = t * v.y * v.z + s * v.x;
    out->m[2][0] = t * v.x * v.z + s * v.y;
    out->m[2][1] = t * v.y * v.z - s * v.x;
    out->m[2][2] = t * v.z * v.z + c;
    return out;
}

// The camera's axes become the columns, and the last row moves the eye to the origin. With the eye
// at (0,0,-5) looking at the origin and up (0,1,0), zaxis is (0,0,1) and m[3][2] = 5, so the
// origin lands 5 in front of the camera. `up` must not be parallel to the line of sight, or the
// cross product vanishes and xaxis with it.
D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up) {
    const D3DVECTOR zaxis = Normalize(Subtract(*at, *eye));
    const D3DVECTOR xaxis = Normalize(Cross(*up, zaxis));
    // Needs no normalising: zaxis and xaxis are perpendicular and of length one.
    const D3DVECTOR yaxis = Cross(zaxis, xaxis);
    D3DXMatrixIdentity(out);
    out->m[0][0] = xaxis.x, out->m[0][1] = yaxis.x, out->m[0][2] = zaxis.x;
    out->m[1][0] = xaxis.y, out->m[1][1] = yaxis.y, out->m[1][2] = zaxis.y;
    out->m[2][0] = xaxis.z, out->m[2][1] = yaxis.z, out->m[2][2] = zaxis.z;
    out->m[3][0] = -Dot(xaxis, *eye);
    out->m[3][1] = -Dot(yaxis, *eye);
    out->m[3][2] = -Dot(zaxis, *eye);
    return out;
}

// The 1 in m[2][3] copies the view depth into w, and dividing by w gives the perspective. With zn
// = 1 and zf = 101, m[2][2] = 1.01 and m[3][2] = -1.01, so depth 1 gives 0 and depth 101 gives 101
// / 101 = 1. The two planes must differ and `aspect` must not be 0; `fovY` is in radians, between
// 0 and pi.
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovY, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    *out = D3DMATRIX{};
    out->m[0][0] = yScale / aspect;
    out->m[1][1] = yScale;
    out->m[2][2] = zf / (zf - zn);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zn * zf / (zf - zn);
    return out;
}

}  // namespace tessary::d3d
