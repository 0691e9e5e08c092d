/*
 * Writes the NAVL chunk: a light count, then each light's name, position, type, colour and
 * remaining fields in a row.
 */
#include "writer/ChunkWriters.h"

#include <cstring>

#include "readers/ReadNAVL.h"
#include "writer/StructureWrite.h"

namespace tessary {

void WriteNAVL(ByteWriter& w, const NavlRecord& n, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(n.sNRML, "NRML"), IdOr(n.sNAVL, "NAVL"));
    w.Long(n.nUnknown1);
    w.Long(CountFor(n.nNumNAVL, n.lights.size(), "nNumNAVL"));
    for (const NavLight& light : n.lights) {
        w.CountedText(light.nNameLength, light.sName, light.nameBytes);
        w.Long(light.nUnknown2);
        WriteCoord(w, light.Coords);
        w.CountedText(light.nTypeLength, light.sType, light.typeBytes);
        // The colour as the file holds it while the clamped one is still
        // what the reader made of it.
        for (size_t i = 0; i < 4; ++i) {
            const float clamped = ClampColour(light.ColourInFile[i]);
            // Each of the four components is decided alone, so changing one keeps the others as in
            // the file. Comparing bytes instead of values lets an unchanged NaN match and tells -0
            // from 0.
            w.Float(std::memcmp(&clamped, &light.Colour[i], sizeof clamped) == 0 ? light.ColourInFile[i]
                                                                                 : light.Colour[i]);
        }
        w.Float(light.fUnknown3);
        w.Short(light.nUnknown4);
    }
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
