#pragma once

#include "core/LoadContext.h"
#include "structure/StructureTables.h"

namespace tessary {

// The run of NRML NAVL chunks; ends by calling ReadDOCK.
void ReadNAVL(LoadContext& ctx);

// One light record at the current position, with its "Name=" and "Type="
// lines; the hierarchy reader reads the lights inside FORM DTRM with it too.
void ReadNavLight(LoadContext& ctx, NavLight& light);

// A colour component as a byte: clamped to 0..1 (not a number gives 0),
// times 255, rounded with halves to the even neighbour.
float ClampColour(float value);
uint8_t ColourByte(float clamped);

}  // namespace tessary
