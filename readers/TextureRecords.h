#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/HodStream.h"

namespace tessary {

// One mip level. `Data` is a view into the HOD file's bytes, which the
// tables keep alive through `TextureTables::fileBytes`: a level is never copied.
struct MIPLevel {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    std::span<const uint8_t> Data;
};

struct LMIPRecord {
    int64_t offset = 0;  // where its chunk starts in the file
    std::string sLMIP;
    int32_t nLength = 0;  // as read, not swapped
    int32_t nNameLength = 0;
    std::string sName;
    std::string sType;
    int32_t nMIPLevels = 0;
    std::vector<MIPLevel> MIP;  // 0-based here: MIP[0] is level 1
    std::span<const uint8_t> unread;  // the rest of a texture of an unknown format
    std::string sBaseName;
    std::string sDDSLongName;
    int16_t nSequence = 0;
    int16_t nGroup = 0;
    // The name its files are written under (made safe, and distinct from
    // every other texture's of the load); empty until the textures are listed.
    std::string fileStem;
    std::span<const uint8_t> nameBytes;  // the name as it stands, its zero bytes included
};

struct TextureGroupEntry {
    std::string Name;
    std::string FileName;
    int16_t Sequence = 0;
    std::string sDDSLongName;  // of the member that describes the group
    std::string fileStem;      // the files of that member
};

struct TextureTables {
    std::vector<LMIPRecord> LMIP;   // 0-based here: LMIP[0] is texture 1
    int32_t nNumLMIP = 0;
    std::vector<TextureGroupEntry> groups;  // the texture-group table, 0-based
};

}  // namespace tessary
