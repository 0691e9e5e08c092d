#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Names are kept as the bytes read (Windows-1252); this turns them into UTF-8
// for display.
std::string Cp1252ToUtf8(std::string_view bytes);

// A name from the file made fit to be part of a file name: every character
// that no file name may hold on Linux or Windows (/ \ : * ? " < > | and control
// characters) becomes "_". The same rule serves every writer and reader of
// export files, so their names keep matching.
std::string SafeFileName(std::string_view name);

// UTF-8 text as Windows-1252 bytes, the form names take in the file; none
// when the text is not UTF-8 or holds a character Windows-1252 has no byte for.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

// A name from the file made fit to stand inside one line of a text export
// (OBJ, MTL): every control character (below 0x20, and 0x7F), line breaks
// among them, becomes "_", so that a name can neither end its line nor start
// another. Every name a line-based export writes goes through it.
std::string SafeLineText(std::string_view name);

std::string ToUpperAscii(std::string_view text);

// A path as the program prints it (summary lines, messages, JSON): its UTF-8
// text with one separator, the platform's own: a backslash on Windows, where
// a folder typed with "/" would otherwise meet the backslashes of the names
// found below it.
std::string PathText(const std::filesystem::path& path);

// Log text (Windows-1252) as a screen shows it: every byte that is no
// printable character (a control character, CR among them, or one that
// Windows-1252 leaves undefined) as an escape "\x1B"; line breaks and tabs as
// they are. The window's log box and a terminal show the log this way; the
// debug file and the JSON report keep the bytes.
std::string EscapeUnprintable(std::string_view bytes);

// UTF-8 text made one line for a terminal: every control character (below
// 0x20, line breaks and tabs among them, 0x7F, and U+0080 to U+009F) as
// escapes of its bytes ("\x0A", "\xC2\x9B"), the rest as it is.
std::string EscapeControlsUtf8(std::string_view text);

}  // namespace tessary
