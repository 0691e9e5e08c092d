#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "readers/TextureRecords.h"

namespace tessary {

// What a texture's name gives: the base name that groups textures, the
// display name shown in the list and used for file names, and the sequence
// that picks a group's texture for the materials.
struct TextureNameParts {
    std::string sBaseName;
    std::string sDDSLongName;
    int16_t nSequence = 0;
    // The name is not of the form folder/name.ext[n] or folder/name.ext[-n]
    // and the parts were derived from it (see DeriveTextureName).
    bool bDerived = false;
};

// Which rule gives the sequence: DXT textures read a dash form "[-n]" as a
// negative number, 8888 textures take the one character after the last "[".
enum class SequenceForm { DXT, TGA };

// The name rules. A name is handled when it ends in a bracketed one-character
// sequence after a file name of at least four characters ("x/name.abc[3]" gives
// name, name[3] and 3; "x/name.abc[-3]" gives name, name[-3] and -3 in the DXT
// form). "/" and "\" both end a folder. Any other name is derived:
// the file name after the last folder, its extension dropped, followed by a
// bracketed number when it ends in one ("C:\tex\hull.dds" gives hull, hull and 0;
// "a[12]" gives a, a[12] and 12). `textureNumber` (1-based) names a texture
// whose name leaves nothing to show.
TextureNameParts WorkOutTextureName(std::string_view sName, SequenceForm form, int textureNumber);

// The file an extracted texture is written to and the preview loads again:
// the display name made safe for a file name, + ".TGA" for 8888 textures and
// + ".DDS" for every other format.
std::string TextureFileName(const LMIPRecord& texture);

// The name a texture's files are written under: its distinct stem once the
// textures are listed, else the display name made safe.
std::string TextureFileStem(const LMIPRecord& texture);

// The file name of a texture group's bitmap that the materials name:
// ".\" + the safe display name + ".BMP".
std::string GroupBitmapFileName(std::string_view sDDSLongName);

}  // namespace tessary
