#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessary {

// One layer of a material: a texture by number and its name. In some files
// (effects) a layer holds a value of nUnknown2 bytes in place of the texture
// number: four floats, a colour.
struct STATLayer {
    int32_t nUnknown1 = 0;
    int32_t nUnknown2 = 0;
    int32_t nTextureIndex = 0;
    bool hasTexture = true;     // false for a layer that holds values
    std::vector<float> values;  // the values of such a layer
    int32_t nNameLength = 0;
    std::string sName;
    std::span<const uint8_t> nameBytes;  // the name as it stands, its zero bytes included
};

// A material chunk (NRML STAT).
struct STATRecord {
    std::string sNRML;
    int32_t nLength = 0;  // as read, not swapped
    std::string sSTAT;
    int32_t nUnknown1 = 0;
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nTypeLength = 0;
    std::string sType;
    int32_t nNumLayers = 0;
    // The layers read: fewer than nNumLayers when the list ends early at the
    // next chunk's "NRML" (the last one then holds only its first two fields).
    std::vector<STATLayer> layers;
    // False when the list ended early: its last layer stands in the file with
    // its nUnknown1 only.
    bool layersComplete = true;
    int64_t offset = 0;  // where its chunk starts in the file
    std::span<const uint8_t> nameBytes, typeBytes;  // the texts as they stand
};

// A plain "Elite STAT" chunk. Its elements are kept unparsed, as views into
// the HOD file's bytes (kept alive by TextureTables::fileBytes).
struct EliteSTATRecord {
    std::string sSTAT;
    int32_t nLength = 0;  // as read, not swapped
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nTypeLength = 0;
    std::string sType;
    int32_t nNumElements = 0;
    std::vector<std::span<const uint8_t>> shortElements;  // 12 bytes each
    std::array<std::span<const uint8_t>, 4> longElements;  // 24 bytes each
    std::span<const uint8_t> longElement5;                // 24 bytes
    std::span<const uint8_t> longElement6;                // 24 bytes, only when nNumElements is odd
    int64_t offset = 0;  // where its chunk starts in the file
    std::span<const uint8_t> nameBytes, typeBytes;  // the texts as they stand
};

// The material table and the texture-name list that ReadSTAT fills.
struct MaterialTables {
    // Both tables are indexed by the one material counter, 0-based here:
    // an elite chunk before a material leaves an empty material entry, and
    // the reverse.
    std::vector<STATRecord> materials;
    std::vector<EliteSTATRecord> elite;
    int32_t nNumMaterials = 0;
    // Texture names by texture number, 0-based; entry 0 exists from the start.
    std::vector<std::string> textureNames{std::string()};
};

}  // namespace tessary
