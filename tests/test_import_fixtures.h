/*
 * Loads and exports sample HOD files and builds small glTF scenes with tinygltf for the import
 * tests. SceneBuilder gathers a scene in one public model: its helpers append to the model's lists
 * and return indices that later calls take, so parents and materials come before the meshes that
 * use them, and a light comes after its node. Vertex data and images share buffer 0. Tests may
 * edit the model directly, or replace it with one from ParseGlb, before Write puts it in a file.
 */
#pragma once

// What the import's tests share: the samples and their .glb files, and small
// glTF scenes built in code (nodes, meshes, materials with images, lights),
// written as .glb or .gltf.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/RecordingSink.h"
#include "export/GltfExport.h"
#include "export/GltfLibrary.h"
#include "export/GltfValues.h"
#include "export/PngFile.h"
#include "load/LoadHOD.h"
#include "model/TextureImage.h"
#include "tests/TestSupport.h"

namespace tessary::test {

// The sink is local, so what it records is gone on return; callers judge a load by its outcome.
inline LoadOutcome LoadFile(const std::filesystem::path& path) {
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = path.string();
    return LoadHOD(request, {}, sink);
}

// Every sample file (the samples, their harder ones, the new ones), in the order of their paths.
inline std::vector<std::filesystem::path> AllSamples() {
    std::vector<std::filesystem::path> files;
    for (const auto& dir : {SamplesDir(), SamplesDir() / "more", NewSamplesDir()}) {
        // With an error code, a directory that does not exist gives an empty loop instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.path().extension() == ".hod") files.push_back(e.path());
    }
    // Directories are listed in no particular order; sorting makes the runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// The .glb the export writes of the model: its top node named `name`, every
// level of detail or level 0 alone.
inline std::string Glb(const HodModel& model, const std::string& name, bool allLevels) {
    GltfOptions options;
    options.rootName = name;
    options.allLevels = allLevels;
    return GltfBinary(model, options);
}

inline void WriteText(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Binary mode keeps line ends as they are.
    std::ofstream(path, std::ios::binary) << bytes;
}

class SceneBuilder {
public:
    // Buffer 0 and scene 0 have to exist from the start, since View and Node index them without a
    // check.
    SceneBuilder() {
        gltf.asset.version = "2.0";
        gltf.buffers.emplace_back();
        gltf.scenes.emplace_back();
        gltf.defaultScene = 0;
    }

    // A node under `parent` (-1: a root of the scene).
    int Node(const std::string& name, int parent = -1, std::vector<double> translation = {}) {
        tinygltf::Node n;
        n.name = name;
        n.translation = std::move(translation);
        gltf.nodes.push_back(std::move(n));
        // Nodes are passed on by index, as a later push_back may move them in memory.
        const int index = static_cast<int>(gltf.nodes.size() - 1);
        if (parent < 0)
            gltf.scenes[0].nodes.push_back(index);
        else
            gltf.nodes[static_cast<size_t>(parent)].children.push_back(index);
        return index;
    }

    // Copies the data to the end of buffer 0, first padded to a multiple of 4 because glTF wants
    // accessors aligned to their component size. With 10 bytes in the buffer, the new view starts
    // at 12.
    int View(const void* data, size_t bytes) {
        auto& bin = gltf.buffers[0].data;
        while (bin.size() % 4) bin.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = bin.size();
        v.byteLength = bytes;
        bin.insert(bin.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
        gltf.bufferViews.push_back(v);
        return static_cast<int>(gltf.bufferViews.size() - 1);
    }

    // Gives each accessor a view of its own. The caller keeps bytes and count in step: 8 positions
    // of three floats are 96 bytes.
    int Accessor(const void* data, size_t bytes, int componentType, size_t count, int type) {
        tinygltf::Accessor a;
        a.bufferView = View(data, bytes);
        a.componentType = componentType;
        a.count = count;
        a.type = type;
        gltf.accessors.push_back(a);
        return static_cast<int>(gltf.accessors.size() - 1);
    }

    // A mesh node under `parent`: one primitive of `mode` over the positions.
    int Mesh(const std::string& name, int parent, const std::vector<float>& positions,
             const std::vector<uint32_t>& indices, int material = -1, int mode = TINYGLTF_MODE_TRIANGLES) {
        tinygltf::Primitive p;
        p.mode = mode;
        p.material = material;
        p.attributes["POSITION"] = Accessor(positions.data(), positions.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                            positions.size() / 3, TINYGLTF_TYPE_VEC3);
        std::vector<float> uvs;
        // Texture coordinates are x and y at half scale: a vertex at (2, 4, 9) gets (1, 2).
        for (size_t i = 0; i < positions.size() / 3; ++i) uvs.insert(uvs.end(), {positions[3 * i] * 0.5f, positions[3 * i + 1] * 0.5f});
        p.attributes["TEXCOORD_0"] =
            Accessor(uvs.data(), uvs.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT, uvs.size() / 2, TINYGLTF_TYPE_VEC2);
        // Indices are 32-bit whatever their number, so a test can build a mesh with more vertices
        // than 16 bits reach.
        p.indices = Accessor(indices.data(), indices.size() * 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(),
                             TINYGLTF_TYPE_SCALAR);
        tinygltf::Mesh m;
        m.name = name;
        m.primitives.push_back(p);
        gltf.meshes.push_back(m);
        const int node = Node(name, parent);
        gltf.nodes[static_cast<size_t>(node)].mesh = static_cast<int>(gltf.meshes.size() - 1);
        return node;
    }

    // A cube of side 2 * half around the origin.
    int Cube(const std::string& name, int parent, float half, int material = -1) {
        std::vector<float> p;
        // The three low bits of k choose the signs of x, y and z: k = 5 is binary 101 and gives
        // (half, -half, half).
        for (int k = 0; k < 8; ++k) p.insert(p.end(), {(k & 1) ? half : -half, (k & 2) ? half : -half, (k & 4) ? half : -half});
        // Two triangles for each side, wound so that they face outwards when half is positive. The
        // sides share the 8 corners.
        const std::vector<uint32_t> i = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return Mesh(name, parent, p, i, material);
    }

    // A material whose base colour is an image of `width` x `height` pixels.
    int Material(const std::string& name, int32_t width, int32_t height, uint8_t red = 200) {
        TextureImage image;
        image.width = width;
        image.height = height;
        // Green grows with x and blue with y in steps of 4, and both wrap at 256, so column 64 has
        // the green of column 0.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                image.rgba.insert(image.rgba.end(), {red, uint8_t(x * 4), uint8_t(y * 4), 255});
        const std::string png = EncodePng(image, false);
        tinygltf::Image i;
        i.name = name + " image";
        i.mimeType = "image/png";
        i.bufferView = View(png.data(), png.size());
        gltf.images.push_back(i);
        tinygltf::Texture t;
        t.source = static_cast<int>(gltf.images.size() - 1);
        gltf.textures.push_back(t);
        tinygltf::Material m;
        m.name = name;
        // The material reaches its pixels through indices: texture, image, then the view that
        // holds the PNG bytes.
        m.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(gltf.textures.size() - 1);
        gltf.materials.push_back(m);
        return static_cast<int>(gltf.materials.size() - 1);
    }

    void Light(int node, std::vector<double> colour) {
        tinygltf::Light l;
        l.type = "point";
        l.name = gltf.nodes[static_cast<size_t>(node)].name;
        l.color = std::move(colour);
        gltf.lights.push_back(l);
        // The node refers to its light through the extension's object. Assigning it replaces an
        // earlier one, so a node has one light at most.
        gltf.nodes[static_cast<size_t>(node)].extensions["KHR_lights_punctual"] = tinygltf::Value(
            tinygltf::Value::Object{{"light", tinygltf::Value(static_cast<int>(gltf.lights.size() - 1))}});
    }

    void Write(const std::filesystem::path& path, bool binary = true) const {
        std::ostringstream out;
        tinygltf::TinyGLTF writer;
        // tinygltf's writer takes a pointer to a model it may change, while Write is const, so it
        // works on a copy.
        tinygltf::Model copy = gltf;
        // A scene of bare nodes leaves buffer 0 empty, and glTF allows no buffer of zero length.
        if (copy.buffers.size() == 1 && copy.buffers[0].data.empty()) copy.buffers.clear();
        writer.WriteGltfSceneToStream(&copy, out, false, binary);
        std::ofstream(path, std::ios::binary) << out.str();
    }

    tinygltf::Model gltf;
};

// The glTF of a .glb's bytes, its images kept as their files' bytes.
inline tinygltf::Model ParseGlb(const std::string& bytes) {
    tinygltf::Model m;
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(
        [](tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* data, int size,
           void*) {
            // Copies the encoded bytes without decoding them; returning false would make the load
            // fail.
            image->image.assign(data, data + size);
            return true;
        },
        nullptr);
    std::string err, warn;
    loader.LoadBinaryFromMemory(&m, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<unsigned>(bytes.size()));
    // Written again, the images come from their buffer views.
    for (tinygltf::Image& i : m.images) i.image.clear();
    return m;
}

}  // namespace tessary::test
