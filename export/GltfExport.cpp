#include "export/GltfExport.h"

#include <algorithm>
#include <sstream>

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "base/OutputFile.h"
#include "base/Text.h"
#include "export/GltfBuild.h"
#include "model/Geometry.h"
#include "readers/TextureNames.h"

namespace tessary {

namespace {

tinygltf::Model BuildModel(const HodModel& model, const GltfOptions& options, GltfReport& report,
                           TextureCache* cache) {
    TextureCache own(true);
    gltf::Builder builder(model, report, cache ? *cache : own);
    builder.Build(options);
    return builder.TakeGltf();
}

}  // namespace

std::string GltfBinary(const HodModel& model, const GltfOptions& options, GltfReport* report, TextureCache* cache) {
    GltfReport local;
    const tinygltf::Model gltf = BuildModel(model, options, report ? *report : local, cache);
    std::ostringstream out;
    gltf::WriteGlb(gltf, out);
    return std::move(out).str();
}

std::vector<size_t> GltfImageTextures(const HodModel& model) {
    std::vector<size_t> diffuse;
    for (size_t m = 0; m < model.materials.materials.size(); ++m) {
        const int d = TexturesOfMaterial(model, static_cast<int32_t>(m)).diffuse;
        if (d >= 0 && std::find(diffuse.begin(), diffuse.end(), static_cast<size_t>(d)) == diffuse.end())
            diffuse.push_back(static_cast<size_t>(d));
    }
    return diffuse;
}

std::string GltfFileName(const LoadContext& ctx) { return SafeFileName(ctx.HodStem()) + ".glb"; }

void ExportGltf(LoadContext& ctx, const HodModel& model, TextureCache* cache) {
    ReaderScope scope(ctx, "ExportGltf");
    GltfOptions options;
    options.rootName = ctx.HodStem();
    options.allLevels = ctx.options.allLevels;
    if (!options.allLevels) options.level = ParseOptionNumber(ctx.options.lodText, "LoD to Extract", -1);
    GltfReport report;
    const tinygltf::Model gltf = BuildModel(model, options, report, cache);
    for (const std::string& note : report.notes) DebugPrint(ctx, note);
    const std::string name = GltfFileName(ctx);
    OutputFile file(ctx.OutputPath(name), ctx.written);
    gltf::OutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    gltf::WriteGlb(gltf, out);
    file.Commit();
    DebugPrint(ctx, "glTF: wrote ", name, " (", report.nodes, " nodes, ", report.meshes, " meshes, ", report.triangles,
               " triangles, ", report.images, " textures, ", report.lights, " lights)");
}

}  // namespace tessary
