#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/Text.h"

// Text between the core and the window's widgets.

// Names and log lines are kept as the 8-bit bytes read (Windows-1252).
inline QString FromCp1252(std::string_view bytes) { return QString::fromStdString(tessary::Cp1252ToUtf8(bytes)); }

// The edits' sentences and names (edit/ModelEdit.h) are UTF-8: the model's
// names in them are converted from the file's 8-bit text already.
inline QString FromEditText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Paths are in the file system's encoding.
inline QString FromPath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
inline QString FromFsPath(const std::filesystem::path& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>)
        return QString::fromStdWString(path.wstring());
    else
        return FromPath(path.string());
}

// A path as its users write it: with backslashes on Windows.
inline QString ShownPath(std::string_view path) { return QDir::toNativeSeparators(FromPath(path)); }

// The HOD path as the load takes it (8-bit, as File > Open has always given it).
inline std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline std::filesystem::path ToFsPath(const QString& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>)
        return std::filesystem::path(path.toStdWString());
    else
        return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Log text as the log box shows it: a byte that is no printable character
// (a control character, or one Windows-1252 leaves undefined) as an escape
// "\x01" (a CR too); line breaks and tabs as they are.
// The debug file keeps the bytes.
inline QString LogDisplayText(std::string_view bytes) { return FromCp1252(tessary::EscapeUnprintable(bytes)); }

// The log's decimal separator: the user's, when it is one plain character
// (the log is 8-bit text).
std::string LogDecimalPoint();
