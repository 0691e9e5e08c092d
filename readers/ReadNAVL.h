#pragma once

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// How a NRML NAVL chunk is logged: where the hierarchy's point lists stand,
// its banner and lights only (its light count a 32-bit one); elsewhere also
// a line with its two header fields (a 16-bit count).
enum class NavlStyle { InHierarchy, Lights };

// One NRML NAVL chunk: its header fields and its lights. The stream stands
// after the chunk's typed header.
NavlRecord ReadNAVL(LoadContext& ctx, const Chunk& chunk, NavlStyle style);

// One light record at the current position, with its "Name=" and "Type=" lines.
void ReadNavLight(LoadContext& ctx, NavLight& light);

// A colour component as a byte: clamped to 0..1 (not a number gives 0),
// times 255, rounded with halves to the even neighbour.
float ClampColour(float value);
uint8_t ColourByte(float clamped);

}  // namespace tessary
