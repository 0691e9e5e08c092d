// Fuzz target: one whole load of the input, from memory, with every option
// on (the glTF and PNG files for inputs up to 256 KiB); exports are written
// into a private temporary folder that is emptied after each run.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "load/LoadHOD.h"

namespace {

struct QuietSink : tessary::LoadSink {};

const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "tessary-fuzz-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(templ.data()));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path dir = WorkDir();
    tessary::LoadOptions options;
    options.extractObjects = true;
    options.extractTextures = true;
    options.showHierarchy = true;
    options.reverseUV = true;
    options.debugToFile = true;
    // The whole-model export and the PNG files of inputs up to 256 KiB: on
    // the large real files their texture encoding would take most of the run.
    const bool small = size <= (size_t{1} << 18);
    options.extractGltf = small;
    options.textureFormat = small ? tessary::TextureFileFormat::Both : tessary::TextureFileFormat::Dds;
    QuietSink sink;
    tessary::LoadRequest request;
    request.hodPath = (dir / "input.hod").string();
    request.bytes = std::make_shared<const tessary::Bytes>(data, data + size);
    tessary::LoadHOD(request, options, sink);

    // Everything written must have landed inside the folder; clear it for the next run.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
