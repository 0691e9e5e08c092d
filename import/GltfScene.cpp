/*
 * Loads a .glb or .gltf into a Scene and supplies the matrix arithmetic for its node transforms.
 * ReadScene lets tinygltf parse the bytes, with callbacks that find named files and keep images
 * undecoded, then copies nodes, images, materials and lights into arrays that keep the glTF's own
 * indices. Triangles and pixels come later: ReadMesh and DecodeImage fill them in on first use and
 * mark that in the scene, so ReadScene has to run before either. Failures are gathered as lines in
 * a problems list, which lets one pass report several; a caller has to look at that list before
 * relying on the result.
 */
#include "import/GltfScene.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace tessary {

namespace {

// Reads a whole file at once. `ok` tells an unreadable file from an empty one, since both give an
// empty vector.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path, bool& ok) {
    // Opening at the end makes tellg() return the file's size; the seek to 0 below has to come
    // before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    const std::streamoff size = in.tellg();
    if (size < 0) return ok = false, std::vector<uint8_t>();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // An empty file counts as read, whatever state the stream is in after a read of nothing.
    ok = static_cast<bool>(in) || size == 0;
    return bytes;
}

// The files a .gltf names (buffers, images), read relative to its folder.
struct Files {
    // Joined to the names inside the callbacks, because ReadScene gives tinygltf an empty base
    // folder and the names therefore arrive as the glTF wrote them.
    std::filesystem::path folder;
    std::vector<std::string>* problems;
};

// The error_code overload makes a path that cannot be examined come back as false instead of
// throwing through the loader.
bool FileExists(const std::string& name, void* user) {
    const Files& f = *static_cast<Files*>(user);
    std::error_code ec;
    return std::filesystem::is_regular_file(f.folder / std::filesystem::u8path(name), ec);
}

// Names stay as they are: no environment variables or home folder marks are expanded.
std::string ExpandFilePath(const std::string& name, void*) { return name; }

// tinygltf calls this for the files a scene names. On failure `out` holds nothing usable, and the
// text added to `err` ends up in the problem line ReadScene makes when the load fails.
bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& name, void* user) {
    const Files& f = *static_cast<Files*>(user);
    bool ok = false;
    *out = ReadBytes(f.folder / std::filesystem::u8path(name), ok);
    if (!ok && err) *err += "the file " + name + " cannot be read";
    return ok;
}

// Fills the write slot of the loader's callback set; reading a scene has no use for it, so it only
// refuses.
bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "the import writes no files";
    return false;
}

// Images are kept as their file's bytes here and decoded below.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                    int size, void*) {
    // An image in a buffer view is read from there.
    if (image->bufferView < 0) image->image.assign(bytes, bytes + size);
    // No size is known before DecodeImage has looked at the bytes. Returning true keeps the loader
    // going, so a picture that cannot be decoded does not stop the scene from loading.
    image->width = image->height = -1;
    return true;
}

// The values of an accessor as floats, `width` per element; false (with a
// problem) when it is not of a kind the import reads.
bool ReadFloats(const tinygltf::Model& g, int index, int width, std::vector<float>& out, const std::string& where,
                std::vector<std::string>& problems) {
    // The index comes straight from the file, so it is checked before use, as are the buffer view
    // and buffer it leads to. `where` starts each message so that the reader can find the mesh and
    // primitive.
    if (index < 0 || static_cast<size_t>(index) >= g.accessors.size()) {
        problems.push_back(where + ": accessor " + std::to_string(index) + " does not exist");
        return false;
    }
    const tinygltf::Accessor& a = g.accessors[static_cast<size_t>(index)];
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    // The element type has to match exactly: a VEC4 is refused where 3 numbers are wanted, not cut
    // down. Sparse accessors are refused because their replacement values would have to be merged
    // in.
    if (components != width || a.sparse.isSparse) {
        problems.push_back(where + ": accessor " + std::to_string(index) + " is not " + std::to_string(width) +
                           " numbers per element");
        return false;
    }
    if (a.bufferView < 0) {
        // All zero; as many as a buffer of the file's size could hold.
        if (a.count > (size_t{1} << 24)) {
            // With no buffer to measure the count against, this cap is what bounds the allocation:
            // 2^24 elements of 3 floats already take 192 MiB.
            problems.push_back(where + ": accessor " + std::to_string(index) + " claims " + std::to_string(a.count) +
                               " elements without a buffer");
            return false;
        }
        out.assign(a.count * static_cast<size_t>(width), 0.0f);
        return true;
    }
    if (static_cast<size_t>(a.bufferView) >= g.bufferViews.size()) {
        problems.push_back(where + ": accessor " + std::to_string(index) + " names no buffer view");
        return false;
    }
    const tinygltf::BufferView& v = g.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= g.buffers.size()) {
        problems.push_back(where + ": accessor " + std::to_string(index) + " names no buffer");
        return false;
    }
    const std::vector<unsigned char>& buffer = g.buffers[static_cast<size_t>(v.buffer)].data;
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (size <= 0) {
        problems.push_back(where + ": accessor " + std::to_string(index) + " has an unknown component type");
        return false;
    }
    if (v.byteStride > 252) {
        problems.push_back(where + ": buffer view " + std::to_string(a.bufferView) + " has a stride above 252");
        return false;
    }
    // A stride of 0 means tightly packed: three floats then step by 3 * 4 = 12 bytes. A larger
    // stride steps over other attributes interleaved with this one.
    const size_t stride = v.byteStride > 0 ? v.byteStride : static_cast<size_t>(size * width);
    const size_t start = v.byteOffset + a.byteOffset;
    // The last element needs only its own size, not a full stride. Ten positions with stride 24
    // end at start + 9 * 24 + 12 = start + 228, which must lie within both the buffer and the
    // view. Comparing the count with the buffer size first keeps the product small, and testing
    // for a count above 0 keeps count - 1 from wrapping.
    if (a.count > buffer.size() || (a.count > 0 && (start + (a.count - 1) * stride + static_cast<size_t>(size * width) > buffer.size() ||
                        start + (a.count - 1) * stride + static_cast<size_t>(size * width) > v.byteOffset + v.byteLength))) {
        problems.push_back(where + ": accessor " + std::to_string(index) + " reaches past its buffer");
        return false;
    }
    out.assign(a.count * static_cast<size_t>(width), 0.0f);
    for (size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < width; ++c) {
            const unsigned char* p = buffer.data() + start + i * stride + static_cast<size_t>(c * size);
            float f = 0;
            // Integer components are read as normalised fractions: an unsigned byte 255 gives 1.0
            // and a short 32767 gives 1.0.
            switch (a.componentType) {
                // Copied rather than read through a float pointer, as the bytes need not be
                // aligned for a float.
                case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, p, 4); break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = p[0] / 255.0f; break;
                // The signed range reaches one step further below zero: -128 / 127 is about
                // -1.008, so it is held at -1. The signed short below is treated the same way.
                case TINYGLTF_COMPONENT_TYPE_BYTE: f = std::max(static_cast<int8_t>(p[0]) / 127.0f, -1.0f); break;
                // Put together from the low byte up, as glTF stores numbers little-endian, so the
                // result does not depend on the machine's byte order.
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: f = static_cast<float>(p[0] | (p[1] << 8)) / 65535.0f; break;
                case TINYGLTF_COMPONENT_TYPE_SHORT:
                    f = std::max(static_cast<int16_t>(p[0] | (p[1] << 8)) / 32767.0f, -1.0f);
                    break;
                // Types with a known size but no case here, such as 32-bit integers, get this far.
                // `out` is then only partly filled, so it may be used only when the function
                // returns true.
                default:
                    problems.push_back(where + ": accessor " + std::to_string(index) + " holds numbers the import does not read");
                    return false;
            }
            out[i * static_cast<size_t>(width) + static_cast<size_t>(c)] = f;
        }
    return true;
}

// Reads the vertex numbers of a primitive as 32-bit values, whatever their stored width. Whether
// they name existing vertices is checked by ReadMesh, which knows the vertex count.
bool ReadIndices(const tinygltf::Model& g, int index, std::vector<uint32_t>& out, const std::string& where,
                 std::vector<std::string>& problems) {
    if (index < 0 || static_cast<size_t>(index) >= g.accessors.size()) {
        problems.push_back(where + ": index accessor " + std::to_string(index) + " does not exist");
        return false;
    }
    const tinygltf::Accessor& a = g.accessors[static_cast<size_t>(index)];
    // Unlike ReadFloats, an accessor without a buffer view is an error here: all-zero indices
    // would describe no triangle with an area.
    if (a.type != TINYGLTF_TYPE_SCALAR || a.bufferView < 0 || a.sparse.isSparse) {
        problems.push_back(where + ": index accessor " + std::to_string(index) + " is not a list of numbers");
        return false;
    }
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        problems.push_back(where + ": index accessor " + std::to_string(index) + " is not of unsigned integers");
        return false;
    }
    if (static_cast<size_t>(a.bufferView) >= g.bufferViews.size() ||
        g.bufferViews[static_cast<size_t>(a.bufferView)].buffer < 0 ||
        static_cast<size_t>(g.bufferViews[static_cast<size_t>(a.bufferView)].buffer) >= g.buffers.size()) {
        problems.push_back(where + ": index accessor " + std::to_string(index) + " names no buffer");
        return false;
    }
    const tinygltf::BufferView& v = g.bufferViews[static_cast<size_t>(a.bufferView)];
    const std::vector<unsigned char>& buffer = g.buffers[static_cast<size_t>(v.buffer)].data;
    const size_t stride = v.byteStride > 0 ? v.byteStride : static_cast<size_t>(size);
    const size_t start = v.byteOffset + a.byteOffset;
    // The same reckoning as in ReadFloats: 6 indices of 2 bytes, tightly packed, need 5 * 2 + 2 =
    // 12 bytes from the start.
    if (a.count > buffer.size() || (a.count > 0 && start + (a.count - 1) * stride + static_cast<size_t>(size) > buffer.size())) {
        problems.push_back(where + ": index accessor " + std::to_string(index) + " reaches past its buffer");
        return false;
    }
    out.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* p = buffer.data() + start + i * stride;
        // Low byte first: the bytes 2, 1 give 2 + 256 = 258. The fourth byte is made unsigned
        // before its shift, because a value of 128 or more shifted by 24 would not fit a signed
        // int.
        out[i] = size == 1 ? p[0] : size == 2 ? static_cast<uint32_t>(p[0] | (p[1] << 8))
                                              : static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                                    (static_cast<uint32_t>(p[3]) << 24);
    }
    return true;
}

// Cuts a flat list into elements of N floats: 6 floats with N = 3 give 2 positions. N has to be
// the width given to ReadFloats, otherwise elements would mix parts of their neighbours.
template <size_t N>
std::vector<std::array<float, N>> Group(const std::vector<float>& flat) {
    std::vector<std::array<float, N>> out(flat.size() / N);
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t c = 0; c < N; ++c) out[i][c] = flat[i * N + c];
    return out;
}

}  // namespace

// Builds the mesh at its first request and returns the stored one afterwards. The reference points
// into s.meshes, which ReadScene has already brought to its full size, so it holds for as long as
// that array is not resized.
const SceneMesh& ReadMesh(Scene& s, int index, std::vector<std::string>& problems, std::vector<std::string>& notes) {
    // Static, so the reference returned for an index without a mesh, such as -1, stays valid after
    // the call.
    static const SceneMesh kNone;
    if (index < 0 || static_cast<size_t>(index) >= s.meshes.size()) return kNone;
    const size_t m = static_cast<size_t>(index);
    if (s.meshRead[m]) return s.meshes[m];
    // Set before the reading starts, so a mesh with faults adds its problems once and not again
    // for every node that uses it.
    s.meshRead[m] = true;
    // A reference to the scene's flag: the note about other primitive kinds appears once for the
    // whole scene, not once per mesh.
    bool& notedOthers = s.notedOthers;
    {
        const tinygltf::Mesh& mesh = s.gltf.meshes[m];
        SceneMesh out;
        out.name = mesh.name;
        // Primitives that are left out leave no gap. With triangles, lines, triangles in the glTF,
        // out.primitives gets two entries and the second is the glTF's third, so the two
        // numberings can differ. Messages count the glTF's primitives from 1.
        for (size_t k = 0; k < mesh.primitives.size(); ++k) {
            const tinygltf::Primitive& p = mesh.primitives[k];
            const std::string where = "mesh \"" + mesh.name + "\", primitive " + std::to_string(k + 1);
            // A mode of -1, meaning none was set, is taken as triangles, which is the default in
            // glTF.
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) {
                if (!notedOthers)
                    notes.push_back("glTF: primitives that are not triangles (lines, points, strips) are left out, the first in " +
                                    where);
                notedOthers = true;
                continue;
            }
            ScenePrimitive prim;
            prim.material = p.material;
            std::vector<float> flat;
            const auto position = p.attributes.find("POSITION");
            // Positions are the one attribute a primitive cannot do without; missing or unreadable
            // ones drop it. Normals and texture coordinates may be absent, and their lists then
            // stay empty.
            if (position == p.attributes.end()) {
                problems.push_back(where + ": no positions");
                continue;
            }
            if (!ReadFloats(s.gltf, position->second, 3, flat, where, problems)) continue;
            prim.positions = Group<3>(flat);
            if (const auto n = p.attributes.find("NORMAL"); n != p.attributes.end())
                if (ReadFloats(s.gltf, n->second, 3, flat, where, problems)) prim.normals = Group<3>(flat);
            if (const auto t = p.attributes.find("TEXCOORD_0"); t != p.attributes.end())
                if (ReadFloats(s.gltf, t->second, 2, flat, where, problems)) prim.uvs = Group<2>(flat);
            if (p.indices >= 0) {
                if (!ReadIndices(s.gltf, p.indices, prim.indices, where, problems)) continue;
            } else {
                // Without an index list the vertices are taken in order, three to a triangle.
                // Numbering them 0, 1, 2, ... gives later code one form to handle.
                for (uint32_t i = 0; i < prim.positions.size(); ++i) prim.indices.push_back(i);
            }
            if (prim.indices.size() % 3 != 0) {
                problems.push_back(where + ": " + std::to_string(prim.indices.size()) + " indices are not whole triangles");
                continue;
            }
            // With 4 vertices the valid indices are 0 to 3, so 4 is already too high. One report
            // per primitive is enough, hence the break.
            for (uint32_t i : prim.indices)
                if (i >= prim.positions.size()) {
                    problems.push_back(where + ": an index names vertex " + std::to_string(i) + " of " +
                                       std::to_string(prim.positions.size()));
                    break;
                }
            out.primitives.push_back(std::move(prim));
        }
        s.meshes[m] = std::move(out);
    }
    return s.meshes[m];
}

namespace {

// Gathers the encoded bytes of each image without decoding them. s.images must keep the order and
// length of the glTF's image list, because materials refer to it by index.
void ReadImages(Scene& s, const std::filesystem::path& folder, std::vector<std::string>& problems) {
    for (size_t i = 0; i < s.gltf.images.size(); ++i) {
        const tinygltf::Image& image = s.gltf.images[i];
        SceneImage out;
        out.name = image.name.empty() ? image.uri : image.name;
        // Points into s.gltf and owns nothing, so the glTF's image list must stay as it is while
        // the scene is in use.
        out.extras = image.extras.IsObject() ? &image.extras : nullptr;
        const std::string where = "image \"" + out.name + "\"";
        std::vector<uint8_t> bytes;
        // The buffer view has to be tried first: KeepImageBytes leaves image.image empty for such
        // images. The second case is for bytes the loader handed over, the third for a named file
        // it gave no bytes for.
        if (image.bufferView >= 0) {
            bytes = s.ViewBytes(image.bufferView);
        } else if (!image.image.empty()) {
            bytes.assign(image.image.begin(), image.image.end());
        } else if (!image.uri.empty() && image.uri.rfind("data:", 0) != 0) {
            bool ok = false;
            bytes = ReadBytes(folder / std::filesystem::u8path(image.uri), ok);
            if (!ok) {
                problems.push_back(where + ": its file " + image.uri + " is missing");
                // An entry is added even for a missing file; without it the images after it would
                // move down by one and materials would get the wrong picture.
                s.images.push_back(std::move(out));
                continue;
            }
        }
        out.file = std::move(bytes);
        s.images.push_back(std::move(out));
    }
}

}  // namespace

// Decodes one image on demand. The flag is set before the work, so a broken image is reported once
// and later calls return at once with `pixels` unset.
void DecodeImage(SceneImage& image, std::vector<std::string>& problems) {
    if (image.decoded) return;
    image.decoded = true;
    const std::vector<uint8_t>& bytes = image.file;
    int w = 0, h = 0, channels = 0;
    // The header alone gives the size, so the limit applies before memory for the pixels is taken.
    // The product is formed in 64 bits and may reach 67,108,864 pixels, which is 256 MiB at 4
    // bytes each. It limits the area, not each side.
    if (!bytes.empty() && stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) &&
        w > 0 && h > 0 && int64_t{w} * h <= int64_t{8192} * 8192) {
        // The final 4 asks for RGBA whatever the file holds, which is why the copy below takes w *
        // h * 4 bytes. `channels` still receives the file's own channel count.
        unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
        if (pixels) {
            TextureImage t;
            t.width = w;
            t.height = h;
            t.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            stbi_image_free(pixels);
            image.pixels = std::move(t);
            // 2 channels are grey with alpha and 4 are RGB with alpha. With 1 or 3 the alpha in
            // `rgba` was filled in by the decoder and says nothing about the file.
            image.hasAlpha = channels == 2 || channels == 4;
        }
    }
    if (!image.pixels)
        problems.push_back("image \"" + image.name + "\": not an image the import reads (PNG or JPEG of at most 8192 x 8192)");
}

namespace {

// Materials name a texture and the texture names its image; this follows that step. The result is
// -1 when the material has no such texture.
int ImageOf(const tinygltf::Model& g, int texture) {
    if (texture < 0 || static_cast<size_t>(texture) >= g.textures.size()) return -1;
    return g.textures[static_cast<size_t>(texture)].source;
}

}  // namespace

// Returns a copy of the view's bytes, or an empty vector when the view, its buffer or its range
// does not exist.
std::vector<uint8_t> Scene::ViewBytes(int view) const {
    if (view < 0 || static_cast<size_t>(view) >= gltf.bufferViews.size()) return {};
    const tinygltf::BufferView& v = gltf.bufferViews[static_cast<size_t>(view)];
    if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= gltf.buffers.size()) return {};
    const std::vector<unsigned char>& b = gltf.buffers[static_cast<size_t>(v.buffer)].data;
    // The offset is checked first, so the subtraction cannot wrap, and no sum is formed that could
    // overflow. In a buffer of 100 bytes, offset 90 with length 20 fails because only 10 bytes are
    // left.
    if (v.byteOffset > b.size() || v.byteLength > b.size() - v.byteOffset) return {};
    return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(v.byteOffset),
                                b.begin() + static_cast<std::ptrdiff_t>(v.byteOffset + v.byteLength));
}

// Returns early with an empty or unfinished scene when the file cannot be read or parsed, so a
// caller has to check `problems` and not the scene itself.
Scene ReadScene(const std::filesystem::path& path, std::vector<std::string>& problems,
                std::vector<std::string>& notes) {
    Scene s;
    bool ok = false;
    const std::vector<uint8_t> bytes = ReadBytes(path, ok);
    const std::string file = path.filename().string();
    if (!ok) {
        problems.push_back(file + ": cannot be read");
        return s;
    }
    // The content decides between the two forms, not the file's extension: a .glb starts with the
    // four bytes "glTF", while JSON must have '{' as its first character after any white space.
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    size_t first = 0;
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\r' || bytes[first] == '\n'))
        ++first;
    if (!binary && (first >= bytes.size() || bytes[first] != '{')) {
        problems.push_back(file + ": not a glTF file (neither a .glb nor glTF JSON)");
        return s;
    }
    // The loader's callbacks get a pointer to this local, so it has to exist until the load call
    // below has returned.
    Files files{path.parent_path(), &problems};
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &files});
    loader.SetImageLoader(&KeepImageBytes, nullptr);
    std::string err, warn;
    const bool loaded =
        binary ? loader.LoadBinaryFromMemory(&s.gltf, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()), "")
               : loader.LoadASCIIFromString(&s.gltf, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<unsigned>(bytes.size()), "");
    if (!loaded) {
        // tinygltf names what it could not read, one line at a time.
        std::string e = err.empty() ? "not a glTF file the import reads" : err;
        while (!e.empty() && (e.back() == '\n' || e.back() == '\r')) e.pop_back();
        // The loader may report several lines; they are joined with "; " so that each problem
        // stays a single line.
        for (size_t at; (at = e.find('\n')) != std::string::npos;) e.replace(at, 1, "; ");
        problems.push_back(file + ": " + e);
        return s;
    }

    // Nodes keep their glTF indices, which the child lists, the scene roots and the parent links
    // all use. Transform parts the file leaves out keep the defaults of SceneNode.
    for (size_t i = 0; i < s.gltf.nodes.size(); ++i) {
        const tinygltf::Node& n = s.gltf.nodes[i];
        SceneNode node;
        node.name = n.name;
        node.mesh = n.mesh;
        node.extras = n.extras.IsObject() ? &n.extras : nullptr;
        if (n.translation.size() == 3) node.translation = {n.translation[0], n.translation[1], n.translation[2]};
        if (n.rotation.size() == 4) node.rotation = {n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]};
        if (n.scale.size() == 3) node.scale = {n.scale[0], n.scale[1], n.scale[2]};
        // Handled after the separate parts, so a matrix replaces any translation, rotation and
        // scale set above. It is stored by columns: elements 12 to 14 are the translation, and
        // elements 0, 4 and 8 start the three axes.
        if (n.matrix.size() == 16) {
            // Translation and scale from the matrix's columns, the rotation from what is left.
            const auto& m = n.matrix;
            node.translation = {m[12], m[13], m[14]};
            Vec3d axes[3];
            for (int c = 0; c < 3; ++c) {
                const double len = std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
                node.scale[static_cast<size_t>(c)] = len;
                // Dividing by the length leaves pure rotation axes. A column of length 0 has no
                // direction, so its axis becomes zero instead of the result of a division by zero.
                for (int r = 0; r < 3; ++r) axes[c][static_cast<size_t>(r)] = len > 0 ? m[c * 4 + r] / len : 0;
            }
            const Vec3d &x = axes[0], &y = axes[1], &z = axes[2];
            const double trace = x[0] + y[1] + z[2];
            // Turns the axes into a quaternion x, y, z, w. Each case divides by a value built from
            // the largest component, so the divisor stays away from zero. No rotation gives trace
            // 3, r = sqrt(4) * 2 = 4 and w = 1. A half turn about x gives trace -1 and takes the
            // next case, where r is again 4, x = 1 and w = 0.
            if (trace > 0) {
                const double r = std::sqrt(1 + trace) * 2;
                node.rotation = {(y[2] - z[1]) / r, (z[0] - x[2]) / r, (x[1] - y[0]) / r, r / 4};
            } else if (x[0] > y[1] && x[0] > z[2]) {
                const double r = std::sqrt(1 + x[0] - y[1] - z[2]) * 2;
                node.rotation = {r / 4, (y[0] + x[1]) / r, (z[0] + x[2]) / r, (y[2] - z[1]) / r};
            } else if (y[1] > z[2]) {
                const double r = std::sqrt(1 + y[1] - x[0] - z[2]) * 2;
                node.rotation = {(y[0] + x[1]) / r, r / 4, (z[1] + y[2]) / r, (z[0] - x[2]) / r};
            } else {
                const double r = std::sqrt(1 + z[2] - x[0] - y[1]) * 2;
                node.rotation = {(z[0] + x[2]) / r, (z[1] + y[2]) / r, r / 4, (x[1] - y[0]) / r};
            }
        }
        if (const auto ext = n.extensions.find("KHR_lights_punctual"); ext != n.extensions.end())
            if (ext->second.Has("light") && ext->second.Get("light").IsInt())
                node.light = ext->second.Get("light").GetNumberAsInt();
        for (int c : n.children) node.children.push_back(c);
        s.nodes.push_back(std::move(node));
    }
    // A pass of its own, as a child may stand before or after its parent in the list and all nodes
    // must exist first. With two parents, the one with the lower index is kept and the other is
    // reported.
    for (size_t i = 0; i < s.nodes.size(); ++i)
        for (int c : s.nodes[i].children) {
            if (c < 0 || static_cast<size_t>(c) >= s.nodes.size()) continue;
            if (s.nodes[static_cast<size_t>(c)].parent >= 0)
                problems.push_back("node \"" + s.nodes[static_cast<size_t>(c)].name + "\" has two parents");
            else
                s.nodes[static_cast<size_t>(c)].parent = static_cast<int>(i);
        }
    // Without a default scene the first one is used. When the chosen scene does not exist, for
    // example in a file with no scenes, the nodes without a parent become the roots; this needs
    // the parent links set just above.
    const int sceneIndex = s.gltf.defaultScene >= 0 ? s.gltf.defaultScene : 0;
    if (static_cast<size_t>(sceneIndex) < s.gltf.scenes.size())
        for (int n : s.gltf.scenes[static_cast<size_t>(sceneIndex)].nodes) s.roots.push_back(n);
    else
        for (size_t i = 0; i < s.nodes.size(); ++i)
            if (s.nodes[i].parent < 0) s.roots.push_back(static_cast<int>(i));

    // Meshes are read when the import asks for them (ReadMesh).
    s.meshes.resize(s.gltf.meshes.size());
    // Sized together with s.meshes, since ReadMesh uses one index for both.
    s.meshRead.assign(s.gltf.meshes.size(), false);
    (void)notes;
    ReadImages(s, path.parent_path(), problems);
    for (const tinygltf::Material& m : s.gltf.materials) {
        SceneMaterial out;
        out.name = m.name;
        out.extras = m.extras.IsObject() ? &m.extras : nullptr;
        // Only the image index is kept, with -1 for no texture; the pixels stay undecoded until
        // DecodeImage is called for that image.
        out.baseColourImage = ImageOf(s.gltf, m.pbrMetallicRoughness.baseColorTexture.index);
        out.emissiveImage = ImageOf(s.gltf, m.emissiveTexture.index);
        s.materials.push_back(std::move(out));
    }
    // The order is kept because the `light` of a node is an index into this list.
    for (const tinygltf::Light& l : s.gltf.lights) {
        SceneLight out;
        out.name = l.name;
        out.type = l.type;
        if (l.color.size() == 3) out.colour = {l.color[0], l.color[1], l.color[2]};
        s.lights.push_back(std::move(out));
    }
    return s;
}

// Builds translation * rotation * scale, stored by columns. The quaternion has to be of unit
// length, as it is not normalised here; otherwise the axes would be stretched as well.
Matrix4d LocalMatrix(const SceneNode& n) {
    const auto& q = n.rotation;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Written column by column, so each source row is one rotated axis. A quarter turn about z has
    // z = w = 0.7071, which makes the first three values 0, 1, 0: the x axis turns onto y.
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    Matrix4d m{};
    // Scaling a whole column stretches the node along its own axis, before the rotation takes
    // effect.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[static_cast<size_t>(c * 4 + row)] = r[c * 3 + row] * n.scale[static_cast<size_t>(c)];
    m[12] = n.translation[0];
    m[13] = n.translation[1];
    m[14] = n.translation[2];
    m[15] = 1;
    return m;
}

// Gives a * b for matrices stored by columns, so b acts first. A node's world matrix is therefore
// Multiply(parent's world matrix, LocalMatrix(node)); with the arguments swapped the result
// differs.
Matrix4d Multiply(const Matrix4d& a, const Matrix4d& b) {
    Matrix4d m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[static_cast<size_t>(k * 4 + r)] * b[static_cast<size_t>(c * 4 + k)];
            m[static_cast<size_t>(c * 4 + r)] = sum;
        }
    return m;
}

// `w` weighs the translation: 1 moves a point along with the matrix, 0 leaves the translation out,
// as a direction needs. The bottom row is ignored, so there is no perspective division.
Vec3d Apply(const Matrix4d& m, const Vec3d& p, double w) {
    Vec3d out{};
    for (int r = 0; r < 3; ++r)
        out[static_cast<size_t>(r)] = m[static_cast<size_t>(r)] * p[0] + m[static_cast<size_t>(4 + r)] * p[1] +
                                      m[static_cast<size_t>(8 + r)] * p[2] + m[static_cast<size_t>(12 + r)] * w;
    return out;
}

}  // namespace tessary
