#pragma once

// The two preview devices of the main window, the texture preview's camera
// and the click on a texture row, which shows the row's texture from the
// load's mip levels as a square and can save it as a bitmap or a DDS file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "preview/D3D8.h"
#include "readers/TextureRecords.h"

class QWidget;

namespace tessary::preview {

d3d::D3DVECTOR MakeVector(float x, float y, float z);

// One vertex of the square: position, normal, texture coordinate (format 0x112).
struct TextureVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};
constexpr uint32_t kTextureVertexFormat = d3d::D3DFVF_XYZ | d3d::D3DFVF_NORMAL | d3d::D3DFVF_TEX1;

// How far the camera stands from a texture of level 1 size `width` x `height`:
// every texture fills the same share of the picture.
float CameraDistance(int32_t width, int32_t height);

// What the window hands over from a click in the texture list.
struct TextureClick {
    bool selected = false;          // a row is selected
    int rowPosition = 0;            // its 1-based position: the texture's number
    bool saveTexture = false;       // "Save Current Texture"
    int formatIndex = 0;            // the save-format combo box's index
    std::filesystem::path folder;   // where a saved texture goes
};

// What a click showed.
struct TextureShown {
    bool drawn = false;
    int32_t mipLevels = 0;  // the texture's level count, for "MIP Levels"
    std::string why;        // when nothing was drawn: why not
    std::filesystem::path saved;  // the file saved, with "Save Current Texture"
    std::string saveError;        // why the save failed
};

// The objects of the two previews, held by the window.
class Previews {
public:
    ~Previews();

    bool InitD3D(QWidget* picTexture);
    bool InitD3DMesh(QWidget* picMesh);
    void Cleanup();

    // The click on a texture row: its texture drawn from the table's mip
    // levels, and saved when asked. A row whose texture cannot be drawn
    // leaves the picture empty and says why.
    TextureShown lstTextures_Click(const TextureClick& click, const TextureTables& textures);
    // An empty picture and no texture: what a new load starts from.
    void ClearTexture();
    // The picture areas changed size: the devices take the new size and the
    // texture shown is drawn again.
    void PicturesResized();

    // Sets the world, view and projection transforms for a texture of
    // level 1 size `width` x `height`.
    void SetupMatrices(int32_t width, int32_t height);

    d3d::Direct3DDevice8* TextureDevice() const { return d3dDevice_.get(); }
    d3d::Direct3DDevice8* MeshDevice() const { return d3dDeviceMesh_.get(); }
    const d3d::Direct3DTexture8* ShownTexture() const { return texture_.get(); }

private:
    bool DrawTexture();
    void ShowEmpty();

    // The texture preview
    std::shared_ptr<d3d::DirectX8> dx_;
    std::shared_ptr<d3d::Direct3D8> d3d_;
    std::shared_ptr<d3d::D3DX8> d3dx_;
    std::shared_ptr<d3d::Direct3DDevice8> d3dDevice_;
    std::shared_ptr<d3d::Direct3DVertexBuffer8> vertexBuffer_;
    std::shared_ptr<d3d::Direct3DTexture8> texture_;
    int32_t shownWidth_ = 0, shownHeight_ = 0;  // level 1 of the texture shown
    // The mesh preview: created and released, never drawn into
    std::shared_ptr<d3d::DirectX8> dxMesh_;
    std::shared_ptr<d3d::Direct3D8> d3dMesh_;
    std::shared_ptr<d3d::D3DX8> d3dxMesh_;
    std::shared_ptr<d3d::Direct3DDevice8> d3dDeviceMesh_;
    std::shared_ptr<d3d::Direct3DVertexBuffer8> vertexBufferMesh_;
};

}  // namespace tessary::preview
