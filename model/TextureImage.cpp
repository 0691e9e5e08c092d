/*
 * Turns one stored texture level back into RGBA pixels, and counts how many leading levels of a
 * texture form a proper chain. Both compare a level's byte count with MIPLevelSize before relying
 * on it. Bad input is reported by an empty result or a shorter count, not by an exception of their
 * own.
 */
#include "model/TextureImage.h"

#include <squish.h>

#include <algorithm>
#include <cstring>

#include "readers/ReadLMIP.h"

namespace tessary {

namespace {

constexpr int32_t kLargestSide = 8192;

// Lets each check fail in one return statement; a caller that wants no reason passes null.
std::optional<TextureImage> Refuse(std::string* why, std::string what) {
    if (why) *why = std::move(what);
    return std::nullopt;
}

int SquishFlags(const std::string& format) {
    if (format == "DXT1") return squish::kDxt1;
    if (format == "DXT3") return squish::kDxt3;
    if (format == "DXT5") return squish::kDxt5;
    return 0;
}

}  // namespace

std::optional<TextureImage> DecodeTextureLevel(const LMIPRecord& texture, size_t level, std::string* why) {
    const int flags = SquishFlags(texture.sType);
    if (flags == 0 && texture.sType != "8888") return Refuse(why, "the format " + texture.sType + " is not known");
    if (level >= texture.MIP.size()) return Refuse(why, "the texture has no level " + std::to_string(level + 1));
    const MIPLevel& l = texture.MIP[level];
    // The sides are bounded before they are multiplied, which also bounds the memory an odd record
    // can ask for.
    if (l.nWidth <= 0 || l.nHeight <= 0 || l.nWidth > kLargestSide || l.nHeight > kLargestSide)
        return Refuse(why, "a level of " + std::to_string(l.nWidth) + " x " + std::to_string(l.nHeight) +
                               " cannot be drawn");
    const int64_t needed = MIPLevelSize(texture.sType, l.nWidth, l.nHeight);
    // Bytes beyond the needed size are accepted and ignored.
    if (needed < 0 || static_cast<int64_t>(l.Data.size()) < needed)
        return Refuse(why, "the level holds fewer bytes than its size needs");

    TextureImage image;
    image.width = l.nWidth;
    image.height = l.nHeight;
    const size_t pixels = static_cast<size_t>(l.nWidth) * static_cast<size_t>(l.nHeight);
    image.rgba.resize(pixels * 4);
    if (flags != 0) {
        // Block by block: libsquish's whole-image call hands the blocks to
        // threads of its own, whose start costs far more than a texture's
        // blocks on a busy machine.
        const size_t blockBytes = flags == squish::kDxt1 ? 8 : 16;
        const uint8_t* block = l.Data.data();
        // Within this branch the name hides the pixel count above; here it is one decoded block,
        // 16 bytes to a row.
        uint8_t pixels[16 * 4];
        for (int32_t by = 0; by < l.nHeight; by += 4)
            for (int32_t bx = 0; bx < l.nWidth; bx += 4, block += blockBytes) {
                squish::Decompress(pixels, block, flags);
                // A block always decodes to 4 x 4 pixels, but only those inside the level are
                // copied: a 2 x 2 level takes two rows of 8 bytes.
                const int32_t rows = std::min(4, l.nHeight - by), columns = std::min(4, l.nWidth - bx);
                for (int32_t y = 0; y < rows; ++y)
                    std::memcpy(image.rgba.data() + (static_cast<size_t>(by + y) * static_cast<size_t>(l.nWidth) + bx) * 4,
                                pixels + y * 16, static_cast<size_t>(columns) * 4);
            }
    } else {
        std::memcpy(image.rgba.data(), l.Data.data(), pixels * 4);
    }
    return image;
}

size_t WholeChainLevels(const LMIPRecord& texture) {
    size_t n = 0;
    for (; n < texture.MIP.size(); ++n) {
        const MIPLevel& l = texture.MIP[n];
        if (l.nWidth < 1 || l.nHeight < 1) break;
        if (n > 0) {
            const MIPLevel& before = texture.MIP[n - 1];
            // Levels of 8 x 8, 4 x 4 and 1 x 1 count as 2, because 2 x 2 should follow 4 x 4. The
            // chain need not reach 1 x 1 to count.
            if (l.nWidth != std::max(1, before.nWidth / 2) || l.nHeight != std::max(1, before.nHeight / 2)) break;
        }
        const int64_t needed = MIPLevelSize(texture.sType, l.nWidth, l.nHeight);
        if (needed < 0 || static_cast<int64_t>(l.Data.size()) < needed) break;
    }
    return n;
}

}  // namespace tessary
