/*
 * Writes one texture of a model to disk, the format chosen by the file's extension: DXT data for
 * .dds, the decoded first level as PNG for anything else.
 */
#include "views/TextureFiles.h"

#include <cctype>
#include <optional>

#include "base/HodError.h"
#include "base/OutputFile.h"
#include "export/ExtractTexture.h"
#include "export/PngFile.h"

namespace tessary {

void ExportTexture(const HodModel& model, size_t index, const std::filesystem::path& file) {
    const auto& textures = model.textures.LMIP;
    if (index >= textures.size()) throw HodError("the model has no texture " + std::to_string(index + 1), -1);
    const LMIPRecord& t = textures[index];
    std::string extension = file.extension().string();
    // tolower is undefined for a negative char, which a non-ASCII extension can give, hence the
    // cast.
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
    // Reached only when no check, decoding or writing above has thrown.
    out.Commit();
}

}  // namespace tessary
