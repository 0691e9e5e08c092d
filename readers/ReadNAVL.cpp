/*
 * Reads a table of lights, each with a name, position, type and colour, and logs it in one of two
 * styles. The style changes the scope name, the header line and the count check, but not how a
 * light is read. Each colour is held three ways, as read, clamped and as bytes, each made from the
 * one before.
 */
#include "readers/ReadNAVL.h"

#include <cmath>

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

// The smallest light record: two empty names and the fixed fields.
constexpr int64_t kMinLightBytes = 46;

}  // namespace

float ClampColour(float value) {
    // This test is needed because a NaN compares false with both limits and would reach the byte
    // conversion, where its result is undefined.
    if (std::isnan(value)) return 0.0f;
    if (value > 1.0f) value = 1.0f;
    if (value < 0.0f) value = 0.0f;
    return value;
}

// Expects a value already clamped to 0..1, since a larger product would not fit a byte. For
// example 0.5 gives 127.5, which rounds to 128.
uint8_t ColourByte(float clamped) {
    const float scaled = clamped * 255.0f;  // single precision, as the colour is held
    return static_cast<uint8_t>(RoundHalfEven(scaled));
}

void ReadNavLight(LoadContext& ctx, NavLight& light) {
    HodStream& in = ctx.stream;
    light.sName = in.ReadCountedName(light.nNameLength, "nNameLength");
    light.nameBytes = in.JustRead(light.nNameLength);
    light.nUnknown2 = in.ReadLong();
    light.Coords = ReadCoord(in);
    light.sType = in.ReadCountedName(light.nTypeLength, "nTypeLength");
    light.typeBytes = in.JustRead(light.nTypeLength);
    for (float& c : light.ColourInFile) c = in.ReadSingle();
    // The values from the file stay untouched in ColourInFile: 1.7 is kept there, becomes 1.0 in
    // Colour and 255 in ColourBytes.
    for (size_t i = 0; i < 4; ++i) light.Colour[i] = ClampColour(light.ColourInFile[i]);
    for (size_t i = 0; i < 4; ++i) light.ColourBytes[i] = ColourByte(light.Colour[i]);
    light.fUnknown3 = in.ReadSingle();
    light.nUnknown4 = in.ReadInteger();
    DebugPrint(ctx, "Name=", light.sName, " ", light.nUnknown2, " | ", light.Coords.x, " | ", light.Coords.y,
               " | ", light.Coords.z);
    DebugPrint(ctx, "Type=", light.sType, " ", light.ColourBytes[0], " | ", light.ColourBytes[1], " | ",
               light.ColourBytes[2], " | ", light.ColourBytes[3], " | ", light.fUnknown3, " | ", light.nUnknown4);
}

NavlRecord ReadNAVL(LoadContext& ctx, const Chunk& chunk, NavlStyle style) {
    const bool lights = style == NavlStyle::Lights;
    ReaderScope scope(ctx, lights ? "ReadNAVL" : "ReadDTRM");
    HodStream& in = ctx.stream;
    NavlRecord navl;
    DebugPrint(ctx, "-------NRML NAVL---------");
    navl.sNRML = chunk.sId;
    navl.nLength = chunk.nLength;
    navl.sNAVL = chunk.sType;
    navl.offset = chunk.start;
    navl.nUnknown1 = in.ReadLong();
    navl.nNumNAVL = in.ReadLong();
    if (lights) {
        DebugPrint(ctx, navl.sNRML, " ", navl.sNAVL, ", nUnknown1=", SwapLong(navl.nUnknown1),
                   ", nNumNAVL=", navl.nNumNAVL);
        // Comes after the log line, so a count that fails the check has already been logged.
        in.CheckCount16(navl.nNumNAVL, "nNumNAVL");
    }
    // The 46 bytes are two name lengths (8), nUnknown2 (4), the coordinates (12), four colour
    // values (16), fUnknown3 (4) and nUnknown4 (2). The count is held against this minimum before
    // the table is made.
    navl.lights.assign(TableSize(in, navl.nNumNAVL, kMinLightBytes, "nNumNAVL"), NavLight{});
    for (NavLight& light : navl.lights) ReadNavLight(ctx, light);
    return navl;
}

}  // namespace tessary
