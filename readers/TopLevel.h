#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/LoadContext.h"

namespace tessary {

// FORM VERS: the file's version number (512 for ship models, 1000 for
// backgrounds).
struct VersRecord {
    std::string sId;
    int32_t nLength = 0;
    std::string sType;
    int32_t nVersion = 0;
    int64_t offset = 0;  // where its chunk starts in the file
};

// FORM NAME: the name of the exporting tool's format, its tail text.
struct NameRecord {
    std::string sId;
    int32_t nLength = 0;
    std::string sType;
    std::string sName;
    int64_t offset = 0;
    std::span<const uint8_t> nameBytes;  // the text as it stands, its zero bytes included
};

// NRML BGLT of a background: one 32-bit value.
struct BgltRecord {
    std::string sId;
    int32_t nLength = 0;
    std::string sType;
    int32_t nValue = 0;
    int64_t offset = 0;
};

// Each reader reads its chunk; the stream stands after the typed header.
VersRecord ReadVERS(LoadContext& ctx, const Chunk& chunk);
NameRecord ReadNAME(LoadContext& ctx, const Chunk& chunk);
BgltRecord ReadBGLT(LoadContext& ctx, const Chunk& chunk);

}  // namespace tessary
