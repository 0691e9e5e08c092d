#include "views/TextureFiles.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "base/HodError.h"
#include "base/OutputFile.h"
#include "export/ExtractTexture.h"
#include "export/PngFile.h"
#include "model/TextureEncode.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>

namespace tessary {

namespace {

uint32_t Little32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A DDS file's first level: DXT1, DXT3 or DXT5 blocks after its 128-byte head.
TextureImage ReadDds(const std::string& bytes, const std::string& name) {
    if (bytes.size() < 128 || bytes.compare(0, 4, "DDS ") != 0)
        throw EditError(name + " is not a DDS file: it does not begin with \"DDS \".");
    const uint32_t height = Little32(bytes, 12), width = Little32(bytes, 16);
    const std::string fourCC = bytes.substr(84, 4);
    if (fourCC != "DXT1" && fourCC != "DXT3" && fourCC != "DXT5")
        throw EditError(name + " holds no DXT1, DXT3 or DXT5 blocks; save it as PNG or TGA to use it.");
    if (width == 0 || height == 0 || width > 8192 || height > 8192)
        throw EditError(name + " is " + std::to_string(width) + " x " + std::to_string(height) +
                        "; a texture's sides are 1 to 8192.");
    const size_t blocks = size_t((width + 3) / 4) * ((height + 3) / 4) * (fourCC == "DXT1" ? 8 : 16);
    if (bytes.size() - 128 < blocks) throw EditError(name + " ends before its first level does.");
    LMIPRecord texture;
    texture.sType = fourCC;
    texture.MIP.push_back({int32_t(width), int32_t(height),
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + 128, blocks)});
    std::string why;
    std::optional<TextureImage> image = DecodeTextureLevel(texture, 0, &why);
    if (!image) throw EditError(name + " cannot be read: " + why + ".");
    return *image;
}

bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

TextureImage ReadPicture(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EditError(name + " cannot be opened.");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 4 && bytes.compare(0, 4, "DDS ") == 0) return ReadDds(bytes, name);
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width,
                                            &height, &channels, 4);
    if (!pixels) throw EditError(name + " is no PNG, TGA or DDS file that can be read (" + stbi_failure_reason() + ").");
    TextureImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return image;
}

ModelEdit ReplaceTexture(HodModel& model, size_t index, const TextureImage& picture, std::string_view format) {
    auto& textures = model.textures.LMIP;
    if (index >= textures.size()) throw EditError("The model has no texture " + std::to_string(index + 1) + ".");
    const LMIPRecord& old = textures[index];
    if (!PowerOfTwo(picture.width) || !PowerOfTwo(picture.height) || picture.width > 8192 || picture.height > 8192)
        throw EditError("The picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                        ": a texture's sides must be powers of two (1, 2, 4, ... 8192), such as 256 x 128.");
    std::string chosen(format);
    if (chosen.empty())
        chosen = old.sType == "DXT1" || old.sType == "DXT3" || old.sType == "DXT5" || old.sType == "8888"
                     ? old.sType
                     : ChooseTextureFormat(picture);
    EncodedTexture encoded;
    try {
        encoded = EncodeTexture(picture, chosen);
    } catch (const HodError& e) {
        throw EditError(std::string("The picture cannot be made a texture: ") + e.what() + ".");
    }
    LMIPRecord next = old;
    SetTextureLevels(next, encoded);
    model.madeBytes.push_back(encoded.bytes);
    ModelEdit edit;
    edit.name = "Texture \"" + old.sDDSLongName + "\": replaced";
    edit.changes.push_back({EditTarget::Texture, index, 0, std::move(next)});
    return edit;
}

void ExportTexture(const HodModel& model, size_t index, const std::filesystem::path& file) {
    const auto& textures = model.textures.LMIP;
    if (index >= textures.size()) throw HodError("the model has no texture " + std::to_string(index + 1), -1);
    const LMIPRecord& t = textures[index];
    std::string extension = file.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    OutputFile out(file);
    if (extension == ".dds") {
        if (t.sType.rfind("DXT", 0) != 0) throw HodError("a " + t.sType + " texture is written as PNG, not DDS", -1);
        WriteDDS(out, t, WholeChainLevels(t));
    } else {
        std::string why;
        const std::optional<TextureImage> image = DecodeTextureLevel(t, 0, &why);
        if (!image) throw HodError("the texture cannot be decoded: " + why, -1);
        out.Write(EncodePng(*image));
    }
    out.Commit();
}

}  // namespace tessary
