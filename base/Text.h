#pragma once

#include <filesystem>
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

}  // namespace tessary
