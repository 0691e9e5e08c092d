#pragma once

// The two preview devices of the main window, the texture preview's camera
// and the click on a texture row, which shows the texture's extracted file as
// a square and can save it again as a bitmap or a DDS file.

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

// How far the camera stands from a texture of level 1 size `width` x `height`.
float CameraDistance(int32_t width, int32_t height);

// What the window hands over from a click in the texture list.
struct TextureClick {
    bool selected = false;    // a row is selected
    std::string rowText;      // its "Name" column: the texture's display name (used when the
                              // row has no record in the table)
    std::string formatText;   // its "Format" column
    int rowPosition = 0;      // its 1-based position: the texture's number
    bool saveTexture = false;       // "Save Current Texture"
    int formatIndex = 0;            // the save-format combo box's index
    std::filesystem::path folder;   // where the extraction wrote the texture files
};

// The extracted file of a row's texture by the row's texts: the display name
// made safe for a file name, with ".TGA" when the row's format reads "TGA" and
// ".DDS" otherwise (the name the extraction gives the file).
std::string TextureFileFor(const std::string& rowText, const std::string& formatText);

// The objects of the two previews, held by the window.
class Previews {
public:
    ~Previews();

    bool InitD3D(QWidget* picTexture);
    bool InitD3DMesh(QWidget* picMesh);
    void Cleanup();

    // The click on a texture row. Returns the texture's mip level count for
    // "MIP Levels" when the texture was drawn; nullopt when the click ended
    // early, which leaves the picture as it was.
    std::optional<int32_t> lstTextures_Click(const TextureClick& click, const TextureTables& textures);

    // Sets the world, view and projection transforms for `texture`.
    void SetupMatrices(const LMIPRecord& texture);

    d3d::Direct3DDevice8* TextureDevice() const { return d3dDevice_.get(); }
    d3d::Direct3DDevice8* MeshDevice() const { return d3dDeviceMesh_.get(); }
    const d3d::Direct3DTexture8* ShownTexture() const { return texture_.get(); }

private:
    // The texture preview
    std::shared_ptr<d3d::DirectX8> dx_;
    std::shared_ptr<d3d::Direct3D8> d3d_;
    std::shared_ptr<d3d::D3DX8> d3dx_;
    std::shared_ptr<d3d::Direct3DDevice8> d3dDevice_;
    std::shared_ptr<d3d::Direct3DVertexBuffer8> vertexBuffer_;
    std::shared_ptr<d3d::Direct3DTexture8> texture_;
    // The mesh preview: created and released, never drawn into
    std::shared_ptr<d3d::DirectX8> dxMesh_;
    std::shared_ptr<d3d::Direct3D8> d3dMesh_;
    std::shared_ptr<d3d::D3DX8> d3dxMesh_;
    std::shared_ptr<d3d::Direct3DDevice8> d3dDeviceMesh_;
    std::shared_ptr<d3d::Direct3DVertexBuffer8> vertexBufferMesh_;
};

}  // namespace tessary::preview
