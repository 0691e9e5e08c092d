/*
 * Turns a model into the bytes of one .glb, either as a string or as a file in the output folder.
 * Both ways go through BuildModel, which runs a gltf::Builder over the model and takes the
 * finished document; WriteGlb then streams it out. The hash of the source bytes and the list of
 * diffuse textures are made here as well.
 */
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

// `own` ends with this call while the document lives on, so the document's binary pieces rest on
// what its `held` keeps.
gltf::GlbDocument BuildModel(const HodModel& model, const GltfOptions& options, GltfReport& report, TextureCache* cache,
                             const GltfFileHash* hash) {
    TextureCache own(true);
    gltf::Builder builder(model, report, cache ? *cache : own, hash);
    builder.Build(options);
    return builder.TakeGlb();
}

}  // namespace

std::string GltfBinary(const HodModel& model, const GltfOptions& options, GltfReport* report, TextureCache* cache) {
    GltfReport local;
    const gltf::GlbDocument glb = BuildModel(model, options, report ? *report : local, cache, nullptr);
    std::ostringstream out;
    gltf::WriteGlb(glb, out);
    return std::move(out).str();
}

GltfFileHash HashForGltf(const SharedBytes& bytes) {
    GltfFileHash hash;
    if (!bytes) return hash;
    // The address alone is kept: the hash does not keep the bytes alive.
    hash.of = bytes.get();
    hash.fnv1a = gltf::Fnv1a64(std::span<const uint8_t>(bytes->data(), bytes->size()));
    return hash;
}

std::vector<size_t> GltfImageTextures(const HodModel& model) {
    std::vector<size_t> diffuse;
    for (size_t m = 0; m < model.materials.materials.size(); ++m) {
        const int d = TexturesOfMaterial(model, static_cast<int32_t>(m)).diffuse;
        // A linear search keeps the order of first use: diffuse numbers 3, 1, 3, -1 give {3, 1}.
        if (d >= 0 && std::find(diffuse.begin(), diffuse.end(), static_cast<size_t>(d)) == diffuse.end())
            diffuse.push_back(static_cast<size_t>(d));
    }
    return diffuse;
}

std::string GltfFileName(const LoadContext& ctx) { return SafeFileName(ctx.HodStem()) + ".glb"; }

void ExportGltf(LoadContext& ctx, const HodModel& model, TextureCache* cache, const GltfFileHash* hash) {
    ReaderScope scope(ctx, "ExportGltf");
    GltfOptions options;
    options.rootName = ctx.HodStem();
    options.allLevels = ctx.options.allLevels;
    if (!options.allLevels) options.level = ParseOptionNumber(ctx.options.lodText, "LoD to Extract", -1);
    GltfReport report;
    const gltf::GlbDocument glb = BuildModel(model, options, report, cache, hash);
    // Logged before the file is opened, so the notes are there even when writing fails.
    for (const std::string& note : report.notes) DebugPrint(ctx, note);
    const std::string name = GltfFileName(ctx);
    OutputFile file(ctx.OutputPath(name), ctx.written);
    gltf::OutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    gltf::WriteGlb(glb, out);
    // Not reached when WriteGlb throws.
    file.Commit();
    DebugPrint(ctx, "glTF: wrote ", name, " (", report.nodes, " nodes, ", report.meshes, " meshes, ", report.triangles,
               " triangles, ", report.images, " textures, ", report.lights, " lights)");
}

}  // namespace tessary
