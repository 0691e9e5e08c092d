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
    const auto checkTable = [](const tessary::Triangle16Records& triangles, size_t vertexCount) {
        size_t dropped = 0;
        for (uint32_t index : tessary::TableTriangleIndices(triangles, vertexCount, dropped))
            if (index >= vertexCount) std::abort();
    };
    for (const tessary::GlowRecord& g : model.structure.GLOW) checkTable(g.triangles, g.vertices.size());
    for (const tessary::ColdRecord& c : model.structure.COLD) checkTable(c.TRIS.triangles, c.TRIS.vertices.size());
    for (const tessary::BsrmRecord& b : model.structure.BSRM) {
        checkTable(b.TRIS.triangles, b.TRIS.vertices.size());
        checkTable(b.VNRM.triangles, b.VNRM.vertices.size());
    }
    return 0;
}
