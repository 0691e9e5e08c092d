/*
 * Sends log lines to the sink and, while a debug file is open and its option is on, to that file
 * too. DebugFile holds an OutputFile from Open to Close, and WriteLine must only be called between
 * the two. OBJ lines go straight to the file they are given, gated by their own option.
 */
#include "base/DebugLog.h"

#include "base/HodError.h"
#include "base/OutputFile.h"

namespace tessary {

DebugFile::DebugFile() = default;

DebugFile::~DebugFile() = default;  // a file never closed is not put in place

std::filesystem::path DebugFile::NameFor(std::string_view hodPath) {
    if (hodPath.size() < 4)
        throw HodError("cannot name the debug file after the path \"" + std::string(hodPath) + "\"", 0);
    return std::filesystem::path(std::string(hodPath.substr(0, hodPath.size() - 4)) + "_debug.txt");
}

void DebugFile::Open(const std::filesystem::path& path, std::vector<std::filesystem::path>* written) {
    try {
        file_ = std::make_unique<OutputFile>(path, written);
    } catch (const HodError& e) {
        // "cannot create PATH: reason" becomes "cannot create the debug file PATH: reason".
        std::string what = e.what();
        const std::string verb = "cannot create ";
        if (what.rfind(verb, 0) == 0) what.insert(verb.size(), "the debug file ");
        throw HodError(what, 0);
    }
}

void DebugFile::WriteLine(std::string_view line) { file_->WriteLine(line); }

void DebugFile::Close() {
    if (!file_) return;
    // The member is emptied before Commit, so IsOpen is already false if Commit throws, and a
    // second Close does nothing.
    std::unique_ptr<OutputFile> file = std::move(file_);
    file->Commit();
}

void DebugPrintLine(LoadContext& ctx, std::string_view line) {
    ctx.sink.LogLine(line);
    if (ctx.debugFile && ctx.debugFile->IsOpen() && ctx.options.debugToFile) ctx.debugFile->WriteLine(line);
}

void ObjPrint(LoadContext& ctx, OutputFile* obj, std::string_view line) {
    if (obj && ctx.options.extractObjects) obj->WriteLine(line);
}

}  // namespace tessary
