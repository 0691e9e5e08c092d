/*
 * Splits a texture's name into base name, sequence number and long name, and builds file names
 * from the result. The fixed-position rules are tried first; a name they reject goes to a looser
 * derivation that always yields a base name. The file name helpers work later, from the stored
 * record or long name.
 */
#include "readers/TextureNames.h"

#include <charconv>
#include <optional>

#include "base/Text.h"

namespace tessary {

namespace {

// A sequence of the name rules: one digit, or a minus sign and one digit.
std::optional<int16_t> SequenceDigit(std::string_view text) {
    // "-3" gives -3, while a lone "-" and "12" give nothing.
    const bool negative = text.size() == 2 && text[0] == '-';
    const std::string_view digit = negative ? text.substr(1) : text;
    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') return std::nullopt;
    const int value = digit[0] - '0';
    return static_cast<int16_t>(negative ? -value : value);
}

// A bracketed number of a derived name: any whole 16-bit number.
std::optional<int16_t> SequenceNumber(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The ptr test refuses trailing characters, as in "1a"; 40000 parses but fails the 16-bit
    // range.
    if (text.empty() || ec != std::errc() || ptr != end || value < -32768 || value > 32767) return std::nullopt;
    return static_cast<int16_t>(value);
}

// 1-based position of the last folder separator, 0 when there is none.
size_t FolderEnd(std::string_view name) {
    // The 1-based position is also the 0-based index of the first character after the separator,
    // so callers pass it straight to substr.
    const size_t at = name.find_last_of("/\\");
    return at == std::string_view::npos ? 0 : at + 1;
}

// The rules for names of the form folder/name.ext[n]; nothing when the name
// does not fit them.
std::optional<TextureNameParts> NameRules(std::string_view name, SequenceForm form) {
    const size_t len = name.size();
    const size_t close = name.rfind(']');
    // The "]" needs two characters before it, or the index p - 3 below would wrap around.
    if (close == std::string_view::npos || close + 1 < 3) return std::nullopt;
    const size_t p = close + 1;                 // 1-based position of the last "]"
    const bool dash = name[p - 3] == '-';       // the character at p - 2
    const size_t q = FolderEnd(name);
    const size_t dropped = dash ? 8 : 7;        // extension and bracketed suffix
    // Keeps the unsigned subtraction for the base name's length from wrapping.
    if (len < q + dropped) return std::nullopt;

    TextureNameParts parts;
    // For "ship/hull.tga[2]" len is 16, q is 5 and dropped is 7, which leaves the 4 characters
    // "hull"; the last three make the long name "hull[2]".
    parts.sBaseName = std::string(name.substr(q, len - q - dropped));
    parts.sDDSLongName = parts.sBaseName + std::string(name.substr(len - (dash ? 4 : 3)));

    std::optional<int16_t> sequence;
    if (form == SequenceForm::DXT && dash) {
        sequence = SequenceDigit(name.substr(p - 3, 2));
    } else {
        const size_t open = name.rfind('[');
        const size_t at = open == std::string_view::npos ? 0 : open + 1;  // the character after the last "["
        // In a form other than DXT, "[-1]" puts the minus sign here, which is no digit, so the
        // name falls to the derivation.
        if (at < len) sequence = SequenceDigit(name.substr(at, 1));
    }
    if (!sequence) return std::nullopt;
    parts.nSequence = *sequence;
    return parts;
}

TextureNameParts DeriveTextureName(std::string_view name, int textureNumber) {
    TextureNameParts parts;
    parts.bDerived = true;
    const std::string_view file = name.substr(FolderEnd(name));
    std::string_view stem = file;
    std::string_view suffix;
    if (!file.empty() && file.back() == ']') {
        const size_t open = file.rfind('[');
        if (open != std::string_view::npos) {
            // The 2 takes off both brackets. If the text between them is no number, the brackets
            // stay in the stem and the sequence keeps its default.
            if (auto number = SequenceNumber(file.substr(open + 1, file.size() - open - 2))) {
                parts.nSequence = *number;
                suffix = file.substr(open);
                stem = file.substr(0, open);
            }
        }
    }
    const size_t dot = stem.rfind('.');
    // "hull.tga[-12]" arrives here as "hull.tga" and ends as "hull[-12]"; a dot in first place
    // does not count as an extension.
    parts.sBaseName = std::string(dot != std::string_view::npos && dot > 0 ? stem.substr(0, dot) : stem);
    // A name such as "ship/" has nothing after its folder, so texture 3 becomes "Texture3".
    if (parts.sBaseName.empty()) parts.sBaseName = "Texture" + std::to_string(textureNumber);
    parts.sDDSLongName = parts.sBaseName + std::string(suffix);
    return parts;
}

}  // namespace

TextureNameParts WorkOutTextureName(std::string_view sName, SequenceForm form, int textureNumber) {
    if (auto parts = NameRules(sName, form)) return *parts;
    return DeriveTextureName(sName, textureNumber);
}

std::string TextureFileStem(const LMIPRecord& texture) {
    // A stem already set is used unchanged; only the fallback passes through SafeFileName.
    return texture.fileStem.empty() ? SafeFileName(texture.sDDSLongName) : texture.fileStem;
}

std::string TextureFileName(const LMIPRecord& texture) {
    return TextureFileStem(texture) + (texture.sType == "8888" ? ".TGA" : ".DDS");
}

std::string GroupBitmapFileName(std::string_view sDDSLongName) {
    return ".\\" + SafeFileName(sDDSLongName) + ".BMP";
}

}  // namespace tessary
