#pragma once

// The first step of the import: a glTF file (.glb, or .gltf with its files)
// read into plain arrays, with the format's quirks (accessors, strides,
// index widths, image files) left behind here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/GltfLibrary.h"
#include "model/Geometry.h"
#include "model/Placements.h"
#include "model/TextureImage.h"

namespace tessary {

// A node of the scene: its name, its place in the tree and its transform
// relative to its parent.
struct SceneNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    Vec3d translation{0, 0, 0};
    Quaternion rotation{0, 0, 0, 1};
    Vec3d scale{1, 1, 1};
    int mesh = -1;
    int light = -1;
    const tinygltf::Value* extras = nullptr;  // an object, or null
};

// One triangle primitive as arrays (one normal and texture coordinate per
// position where the primitive has them).
struct ScenePrimitive {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;  // three per triangle
    int material = -1;
};

struct SceneMesh {
    std::string name;
    std::vector<ScenePrimitive> primitives;
};

struct SceneImage {
    std::string name;
    std::vector<uint8_t> file;           // the image file's bytes (PNG or JPEG)
    std::optional<TextureImage> pixels;  // R G B A, rows from the top, once DecodeImage() made them
    bool hasAlpha = false;               // the image file holds an alpha channel
    bool decoded = false;
    const tinygltf::Value* extras = nullptr;
};

// Decodes the image's file once, when its pixels are wanted; a file that is
// no image the import reads is a problem.
void DecodeImage(SceneImage& image, std::vector<std::string>& problems);

struct SceneMaterial {
    std::string name;
    int baseColourImage = -1;
    int emissiveImage = -1;
    const tinygltf::Value* extras = nullptr;
};

struct SceneLight {
    std::string name;
    std::string type;
    std::array<double, 3> colour{1, 1, 1};
};

struct Scene {
    tinygltf::Model gltf;  // what the extras point into
    std::vector<SceneNode> nodes;
    std::vector<int> roots;  // the nodes of the default scene
    std::vector<SceneMesh> meshes;  // read by ReadMesh()
    std::vector<bool> meshRead;
    bool notedOthers = false;  // lines or points were met and said
    std::vector<SceneMaterial> materials;
    std::vector<SceneImage> images;
    std::vector<SceneLight> lights;
    // The bytes of a buffer view, when it lies whole in the buffer; empty otherwise.
    std::vector<uint8_t> ViewBytes(int view) const;
};

// The mesh's triangle primitives as arrays, read once when first asked for;
// problems of its accessors go into `problems`, the first primitive of
// lines or points is said in `notes`.
const SceneMesh& ReadMesh(Scene& scene, int mesh, std::vector<std::string>& problems, std::vector<std::string>& notes);

// Reads the scene. Every problem goes into `problems` (each naming the node,
// mesh, material or file it concerns) and reading goes on where it can;
// `notes` get what was left out on purpose (lines and points, said once).
Scene ReadScene(const std::filesystem::path& path, std::vector<std::string>& problems,
                std::vector<std::string>& notes);

// Matrices of doubles for the import's comparisons (column-major, as Matrix4).
using Matrix4d = std::array<double, 16>;
Matrix4d LocalMatrix(const SceneNode& node);
Matrix4d Multiply(const Matrix4d& a, const Matrix4d& b);
Vec3d Apply(const Matrix4d& m, const Vec3d& p, double w = 1);

}  // namespace tessary
