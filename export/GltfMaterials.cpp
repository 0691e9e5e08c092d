/*
 * Turns the model's materials into glTF materials, with the diffuse texture as base colour and a
 * computed image as emission. MaterialFor asks TextureFor for the first and EmissionFor for the
 * second, and both get their pixels from the shared TextureCache through Decoded. Their results
 * stay in maps of the builder, so a repeated request gives the same index, and -1 stands for none.
 * PrepareGltfImages can fill the cache beforehand; it makes emission images with the same function
 * as EmissionFor, so the pictures are the same either way.
 */
#include "export/GltfBuild.h"

#include <algorithm>

#include "base/Text.h"
#include "export/PngFile.h"
#include "readers/TextureNames.h"

namespace tessary::gltf {

namespace {

// The size is mixed in because the bytes alone cannot tell a 2 x 8 image from a 4 x 4 one. Equal
// hashes are a hint that SamePixels confirms by comparing. std::hash may differ between builds, so
// the value must not go into a file.
uint64_t PixelHash(const TextureImage& image) {
    const std::string_view bytes(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size());
    return std::hash<std::string_view>{}(bytes) ^ (static_cast<uint64_t>(image.width) << 32 | static_cast<uint32_t>(image.height));
}


// The fields that diffuse and emission images share; TextureFor and EmissionFor add their own to
// the object.
Value::Object TextureExtras(const LMIPRecord& t) {
    return {{"hod", Value(std::string("LMIP"))},
            {"sName", Text(t.sName)},
            {"sDDSLongName", Text(t.sDDSLongName)},
            {"sType", Text(t.sType)},
            {"nMIPLevels", Int(t.nMIPLevels)},
            {"offset", Int(t.offset)}};
}


// What a material gives off. In the glow textures of the real files the green
// channel is bright where the diffuse texture shows lights (windows, lamps,
// engine rings), and the blue channel holds the hull's panels: the light
// given off is the diffuse colour times the glow's green (grey without a
// diffuse texture).
TextureImage EmissionImage(const TextureImage& g, const TextureImage* d) {
    TextureImage e;
    e.width = g.width;
    e.height = g.height;
    e.rgba.resize(g.rgba.size());
    // A negative width counts as 0 here, since as a size_t it would become a huge row length.
    const size_t width = static_cast<size_t>(std::max(e.width, 0));
    // The diffuse pixel at the same place, whatever its size: its column of
    // each of the glow's.
    std::vector<size_t> columns(d ? width : 0);
    // Byte offsets into a diffuse row, nearest pixel to the left: a glow 4 wide over a diffuse 8
    // wide gives columns 0, 2, 4, 6 and so offsets 0, 8, 16, 24. The product is taken in 64 bits,
    // and x < e.width keeps the column below d->width.
    for (size_t x = 0; x < columns.size(); ++x)
        columns[x] = static_cast<size_t>(int64_t(x) * d->width / e.width) * 4;
    for (int32_t y = 0; y < e.height; ++y) {
        const uint8_t* from = g.rgba.data() + static_cast<size_t>(y) * width * 4;
        uint8_t* to = e.rgba.data() + static_cast<size_t>(y) * width * 4;
        if (d) {
            const int64_t dy = int64_t{y} * d->height / e.height;
            const uint8_t* row = d->rgba.data() + static_cast<size_t>(dy) * static_cast<size_t>(d->width) * 4;
            for (size_t x = 0; x < width; ++x, from += 4, to += 4) {
                const unsigned glowing = from[1];
                const uint8_t* colour = row + columns[x];
                // Green 255 keeps the colour and 0 makes it black; between them the result is
                // rounded down, as 200 * 128 / 255 = 100.
                for (size_t c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>(colour[c] * glowing / 255u);
                // Opaque whatever the alpha of the glow or the diffuse texture is.
                to[3] = 255;
            }
        } else {
            for (size_t x = 0; x < width; ++x, from += 4, to += 4) {
                const uint8_t glowing = from[1];
                to[0] = to[1] = to[2] = glowing;
                to[3] = 255;
            }
        }
    }
    return e;
}

}  // namespace

// Gives the index in gltf_.materials, or -1 for no material. The number comes from the file, so it
// is checked before it is used as an index.
int Builder::MaterialFor(int32_t hodMaterial) {
    if (const auto it = materials_.find(hodMaterial); it != materials_.end()) return it->second;
    const auto& all = model_.materials.materials;
    if (hodMaterial < 0 || static_cast<size_t>(hodMaterial) >= all.size()) {
        // A file without materials names none; one that has them names one it lacks.
        if (!all.empty())
            Note("glTF: material " + std::to_string(hodMaterial) + " is not in the file's " +
                 std::to_string(all.size()) + " materials: its triangles have none");
        // The -1 is remembered too, so a bad number is noted once however many meshes use it.
        return materials_[hodMaterial] = -1;
    }
    const STATRecord& s = all[static_cast<size_t>(hodMaterial)];
    const MaterialTextures t = TexturesOfMaterial(model_, hodMaterial);
    tinygltf::Material m;
    m.name = Cp1252ToUtf8(s.sName);
    // The game's materials are not metals: glTF's default (metallic 1)
    // would show them black where no environment shines on them.
    m.pbrMetallicRoughness.metallicFactor = 0;
    const int diffuse = t.diffuse, glow = t.glow;
    if (diffuse >= 0) m.pbrMetallicRoughness.baseColorTexture.index = TextureFor(diffuse, s.sName);
    if (glow >= 0) {
        m.emissiveTexture.index = EmissionFor(diffuse, glow, s.sName);
        // glTF multiplies the emissive texture by this factor, whose default is 0: without the
        // line the image would give no light.
        if (m.emissiveTexture.index >= 0) m.emissiveFactor = {1, 1, 1};
    }
    Value::Array layers;
    for (const STATLayer& layer : s.layers) {
        Value::Object l{{"sName", Text(layer.sName)}, {"nUnknown1", Int(layer.nUnknown1)},
                        {"nUnknown2", Int(layer.nUnknown2)}};
        // A layer holds either a texture or values. A texture number outside the table is still
        // written as a number, but without the name and file that would be looked up by it.
        if (layer.hasTexture) {
            l["nTextureIndex"] = Int(layer.nTextureIndex);
            if (layer.nTextureIndex >= 0 && static_cast<size_t>(layer.nTextureIndex) < model_.textures.LMIP.size()) {
                const LMIPRecord& tex = model_.textures.LMIP[static_cast<size_t>(layer.nTextureIndex)];
                l["texture"] = Text(tex.sDDSLongName);
                l["file"] = Text(TexturePngFileName(TextureFileStem(tex)));
            }
        } else {
            l["values"] = ArrayOf(layer.values, [](float v) { return Num(v); });
        }
        layers.push_back(Value(std::move(l)));
    }
    m.extras = Value(Value::Object{{"hod", Value(std::string("STAT"))},
                                   {"material", Int(hodMaterial)},
                                   {"sName", Text(s.sName)},
                                   {"sType", Text(s.sType)},
                                   {"nUnknown1", Int(s.nUnknown1)},
                                   {"nNumLayers", Int(s.nNumLayers)},
                                   {"layers", Value(std::move(layers))}});
    gltf_.materials.push_back(std::move(m));
    return materials_[hodMaterial] = static_cast<int>(gltf_.materials.size() - 1);
}

// `lmip` must be a valid index of the LMIP table. An empty result means that the texture cannot be
// decoded; noted_ keeps the same texture and material from being noted twice.
const std::optional<TextureImage>& Builder::Decoded(int lmip, const std::string& materialName) {
    const LMIPRecord& t = model_.textures.LMIP[static_cast<size_t>(lmip)];
    std::string why;
    const std::optional<TextureImage>& image = cache_.Image(t, static_cast<size_t>(lmip), &why);
    if (!image && noted_.emplace(lmip, materialName).second)
        Note("glTF: texture " + t.sDDSLongName + " cannot be decoded (" + why + "): left out of material " +
             materialName);
    return image;
}

// Gives the number of the first texture asked for that has the same picture: if 4 and 9 are equal
// and 4 comes first, both give 4. The image must have been decoded successfully before, as
// EmissionFor makes sure through Decoded, because the optional is dereferenced without a test.
int Builder::SamePixels(int lmip) {
    if (const auto it = samePixels_.find(lmip); it != samePixels_.end()) return it->second;
    const TextureImage& image = *cache_.Image(model_.textures.LMIP[static_cast<size_t>(lmip)], static_cast<size_t>(lmip));
    const uint64_t hash = PixelHash(image);
    // Different pictures with one hash stay side by side in the multimap, so all entries of the
    // hash are compared.
    for (auto [it, end] = pixelHashes_.equal_range(hash); it != end; ++it) {
        const TextureImage& other =
            *cache_.Image(model_.textures.LMIP[static_cast<size_t>(it->second)], static_cast<size_t>(it->second));
        if (other.width == image.width && other.height == image.height && other.rgba == image.rgba)
            return samePixels_[lmip] = it->second;
    }
    pixelHashes_.emplace(hash, lmip);
    return samePixels_[lmip] = lmip;
}

int Builder::TextureFor(int lmip, const std::string& materialName) {
    if (const auto it = textures_.find(lmip); it != textures_.end()) return it->second;
    // Remembered as -1, so later materials with this texture go without it and do not try again.
    if (!Decoded(lmip, materialName)) return textures_[lmip] = -1;
    const LMIPRecord& t = model_.textures.LMIP[static_cast<size_t>(lmip)];
    const std::shared_ptr<const std::string> png = cache_.Png(t, static_cast<size_t>(lmip), false);
    // The PNG file's hash: an import that finds the same bytes knows the
    // pixels unchanged without decoding them.
    Value::Object extras = TextureExtras(t);
    extras["pngFnv1a"] = Value(cache_.PngFnv1a(static_cast<size_t>(lmip)));
    return textures_[lmip] = AddImage(png, Cp1252ToUtf8(t.sDDSLongName), std::move(extras));
}

int Builder::EmissionFor(int diffuse, int glow, const std::string& materialName) {
    // One image for each pair of distinct pictures, however many textures or
    // materials hold them.
    const std::optional<TextureImage>& g = Decoded(glow, materialName);
    // No emission without a glow, whereas a diffuse texture that cannot be decoded just leaves `d`
    // null and the light grey.
    if (!g) return -1;
    const TextureImage* d = nullptr;
    // `g` is still in use after this second request, so the cache has to leave earlier images in
    // place.
    if (diffuse >= 0)
        if (const std::optional<TextureImage>& image = Decoded(diffuse, materialName)) d = &*image;
    // With textures 2 and 3 alike, the pairs (2, 5) and (3, 5) both become {2, 5} and share an
    // image. A grey emission has -1 in the first place.
    const std::pair<int, int> key{d ? SamePixels(diffuse) : -1, SamePixels(glow)};
    if (const auto it = emissions_.find(key); it != emissions_.end()) return it->second;
    // Asked by the material's own texture numbers, not by those of SamePixels, since
    // PrepareGltfImages hands them in that way. Without an image made ahead, it is encoded here.
    std::optional<std::string> made = cache_.TakeBlend(d ? diffuse : -1, static_cast<size_t>(glow));
    auto png = std::make_shared<const std::string>(made ? std::move(*made) : EncodePng(EmissionImage(*g, d), false));
    const LMIPRecord& t = model_.textures.LMIP[static_cast<size_t>(glow)];
    Value::Object extras = TextureExtras(t);
    extras["emission"] = Value(std::string(d ? "the diffuse texture's colour times this texture's green"
                                             : "this texture's green"));
    if (d) extras["diffuse"] = Text(model_.textures.LMIP[static_cast<size_t>(diffuse)].sDDSLongName);
    // The name and extras are those of the pair that came first; later pairs with the same key get
    // this index unchanged.
    return emissions_[key] = AddImage(std::move(png), Cp1252ToUtf8(t.sDDSLongName) + " emission", std::move(extras));
}

void Builder::StartEmissions() { PrepareGltfImages(model_, cache_); }

}  // namespace tessary::gltf

namespace tessary {

void PrepareGltfImages(const HodModel& model, TextureCache& cache) {
    const std::vector<LMIPRecord>& textures = model.textures.LMIP;
    cache.Prepare(textures, {}, GltfImageTextures(model));
    // The large emission images too.
    constexpr int64_t kPixelsForTask = int64_t{1} << 16;
    for (size_t m = 0; m < model.materials.materials.size(); ++m) {
        const MaterialTextures t = TexturesOfMaterial(model, static_cast<int32_t>(m));
        // A texture without any level has no size to judge by, so it is passed over.
        if (t.glow < 0 || static_cast<size_t>(t.glow) >= textures.size() || textures[static_cast<size_t>(t.glow)].MIP.empty())
            continue;
        const MIPLevel& top = textures[static_cast<size_t>(t.glow)].MIP[0];
        // 256 x 256 is just large enough; 256 x 128 is left to EmissionFor. Negative sizes count
        // as 0, and the product is taken in 64 bits so that it cannot overflow.
        if (int64_t{std::max(top.nWidth, 0)} * std::max(top.nHeight, 0) < kPixelsForTask) continue;
        cache.PrepareBlend(textures, t.diffuse, static_cast<size_t>(t.glow),
                           [](const TextureImage& glow, const TextureImage* diffuse) {
                               // The function captures nothing, so it does not depend on this
                               // call's locals when it runs later on a worker.
                               return EncodePng(gltf::EmissionImage(glow, diffuse), false);
                           });
    }
}

}  // namespace tessary
