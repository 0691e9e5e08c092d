/*
 * Draws a scene's meshes and overlays with OpenGL 3.3 through two shader programs. Initialize has
 * to succeed first; until then, and after Release, the other calls return at once, since gl_ is
 * null. Upload copies the scene's vertices, indices and textures into OpenGL objects, and Draw
 * then reads ranges and texture numbers from the scene it is given, so that has to be the one last
 * uploaded. Meshes are drawn before overlays, as glow relies on the depth they leave. The context
 * given to Initialize has to be current in each of these calls.
 */
#include "preview/ModelRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <cstddef>

namespace tessary::preview {

namespace {

// The location numbers are the attribute numbers that Initialize sets up on meshArray_, and have
// to change together with them.
constexpr const char* kMeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 viewProjection;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vNormal = normal;
    vUv = uv;
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

// A light that comes with the eye, and some light everywhere; a face seen
// from behind is lit as its front. A texture's alpha (a team colour mask in these files) is
// not transparency: the surface is opaque. A dimmed part is faint and grey.
constexpr const char* kMeshFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
uniform vec3 light;
uniform bool textured;
uniform vec3 plain;
uniform bool dim;
uniform sampler2D diffuse;
out vec4 colour;
void main() {
    float len = length(vNormal);
    vec3 n = len > 1e-6 ? vNormal / len : light;
    float shade = 0.4 + 0.6 * abs(dot(n, light));
    vec3 base = textured ? texture(diffuse, vUv).rgb : plain;
    vec3 lit = base * shade;
    colour = dim ? vec4(mix(lit, vec3(0.5), 0.6), 0.22) : vec4(lit, 1.0);
}
)";

// gl_PointSize counts only while GL_PROGRAM_POINT_SIZE is on, which DrawOverlays sees to.
constexpr const char* kOverlayVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 viewProjection;
uniform float pointSize;
void main() {
    gl_Position = viewProjection * vec4(position, 1.0);
    gl_PointSize = pointSize;
}
)";

constexpr const char* kOverlayFragmentShader = R"(#version 330 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";

}  // namespace

// Stops at the first step that fails, compiling or linking, and writes the log to problem, which
// must not be null; on success problem is left as it was. A current context is needed.
std::unique_ptr<QOpenGLShaderProgram> ShaderProgram(const char* vertex, const char* fragment, QString* problem) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link()) {
        *problem = "the shaders do not build: " + program->log().trimmed();
        return nullptr;
    }
    return program;
}

ModelRenderer::ModelRenderer() = default;
ModelRenderer::~ModelRenderer() = default;

bool ModelRenderer::Initialize(QOpenGLContext* context) {
    // gl_ is set only once both programs are built, so after a failure a later call tries again
    // from the start.
    if (gl_) return true;
    const QSurfaceFormat format = context ? context->format() : QSurfaceFormat();
    // The pairs compare major first, then minor: 4.0 passes and 3.2 does not. OpenGL ES is turned
    // away whatever its number, as the shaders are written for desktop OpenGL.
    if (!context || context->isOpenGLES() || format.version() < qMakePair(3, 3)) {
        problem_ = "OpenGL 3.3 is not available here";
        return false;
    }
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    if (!gl || !gl->initializeOpenGLFunctions()) {
        problem_ = "OpenGL 3.3 is not available here";
        return false;
    }
    meshProgram_ = ShaderProgram(kMeshVertexShader, kMeshFragmentShader, &problem_);
    overlayProgram_ = ShaderProgram(kOverlayVertexShader, kOverlayFragmentShader, &problem_);
    // Both are dropped when either fails, so no half-built state remains; problem_ keeps the
    // message of the last one to fail.
    if (!meshProgram_ || !overlayProgram_) {
        meshProgram_.reset();
        overlayProgram_.reset();
        return false;
    }
    meshUniforms_.viewProjection = meshProgram_->uniformLocation("viewProjection");
    meshUniforms_.light = meshProgram_->uniformLocation("light");
    meshUniforms_.textured = meshProgram_->uniformLocation("textured");
    meshUniforms_.plain = meshProgram_->uniformLocation("plain");
    meshUniforms_.dim = meshProgram_->uniformLocation("dim");
    meshUniforms_.sampler = meshProgram_->uniformLocation("diffuse");
    overlayUniforms_.viewProjection = overlayProgram_->uniformLocation("viewProjection");
    overlayUniforms_.colour = overlayProgram_->uniformLocation("colour");
    overlayUniforms_.pointSize = overlayProgram_->uniformLocation("pointSize");

    gl_ = gl;
    gl_->glGenVertexArrays(1, &meshArray_);
    gl_->glGenVertexArrays(1, &overlayArray_);
    gl_->glGenBuffers(1, &meshVertices_);
    gl_->glGenBuffers(1, &meshIndices_);
    gl_->glGenBuffers(1, &overlayVertices_);

    gl_->glBindVertexArray(meshArray_);
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call,
    // so the binding has to come first. The element buffer's binding belongs to the vertex array
    // itself; Draw therefore binds meshArray_ and neither buffer.
    gl_->glBindBuffer(GL_ARRAY_BUFFER, meshVertices_);
    gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIndices_);
    const auto stride = static_cast<GLsizei>(sizeof(SceneVertex));
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SceneVertex, position)));
    gl_->glEnableVertexAttribArray(1);
    gl_->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SceneVertex, normal)));
    gl_->glEnableVertexAttribArray(2);
    gl_->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SceneVertex, uv)));

    gl_->glBindVertexArray(overlayArray_);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, overlayVertices_);
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(float) * 3), nullptr);
    gl_->glBindVertexArray(0);
    return true;
}

void ModelRenderer::Upload(const ModelScene& scene) {
    if (!gl_) return;
    gl_->glBindVertexArray(0);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, meshVertices_);
    gl_->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene.vertices.size() * sizeof(SceneVertex)),
                      scene.vertices.empty() ? nullptr : scene.vertices.data(), GL_STATIC_DRAW);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, overlayVertices_);
    gl_->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene.overlayVertices.size() * sizeof(float) * 3),
                      scene.overlayVertices.empty() ? nullptr : scene.overlayVertices.data(), GL_STATIC_DRAW);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The element buffer is reached through the vertex array that holds it, so this has to be
    // bound before the index uploads below.
    gl_->glBindVertexArray(meshArray_);
    // The coarse draws' indices after the full ones, in the same buffer.
    coarseOffset_ = scene.indices.size();
    const size_t indexBytes = scene.indices.size() * sizeof(uint32_t);
    const size_t coarseBytes = scene.coarseIndices.size() * sizeof(uint32_t);
    // Room for both index lists is set aside first without data, then each fills its own stretch;
    // an empty list is skipped.
    gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes + coarseBytes), nullptr, GL_STATIC_DRAW);
    if (indexBytes) gl_->glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes), scene.indices.data());
    if (coarseBytes)
        gl_->glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(indexBytes), static_cast<GLsizeiptr>(coarseBytes),
                             scene.coarseIndices.data());
    gl_->glBindVertexArray(0);

    // The old textures go first, so that repeated uploads do not pile them up. Afterwards
    // textures_[t] belongs to scene.textures[t], which lets a draw's texture number index either.
    if (!textures_.empty()) gl_->glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    textures_.assign(scene.textures.size(), 0);
    if (!textures_.empty()) gl_->glGenTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t t = 0; t < scene.textures.size(); ++t) {
        const SceneTexture& texture = scene.textures[t];
        gl_->glBindTexture(GL_TEXTURE_2D, textures_[t]);
        for (size_t level = 0; level < texture.levels.size(); ++level) {
            const TextureImage& image = texture.levels[level];
            gl_->glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                              GL_UNSIGNED_BYTE, image.rgba.data());
        }
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // The chain ends at the last level supplied: with 4 levels this is 3. Without it OpenGL
        // expects levels down to 1 x 1, and a texture lacking them is incomplete and does not
        // sample as its image.
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(texture.levels.size()) - 1);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
}

void ModelRenderer::Release() {
    if (!gl_) return;
    if (!textures_.empty()) gl_->glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    textures_.clear();
    const GLuint buffers[3] = {meshVertices_, meshIndices_, overlayVertices_};
    gl_->glDeleteBuffers(3, buffers);
    const GLuint arrays[2] = {meshArray_, overlayArray_};
    gl_->glDeleteVertexArrays(2, arrays);
    // Zeroed names and a null gl_ make a second call do nothing and let Initialize start over.
    meshArray_ = meshVertices_ = meshIndices_ = overlayArray_ = overlayVertices_ = 0;
    meshProgram_.reset();
    overlayProgram_.reset();
    gl_ = nullptr;
}

void ModelRenderer::Draw(const ModelScene& scene, const FrameSettings& frame) {
    if (!gl_) return;
    const auto& bg = Palette::kBackground;
    gl_->glClearColor(bg[0], bg[1], bg[2], 1.0f);
    gl_->glClearDepth(1.0);
    // glClear obeys the depth mask, so writing has to be on for the depth to be cleared.
    gl_->glDepthMask(GL_TRUE);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_->glEnable(GL_DEPTH_TEST);
    gl_->glDepthFunc(GL_LEQUAL);
    gl_->glDisable(GL_BLEND);
    gl_->glFrontFace(GL_CCW);
    if (frame.culling) {
        gl_->glEnable(GL_CULL_FACE);
        gl_->glCullFace(GL_BACK);
    } else {
        gl_->glDisable(GL_CULL_FACE);
    }

    // A picked part is drawn even when the list of parts is empty or missing.
    if ((frame.parts && !frame.parts->empty()) || frame.picked >= 0) {
        meshProgram_->bind();
        gl_->glUniformMatrix4fv(meshUniforms_.viewProjection, 1, GL_FALSE, frame.viewProjection.data());
        gl_->glUniform3fv(meshUniforms_.light, 1, frame.light.data());
        gl_->glUniform3fv(meshUniforms_.plain, 1, Palette::kPlain.data());
        gl_->glUniform1i(meshUniforms_.sampler, 0);
        gl_->glActiveTexture(GL_TEXTURE0);
        gl_->glBindVertexArray(meshArray_);
        gl_->glPolygonMode(GL_FRONT_AND_BACK, frame.wireframe ? GL_LINE : GL_FILL);
        // A number beyond the scene's parts counts as no pick, and the parts are drawn as usual.
        const bool picked = frame.picked >= 0 && static_cast<size_t>(frame.picked) < scene.parts.size();
        // The picked part goes first, opaque and with depth writing on. The others are then
        // blended over it: where they lie behind it the depth test drops them, where they lie in
        // front they only tint it.
        if (picked) DrawPart(scene, scene.parts[static_cast<size_t>(frame.picked)], frame, false);
        if (frame.parts) {
            if (picked) {
                gl_->glEnable(GL_BLEND);
                gl_->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                // The faint parts are tested against the depth but leave none, so they do not hide
                // one another whatever their order.
                gl_->glDepthMask(GL_FALSE);
            }
            for (const size_t p : *frame.parts)
                if (!picked || static_cast<int>(p) != frame.picked) DrawPart(scene, scene.parts[p], frame, picked);
            gl_->glDepthMask(GL_TRUE);
            gl_->glDisable(GL_BLEND);
        }
        // Back to filled triangles, or wireframe would carry over to the glow meshes.
        gl_->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gl_->glBindVertexArray(0);
        gl_->glBindTexture(GL_TEXTURE_2D, 0);
        meshProgram_->release();
    }
    DrawOverlays(scene, frame);
    gl_->glDisable(GL_CULL_FACE);
}

// Relies on Draw having bound the mesh program and meshArray_.
void ModelRenderer::DrawPart(const ModelScene& scene, const ScenePart& part, const FrameSettings& frame, bool dimmed) {
    gl_->glUniform1i(meshUniforms_.dim, dimmed ? 1 : 0);
    for (size_t d = part.firstDraw; d < part.firstDraw + part.drawCount && d < scene.draws.size(); ++d) {
        const SceneDraw& draw = scene.draws[d];
        const bool textured = frame.textures && draw.texture >= 0 && static_cast<size_t>(draw.texture) < textures_.size();
        gl_->glUniform1i(meshUniforms_.textured, textured ? 1 : 0);
        gl_->glBindTexture(GL_TEXTURE_2D, textured ? textures_[static_cast<size_t>(draw.texture)] : 0);
        const bool coarse = frame.moving && draw.coarse;
        // Counted in indices, not bytes: after 300 full indices a coarse draw with coarseFirst 6
        // starts at index 306, byte 1224.
        const size_t first = coarse ? coarseOffset_ + draw.coarseFirst : draw.firstIndex;
        const uint32_t count = coarse ? draw.coarseCount : draw.indexCount;
        if (count == 0) continue;
        // With an element buffer bound, the last argument is a byte offset into it, not an
        // address.
        gl_->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(first * sizeof(uint32_t))));
    }
}

void ModelRenderer::DrawOverlays(const ModelScene& scene, const FrameSettings& frame) {
    bool any = false;
    for (bool on : frame.overlays) any = any || on;
    if (!any || scene.overlayVertices.empty()) return;
    overlayProgram_->bind();
    gl_->glUniformMatrix4fv(overlayUniforms_.viewProjection, 1, GL_FALSE, frame.viewProjection.data());
    gl_->glBindVertexArray(overlayArray_);
    gl_->glEnable(GL_PROGRAM_POINT_SIZE);
    // Glow triangles are shown from both sides, whatever the culling option.
    gl_->glDisable(GL_CULL_FACE);
    // k is the Overlay value, and indexes the switches, the scene's ranges and the colours alike,
    // so the three have to keep the same order.
    for (int k = 0; k < kOverlayCount; ++k) {
        if (!frame.overlays[static_cast<size_t>(k)]) continue;
        const OverlayRanges& r = scene.overlays[static_cast<size_t>(k)];
        const auto& c = Palette::kOverlays[static_cast<size_t>(k)];
        // Glow meshes stand in the picture, faint; the other overlays are
        // drawn over the meshes, so that what lies inside a hull shows.
        const bool glow = k == static_cast<int>(Overlay::Glow);
        if (glow) {
            gl_->glEnable(GL_DEPTH_TEST);
            gl_->glEnable(GL_BLEND);
            gl_->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Glow is hidden by meshes in front but writes no depth, so its layers add up instead
            // of hiding each other.
            gl_->glDepthMask(GL_FALSE);
        } else {
            gl_->glDisable(GL_DEPTH_TEST);
            gl_->glDisable(GL_BLEND);
        }
        gl_->glUniform4f(overlayUniforms_.colour, c[0], c[1], c[2], glow ? 0.45f : 1.0f);
        gl_->glUniform1f(overlayUniforms_.pointSize, k == static_cast<int>(Overlay::Joints) ? 5.0f : 7.0f);
        // An overlay may hold lines, points and triangles at once, each a range of vertices in the
        // same buffer; an empty range is skipped.
        if (r.lineVertices) gl_->glDrawArrays(GL_LINES, static_cast<GLint>(r.firstLine), static_cast<GLsizei>(r.lineVertices));
        if (r.points) gl_->glDrawArrays(GL_POINTS, static_cast<GLint>(r.firstPoint), static_cast<GLsizei>(r.points));
        if (r.triangleVertices)
            gl_->glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r.firstTriangle), static_cast<GLsizei>(r.triangleVertices));
        gl_->glDepthMask(GL_TRUE);
    }
    gl_->glDisable(GL_BLEND);
    gl_->glEnable(GL_DEPTH_TEST);
    gl_->glDisable(GL_PROGRAM_POINT_SIZE);
    gl_->glBindVertexArray(0);
    overlayProgram_->release();
}

}  // namespace tessary::preview
