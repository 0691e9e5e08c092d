#include "preview/TexturePreview.h"

#include <QWidget>

#include "base/Text.h"
#include "readers/TextureNames.h"
#include "preview/TextureFiles.h"

namespace tessary::preview {

using namespace tessary::d3d;

namespace {

// Creates a device on `window` with the presentation and render states both
// previews use. A failing step is passed over; false when no device exists.
bool CreatePreviewDevice(QWidget* window, std::shared_ptr<DirectX8>& dx, std::shared_ptr<Direct3D8>& d3d,
                         std::shared_ptr<Direct3DDevice8>& device) {
    if (!dx) dx = std::make_shared<DirectX8>();
    d3d = dx->Direct3DCreate();
    if (!d3d) return false;

    D3DDISPLAYMODE mode;
    d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);  // a failed query leaves the format 0
    D3DPRESENT_PARAMETERS params;
    params.Windowed = true;
    params.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
    params.BackBufferFormat = mode.Format;
    params.BackBufferCount = 1;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D16;

    d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                      &device);
    if (!device) return false;

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    return true;
}

// Ends a begun scene on every way out of the click.
class SceneGuard {
public:
    explicit SceneGuard(Direct3DDevice8& device) : device_(device) {}
    ~SceneGuard() {
        if (open_) device_.EndScene();
    }
    bool Begin() { return open_ = SUCCEEDED(device_.BeginScene()); }
    HRESULT End() {
        open_ = false;
        return device_.EndScene();
    }

private:
    Direct3DDevice8& device_;
    bool open_ = false;
};

}  // namespace

D3DVECTOR MakeVector(float x, float y, float z) { return D3DVECTOR{x, y, z}; }

// Every texture at 1.5 times its longer side, which fits it to the picture
// with a margin whatever its size (small ones, and 128 x 128 ones such as the
// 8888 layers of the turrets, stood eight and four times away and showed as
// a small square in the middle).
float CameraDistance(int32_t width, int32_t height) {
    constexpr double kFactor = 1.5;
    return static_cast<float>(width > height ? kFactor * width : kFactor * height);
}

Previews::~Previews() { Cleanup(); }

bool Previews::InitD3D(QWidget* picTexture) { return CreatePreviewDevice(picTexture, dx_, d3d_, d3dDevice_); }

bool Previews::InitD3DMesh(QWidget* picMesh) {
    return CreatePreviewDevice(picMesh, dxMesh_, d3dMesh_, d3dDeviceMesh_);
}

void Previews::Cleanup() {
    texture_.reset();
    shownWidth_ = shownHeight_ = 0;
    vertexBuffer_.reset();
    d3dDevice_.reset();
    d3d_.reset();
    d3dx_.reset();
    dx_.reset();
    vertexBufferMesh_.reset();
    d3dDeviceMesh_.reset();
    d3dMesh_.reset();
    d3dxMesh_.reset();
    dxMesh_.reset();
}

void Previews::SetupMatrices(int32_t width, int32_t height) {
    D3DMATRIX matWorld;
    const D3DVECTOR axis = MakeVector(1.0f, 1.0f, 1.0f);
    D3DXMatrixRotationAxis(&matWorld, &axis, 0.0f);
    d3dDevice_->SetTransform(D3DTS_WORLD, &matWorld);

    const float distance = CameraDistance(width, height);
    D3DMATRIX matView;
    const D3DVECTOR eye = MakeVector(0.0f, 0.0f, -distance);
    const D3DVECTOR at = MakeVector(0.0f, 0.0f, 0.0f);
    const D3DVECTOR up = MakeVector(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&matView, &eye, &at, &up);
    d3dDevice_->SetTransform(D3DTS_VIEW, &matView);

    // 3.1415 / 4, not a quarter of pi; a near distance of 0 gives every point
    // of the square the depth 1.0, which the less-or-equal test lets through.
    // The aspect is the picture's, so that a picture wider than high keeps
    // the texture's proportions (1 in the square picture of the original size).
    const QSize picture = d3dDevice_->BackBufferSize();
    const float aspect = picture.height() > 0 ? float(picture.width()) / float(picture.height()) : 1.0f;
    D3DMATRIX matProj;
    D3DXMatrixPerspectiveFovLH(&matProj, 3.1415f / 4.0f, aspect, 0.0f, 10000.0f);
    d3dDevice_->SetTransform(D3DTS_PROJECTION, &matProj);
}

void Previews::ShowEmpty() {
    if (!d3dDevice_) return;
    d3dDevice_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FFFFFF, 1.0f, 0);
    d3dDevice_->Present(nullptr, nullptr, nullptr, nullptr);
}

void Previews::ClearTexture() {
    texture_.reset();
    shownWidth_ = shownHeight_ = 0;
    ShowEmpty();
}

void Previews::PicturesResized() {
    for (Direct3DDevice8* device : {d3dDevice_.get(), d3dDeviceMesh_.get()}) {
        if (!device) continue;
        D3DPRESENT_PARAMETERS params;
        params.Windowed = true;
        params.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
        params.BackBufferCount = 1;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        device->Reset(&params);
    }
    if (!d3dDevice_) return;
    if (!texture_ || !DrawTexture()) ShowEmpty();
}

bool Previews::DrawTexture() {
    Direct3DDevice8& device = *d3dDevice_;
    device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FFFFFF, 1.0f, 0);
    // Halved in double precision, kept as floats.
    const auto halfWidth = static_cast<float>(shownWidth_ / 2.0);
    const auto halfHeight = static_cast<float>(shownHeight_ / 2.0);
    // The texture's first row (tv = 0) at the top.
    const TextureVertex vertices[4] = {
        {-halfWidth, halfHeight, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {halfWidth, halfHeight, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {-halfWidth, -halfHeight, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {halfWidth, -halfHeight, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
    };

    std::shared_ptr<Direct3DVertexBuffer8> buffer;
    if (FAILED(device.CreateVertexBuffer(sizeof vertices, 0, kTextureVertexFormat, D3DPOOL_DEFAULT, &buffer)))
        return false;
    vertexBuffer_ = std::move(buffer);
    if (FAILED(D3DVertexBuffer8SetData(vertexBuffer_.get(), 0, sizeof vertices, 0, vertices))) return false;

    SceneGuard scene(device);
    if (!scene.Begin()) return false;
    SetupMatrices(shownWidth_, shownHeight_);
    if (FAILED(device.SetTexture(0, texture_)) ||
        FAILED(device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE)) ||
        FAILED(device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE)) ||
        FAILED(device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE)) ||
        FAILED(device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE)))
        return false;
    if (FAILED(device.SetStreamSource(0, vertexBuffer_, sizeof(TextureVertex))) ||
        FAILED(device.SetVertexShader(kTextureVertexFormat)))
        return false;
    if (FAILED(device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(TextureVertex)))) return false;
    return SUCCEEDED(scene.End()) && SUCCEEDED(device.Present(nullptr, nullptr, nullptr, nullptr));
}

TextureShown Previews::lstTextures_Click(const TextureClick& click, const TextureTables& textures) {
    TextureShown shown;
    if (!d3dDevice_) {
        shown.why = "there is no preview device";
        return shown;
    }
    if (!click.selected) {
        ClearTexture();
        return shown;
    }
    // The row's texture, by its position.
    const LMIPRecord* record = nullptr;
    if (click.rowPosition >= 1 && size_t(click.rowPosition) <= textures.LMIP.size())
        record = &textures.LMIP[size_t(click.rowPosition) - 1];
    if (!record) {
        ClearTexture();
        shown.why = "the row has no texture in the table";
        return shown;
    }
    std::optional<LoadedImage> image = ImageFromTexture(*record, &shown.why);
    if (!image) {
        ClearTexture();
        return shown;
    }
    texture_ = std::make_shared<Direct3DTexture8>(std::move(*image));
    shownWidth_ = record->MIP[0].nWidth;
    shownHeight_ = record->MIP[0].nHeight;
    if (!DrawTexture()) {
        ClearTexture();
        shown.why = "the preview could not draw it";
        return shown;
    }
    shown.drawn = true;
    shown.mipLevels = record->nMIPLevels;

    if (click.saveTexture) {
        if (!d3dx_) d3dx_ = std::make_shared<D3DX8>();
        uint32_t format = D3DXIFF_BMP;
        std::string extension;
        if (click.formatIndex == 0) {
            extension = ".BMP";
        } else if (click.formatIndex == 1) {
            format = D3DXIFF_DDS;
            extension = ".DDS";
        }
        const PALETTEENTRY palette{};
        const std::filesystem::path file = click.folder / (TextureFileStem(*record) + extension);
        if (FAILED(d3dx_->SaveTextureToFile(file, format, texture_.get(), &palette)))
            shown.saveError = "the file could not be written";
        else
            shown.saved = file;
    }
    return shown;
}

}  // namespace tessary::preview
