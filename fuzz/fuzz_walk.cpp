// Fuzz target: the walk alone, from memory, with nothing written (no export,
// no debug file), so that it runs many inputs a second; the hierarchy tree is
// built, and the model's arrays for a viewer are taken from what was read.

#include "fuzz/FuzzOneInput.h"
#include "model/Geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessary::LoadOptions options;
    options.showHierarchy = true;
    const tessary::LoadOutcome outcome = tessary::fuzz::LoadFromMemory(data, size, options);
    const tessary::HodModel& model = *outcome.model;
    const auto joints = tessary::JointHierarchy(model.structure.DTRM);
    for (int32_t lod : tessary::LevelsOfDetail(model)) {
        for (const tessary::MeshGeometry& mesh : tessary::MeshesAtLevel(model, lod, joints)) {
            for (const tessary::MeshPrimitive& p : mesh.primitives)
                for (uint32_t index : p.indices)
                    if (index >= p.positions.size()) std::abort();  // an index past its vertices reached a viewer
        }
    }
    return 0;
}
