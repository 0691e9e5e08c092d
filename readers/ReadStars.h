#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/LoadContext.h"

namespace tessary {

// The star fields of background models. A star is 28 bytes: its place
// (three floats; the stars of a field stand on the sphere the background's
// meshes span, radius 95 where those have 100), its colour (three floats
// red, green, blue, 0..1) and its size (a float, the game's points: 3.2 for
// most stars, up to 40 for the brightest).
struct Star {
    std::array<float, 3> Position{};
    std::array<float, 3> Colour{};
    float fSize = 0;
};

// NRML STRF: point stars. After the type id a 32-bit version stored
// big-endian as the chunk lengths are (1000 in every file seen), the number
// of stars and the stars.
struct StrfRecord {
    std::string sNRML;
    int32_t nLength = 0;
    std::string sSTRF;
    int32_t nVersion = 0;  // as read little-endian; SwapLong gives 1000
    int32_t nNumStars = 0;
    std::vector<Star> stars;
    int64_t offset = 0;  // where its chunk starts in the file
};

// FORM BGSG: textured stars. Its content is not chunks: a counted name (the
// texture, "B02.tga", without a zero byte), the number of stars and the
// stars, laid out as those of STRF.
struct BgsgRecord {
    std::string sFORM;
    int32_t nLength = 0;
    std::string sBGSG;
    int32_t nNameLength = 0;
    std::string sTexture;
    std::span<const uint8_t> nameBytes;  // the name as it stands
    int32_t nNumStars = 0;
    std::vector<Star> stars;
    int64_t offset = 0;
};

// The bytes of one star.
inline constexpr int64_t kStarBytes = 28;

// A NRML STRF chunk; the stream stands after its typed header.
StrfRecord ReadSTRF(LoadContext& ctx, const Chunk& chunk);

// A FORM BGSG; the stream stands after its typed header.
BgsgRecord ReadBGSG(LoadContext& ctx, const Chunk& chunk);

}  // namespace tessary
