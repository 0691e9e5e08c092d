#pragma once

// A thin stand-in for the Direct3D 8 and D3DX 8 calls the previews make, over
// OpenGL through Qt. The names, arguments and order of use are those of the
// Direct3D 8 interfaces, so the preview code reads like the calls it stands
// for; only what the previews use is here.
//
// A device renders into an off-screen back buffer (colour and depth) of its
// own OpenGL context; Present() copies the back buffer to the device window,
// a QOpenGLWidget laid over the picture area it was created on, which keeps
// showing that picture until the next Present().

#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "preview/TextureFiles.h"

// On Windows, Qt's OpenGL headers bring in <windows.h>, whose macros of the
// same names would stand in for these.
#ifdef _WIN32
#undef E_FAIL
#undef E_OUTOFMEMORY
#undef FAILED
#undef SUCCEEDED
#endif

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_2_0;

namespace tessary::d3d {

using HRESULT = int32_t;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT D3DERR_INVALIDCALL = int32_t(0x8876086C);
constexpr HRESULT D3DERR_NOTAVAILABLE = int32_t(0x8876086A);
constexpr HRESULT D3DXERR_INVALIDDATA = int32_t(0x88760B59);
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// Formats
constexpr uint32_t D3DFMT_UNKNOWN = 0;
constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
constexpr uint32_t D3DFMT_X8R8G8B8 = 22;
constexpr uint32_t D3DFMT_R5G6B5 = 23;
constexpr uint32_t D3DFMT_D16 = 80;

constexpr uint32_t D3DADAPTER_DEFAULT = 0;
constexpr uint32_t D3DDEVTYPE_HAL = 1;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DSWAPEFFECT_COPY_VSYNC = 4;

// Render states and their values
constexpr uint32_t D3DRS_ZENABLE = 7;
constexpr uint32_t D3DRS_CULLMODE = 22;
constexpr uint32_t D3DRS_LIGHTING = 137;
constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;

constexpr uint32_t D3DCLEAR_TARGET = 1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 2;

// Flexible vertex format bits
constexpr uint32_t D3DFVF_XYZ = 0x002;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_TEX1 = 0x100;

constexpr uint32_t D3DPOOL_DEFAULT = 0;

constexpr uint32_t D3DTS_VIEW = 2;
constexpr uint32_t D3DTS_PROJECTION = 3;
constexpr uint32_t D3DTS_WORLD = 256;

// Texture stage states and their values
constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTOP_DISABLE = 1;
constexpr uint32_t D3DTOP_SELECTARG1 = 2;
constexpr uint32_t D3DTOP_MODULATE = 4;
constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;

constexpr uint32_t D3DPT_TRIANGLESTRIP = 5;

struct D3DVECTOR {
    float x = 0, y = 0, z = 0;
};

// Row-vector convention: a point is transformed as [x y z 1] * m.
struct D3DMATRIX {
    float m[4][4] = {};
};

struct D3DDISPLAYMODE {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t RefreshRate = 0;
    uint32_t Format = D3DFMT_UNKNOWN;
};

struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth = 0;  // 0: the device window's client area
    uint32_t BackBufferHeight = 0;
    uint32_t BackBufferFormat = D3DFMT_UNKNOWN;
    uint32_t BackBufferCount = 0;
    uint32_t MultiSampleType = 0;
    uint32_t SwapEffect = 0;
    QWidget* hDeviceWindow = nullptr;
    bool Windowed = false;
    bool EnableAutoDepthStencil = false;
    uint32_t AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    uint32_t Flags = 0;
    uint32_t FullScreen_RefreshRateInHz = 0;
    uint32_t FullScreen_PresentationInterval = 0;
};

struct PALETTEENTRY {
    uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

class Direct3DDevice8;

class Direct3DVertexBuffer8 {
public:
    Direct3DVertexBuffer8(uint32_t length, uint32_t fvf) : bytes_(length), fvf_(fvf) {}
    std::vector<uint8_t>& Bytes() { return bytes_; }
    uint32_t FVF() const { return fvf_; }

private:
    std::vector<uint8_t> bytes_;
    uint32_t fvf_;
};

// "Fill vertex buffer": copies `size` bytes of `data` into the buffer at `offset`.
HRESULT D3DVertexBuffer8SetData(Direct3DVertexBuffer8* buffer, uint32_t offset, uint32_t size, uint32_t flags,
                                const void* data);

// A texture: the image as loaded, every level in its own format.
class Direct3DTexture8 {
public:
    explicit Direct3DTexture8(preview::LoadedImage image) : image_(std::move(image)) {}
    const preview::LoadedImage& Image() const { return image_; }
    uint32_t GetLevelCount() const { return uint32_t(image_.levels.size()); }

private:
    preview::LoadedImage image_;
};

// The device window: shows the picture last presented, or nothing before that.
class PresentView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit PresentView(QWidget* parent);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

protected:
    void paintGL() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage picture_;
};

class Direct3DDevice8 {
public:
    ~Direct3DDevice8();
    Direct3DDevice8(const Direct3DDevice8&) = delete;
    Direct3DDevice8& operator=(const Direct3DDevice8&) = delete;

    HRESULT SetRenderState(uint32_t state, uint32_t value);
    HRESULT GetRenderState(uint32_t state, uint32_t* value) const;
    HRESULT Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               std::shared_ptr<Direct3DVertexBuffer8>* buffer);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT SetTransform(uint32_t state, const D3DMATRIX* matrix);
    HRESULT GetTransform(uint32_t state, D3DMATRIX* matrix) const;
    HRESULT SetTexture(uint32_t stage, std::shared_ptr<Direct3DTexture8> texture);
    HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    HRESULT SetStreamSource(uint32_t stream, std::shared_ptr<Direct3DVertexBuffer8> buffer, uint32_t stride);
    HRESULT SetVertexShader(uint32_t fvf);
    HRESULT DrawPrimitiveUP(uint32_t primitiveType, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    HRESULT Present(const void* sourceRect, const void* destRect, QWidget* destWindowOverride,
                    const void* dirtyRegion);

    // A new back buffer for the presentation `params` give (a width and
    // height of 0: the device window's client area as it is now), as after a
    // lost device; what it held is gone until the next scene.
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    // The back buffer's size in pixels.
    QSize BackBufferSize() const;

    // The picture last presented (the front buffer), as 32-bit RGB.
    HRESULT GetFrontBuffer(QImage* picture) const;
    // The device window that shows the presented picture.
    PresentView* DeviceWindow() const { return view_; }

private:
    friend class Direct3D8;
    Direct3DDevice8() = default;
    bool MakeCurrent();
    bool CreateBackBuffer();
    void UploadTexture();

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> backBuffer_;
    QOpenGLFunctions_2_0* gl_ = nullptr;
    QPointer<PresentView> view_;
    QPointer<QWidget> window_;
    D3DPRESENT_PARAMETERS params_;

    std::map<uint32_t, uint32_t> renderStates_;
    std::map<uint32_t, uint32_t> stageStates_;
    std::map<uint32_t, D3DMATRIX> transforms_;
    std::shared_ptr<Direct3DTexture8> texture_;
    const Direct3DTexture8* uploaded_ = nullptr;
    uint32_t glTexture_ = 0;
    std::shared_ptr<Direct3DVertexBuffer8> stream0_;
    uint32_t stream0Stride_ = 0;
    uint32_t fvf_ = 0;
    bool inScene_ = false;
    QImage frontBuffer_;
};

class Direct3D8 {
public:
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) const;
    HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, QWidget* focusWindow, uint32_t behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, std::shared_ptr<Direct3DDevice8>* device);
};

// The DirectX component's root object.
class DirectX8 {
public:
    // Null when no OpenGL context can be had on this display.
    std::shared_ptr<Direct3D8> Direct3DCreate();
};

// The D3DX library object: texture files.
class D3DX8 {
public:
    HRESULT CreateTextureFromFile(Direct3DDevice8* device, const std::filesystem::path& srcFile,
                                  std::shared_ptr<Direct3DTexture8>* texture);
    HRESULT SaveTextureToFile(const std::filesystem::path& destFile, uint32_t destFormat,
                              const Direct3DTexture8* texture, const PALETTEENTRY* palette);
};

constexpr uint32_t D3DXIFF_BMP = 0;
constexpr uint32_t D3DXIFF_DDS = 4;

D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out);
D3DMATRIX* D3DXMatrixRotationAxis(D3DMATRIX* out, const D3DVECTOR* axis, float angle);
D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up);
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovY, float aspect, float zn, float zf);

}  // namespace tessary::d3d
