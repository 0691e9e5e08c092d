#pragma once

// The model preview's OpenGL renderer: two shader programs (lit, textured
// meshes; overlays in one colour), a vertex and an index buffer for the
// meshes and a vertex buffer for the overlays, filled once per load from a
// ModelScene, and a texture object per decoded texture. It keeps to what an
// OpenGL 3.3 core profile offers, and draws a frame without allocating.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "preview/ModelScene.h"

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;

namespace tessary::preview {

// A shader program of a vertex and a fragment shader (OpenGL 3.3 core), or
// null with `problem` saying why it does not build.
std::unique_ptr<QOpenGLShaderProgram> ShaderProgram(const char* vertex, const char* fragment, QString* problem);

// The colours the picture uses, as 0..1 red, green, blue.
struct Palette {
    static constexpr std::array<float, 3> kBackground{0.17f, 0.18f, 0.20f};
    static constexpr std::array<float, 3> kPlain{0.72f, 0.72f, 0.74f};  // a mesh without its texture
    // Each overlay's own colour, in the order of Overlay.
    static constexpr std::array<std::array<float, 3>, kOverlayCount> kOverlays{{
        {1.00f, 0.85f, 0.10f},  // joints: yellow
        {1.00f, 0.25f, 0.85f},  // navigation lights: magenta
        {0.20f, 0.90f, 1.00f},  // dock paths: cyan
        {1.00f, 0.50f, 0.10f},  // markers and engine burns: orange
        {0.30f, 1.00f, 0.35f},  // collision: green
        {0.55f, 0.70f, 1.00f},  // glow: pale blue
    }};
};

// How a frame is drawn.
struct FrameSettings {
    std::array<float, 16> viewProjection{};
    std::array<float, 3> light{0, 0, 1};
    bool textures = true;
    bool wireframe = false;
    bool culling = false;
    std::array<bool, kOverlayCount> overlays{};
    const std::vector<size_t>* parts = nullptr;  // the parts of the level drawn
    int picked = -1;                             // a part drawn as it is, the others dimmed
    bool moving = false;                         // the camera moves: large levels draw coarse
};

class ModelRenderer {
public:
    ModelRenderer();
    ~ModelRenderer();
    ModelRenderer(const ModelRenderer&) = delete;
    ModelRenderer& operator=(const ModelRenderer&) = delete;

    // In the current context: takes its functions and builds the programs.
    // False, with the reason in Problem(), when the context cannot.
    bool Initialize(QOpenGLContext* context);
    bool Ready() const { return gl_ != nullptr; }
    const QString& Problem() const { return problem_; }

    // Fills the buffers and textures from `scene`, replacing what they held.
    void Upload(const ModelScene& scene);
    // Deletes every OpenGL object (in the current context).
    void Release();

    void Draw(const ModelScene& scene, const FrameSettings& frame);

private:
    void DrawPart(const ModelScene& scene, const ScenePart& part, const FrameSettings& frame, bool dimmed);
    void DrawOverlays(const ModelScene& scene, const FrameSettings& frame);

    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    QString problem_;
    std::unique_ptr<QOpenGLShaderProgram> meshProgram_;
    std::unique_ptr<QOpenGLShaderProgram> overlayProgram_;
    struct MeshUniforms {
        int viewProjection = -1, light = -1, textured = -1, plain = -1, dim = -1, sampler = -1;
    } meshUniforms_;
    struct OverlayUniforms {
        int viewProjection = -1, colour = -1, pointSize = -1;
    } overlayUniforms_;
    uint32_t meshArray_ = 0, meshVertices_ = 0, meshIndices_ = 0;
    uint32_t overlayArray_ = 0, overlayVertices_ = 0;
    std::vector<uint32_t> textures_;  // by SceneDraw::texture
    size_t coarseOffset_ = 0;         // where the coarse indices start in the index buffer
};

}  // namespace tessary::preview
