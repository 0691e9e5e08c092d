// Fuzz target: one whole load of the input, from memory, with every option
// on and so every export the load offers (OBJ/MTL, DDS/TGA, the debug file,
// the glTF and PNG files for inputs up to 256 KiB); the files go into a
// private temporary folder that is emptied after each run. The model is then
// written as a HOD file, which must read back with every chunk whole and be
// written again as the same bytes.

#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzOneInput.h"
#include "model/Placements.h"
#include "model/TextureImage.h"
#include "writer/HodWriter.h"
#include "writer/SaveHOD.h"

namespace {

// A broken promise of the writer ends the run as a crash, with what broke.
void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "writer: %s\n", what);
    std::abort();
}

void CheckWriter(const tessary::LoadOutcome& outcome) {
    if (outcome.end == tessary::LoadEnd::NotHod || outcome.end == tessary::LoadEnd::NotOpened) return;
    const tessary::WrittenHod written = tessary::WriteHOD(*outcome.model);
    if (written.bytes.empty()) return;  // FORM VERS did not read whole: nothing is written
    tessary::LoadRequest request;
    request.hodPath = "written.hod";
    request.bytes = std::make_shared<const tessary::Bytes>(written.bytes);
    tessary::fuzz::QuietSink sink;
    const tessary::LoadOutcome back = tessary::LoadHOD(request, tessary::LoadOptions{}, sink);
    Require(!tessary::RefusedBy(back), "the file written does not read back whole");
    Require(tessary::WriteHOD(*back.model).bytes == written.bytes, "the file read back is written otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    const tessary::LoadOutcome outcome = tessary::fuzz::LoadFromMemory(data, size, options);
    CheckWriter(outcome);

    // What a viewer takes from the model: meshes of every level under their
    // joints, the structure's places, each texture's first level as pixels.
    const tessary::HodModel& model = *outcome.model;
    const auto joints = tessary::JointHierarchy(model.structure.DTRM);
    for (const int32_t lod : tessary::LevelsOfDetail(model)) tessary::MeshesAtLevel(model, lod, joints);
    tessary::MarkerPoints(model, joints);
    tessary::NavLightPoints(model, joints);
    tessary::DockPathPoints(model, joints);
    tessary::EngineBurnPoints(model, joints);
    tessary::EngineShapePoints(model, joints);
    tessary::GlowMeshes(model, joints);
    tessary::CollisionMeshes(model, joints);
    for (const tessary::LMIPRecord& texture : model.textures.LMIP) tessary::DecodeTextureLevel(texture, 0);
    return 0;
}
