#pragma once

// Mesh fixtures for the mesh tests, written field by field with HodBuilder.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/Version.h"
#include "export/ObjExport.h"
#include "readers/ReadGOBG.h"
#include "readers/ReadMULT.h"
#include "readers/ReadVARY.h"
#include "tests/HodBuilder.h"
#include "tests/TestSupport.h"

namespace tessary::test {

// x, y, z, nx, ny, nz, u, v of one vertex (w and nw are written as 1 and 0).
using V = std::array<float, 8>;

struct IndexRun {
    int16_t nType;
    std::vector<int16_t> indices;
};

struct TexGroup {
    int32_t nTexture = 0;
    int32_t format = 0x1B;
    std::vector<V> vertices;
    std::vector<IndexRun> indexGroups;
};

struct Level {
    int32_t nLoD = 0;
    std::vector<TexGroup> groups;
};

inline void WriteVertex(HodBuilder& b, const V& v, int32_t format = 0x1B) {
    b.Floats({v[0], v[1], v[2], 1.0f, v[3], v[4], v[5], 0.0f, v[6], v[7]});
    // Tangent and binormal of the wider formats: values that must not reach the output.
    if (format & 0x2000) b.Floats({-7.5f, -7.5f, -7.5f});
    if (format & 0x4000) b.Floats({-8.5f, -8.5f, -8.5f});
}

inline void WriteIndexGroups(HodBuilder& b, const std::vector<IndexRun>& runs) {
    b.Short(static_cast<int16_t>(runs.size()));
    for (const IndexRun& run : runs) {
        b.Short(run.nType).Short(0).Long(static_cast<int32_t>(run.indices.size()));
        for (int16_t i : run.indices) b.Short(i);
    }
}

inline void WriteTextureGroup(HodBuilder& b, const TexGroup& g) {
    b.Long(g.nTexture).Long(g.format).Long(static_cast<int32_t>(g.vertices.size()));
    for (const V& v : g.vertices) WriteVertex(b, v, g.format);
    WriteIndexGroups(b, g.indexGroups);
}

// NRML MULT: nMULTLength, the two names, nNumBMSH and one NRML BMSH per level.
inline void WriteMULT(HodBuilder& b, const std::string& sName, const std::vector<Level>& levels,
                      const std::string& sMULTName = "mult name") {
    b.Typed("NRML", "MULT", [&](HodBuilder& c) {
        c.LongBE(1234);  // nMULTLength
        c.Name(sMULTName);
        c.Name(sName);
        c.Long(static_cast<int32_t>(levels.size()));  // nNumBMSH
        for (const Level& level : levels) {
            c.Typed("NRML", "BMSH", [&](HodBuilder& m) {
                m.LongBE(5678);  // nBMSHLength
                m.Long(level.nLoD);
                m.Long(static_cast<int32_t>(level.groups.size()));
                for (const TexGroup& g : level.groups) WriteTextureGroup(m, g);
            });
        }
    });
}

// NRML GOBG: nGOBGLength, the two names, the level header, nLoD and the groups.
inline void WriteGOBG(HodBuilder& b, const std::string& sName, int32_t nLoD, const std::vector<TexGroup>& groups) {
    b.Typed("NRML", "GOBG", [&](HodBuilder& c) {
        c.LongBE(4321);  // nGOBGLength
        c.Name("gobg name");
        c.Name(sName);
        c.Id("NRML").LongBE(99).Id("BMSH").LongBE(77);  // level header
        c.Long(nLoD);
        c.Long(static_cast<int32_t>(groups.size()));
        for (const TexGroup& g : groups) WriteTextureGroup(c, g);
    });
}

// Closes FORM HVMD and ends the file as real files do, with FORM INFO and its
// owner, so that a whole-file load ends with "EOF".
inline void EndMeshModel(HodBuilder& b) {
    b.EndHVMD();
    b.Typed("FORM", "INFO", [](HodBuilder& c) { c.Chunk("OWNR", [](HodBuilder& o) { o.Name("Tester"); }); });
}

// Groups of the texture-group table named e0, e1, ... with the files .\e0[0].BMP, ...
inline void FillTextureGroups(TextureTables& textures, int entries) {
    textures.nNumLMIP = entries;
    textures.groups.clear();
    for (int i = 0; i < entries; ++i)
        textures.groups.push_back(
            {"e" + std::to_string(i), ".\\e" + std::to_string(i) + "[0].BMP", static_cast<int16_t>(0),
             "e" + std::to_string(i) + "[0]", "e" + std::to_string(i) + "[0]"});
}

// One mesh chunk read by its reader and then written by its export, as the
// walk does, into a folder of its own:
//   MeshRun r(builder);
//   FillTextureGroups(r.h.model.textures, 2);
//   const MULTRecord m = r.Mult();          // the chunk at offset 0
//   EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj"), ...);
// The Read* calls read without exporting, and keep what they read in the
// model as the walk does; `chunk` is the last chunk entered.
struct MeshRun {
    explicit MeshRun(const HodBuilder& b) : h(b) {
        h.ctx.outputDir = dir.path();
        h.ctx.written = &written;
    }
    // As if a MULT mesh of this load had written `name` (a GOBG mesh names its MTL file then).
    void Wrote(const std::string& name) { written.push_back(dir.path() / name); }

    MULTRecord ReadMult(int64_t at = 0, int32_t ordinal = 1) {
        chunk = h.Enter(at);
        return h.model.meshes.MULT.emplace_back(ReadMULT(h.ctx, chunk, ordinal));
    }
    GOBGRecord ReadGobg(int64_t at = 0) {
        chunk = h.Enter(at);
        return h.model.meshes.GOBG.emplace_back(ReadGOBG(h.ctx, chunk, h.model.textures.groups.size()));
    }
    VARYRecord ReadVary(int64_t at = 0) {
        chunk = h.Enter(at);
        return ReadVARY(h.ctx, chunk);
    }
    MULTRecord Mult(int64_t at = 0, int32_t ordinal = 1) {
        MULTRecord m = ReadMult(at, ordinal);
        ExportMULT(h.ctx, m, h.model.textures);
        return m;
    }
    GOBGRecord Gobg(int64_t at = 0) {
        GOBGRecord g = ReadGobg(at);
        ExportGOBG(h.ctx, g, h.model.textures);
        return g;
    }
    VARYRecord Vary(int64_t at = 0) {
        VARYRecord v = ReadVary(at);
        ExportVARY(h.ctx, v, h.model.textures);
        return v;
    }
    // The reader stopped exactly at the end of its chunk.
    bool ReadToTheChunksEnd() const { return h.stream.Offset() == chunk.end; }
    std::vector<std::string> File(const std::string& name) const;

    TempDir dir;
    ReaderHarness h;
    Chunk chunk;
    std::vector<std::filesystem::path> written;  // the files put in place, as a load lists them
};

// The message of the HodError that `body` throws, "no error" when it throws none.
template <typename Body>
std::string ThrownError(Body&& body) {
    try {
        body();
    } catch (const HodError& e) {
        return e.what();
    }
    return "no error";
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Splits a file's text at CR LF.
inline std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size()) lines.push_back(text.substr(from) + "<no CR LF>");
    return lines;
}

inline std::vector<std::string> MeshRun::File(const std::string& name) const {
    return CrLfLines(ReadFile(dir / name));
}

inline const std::vector<std::string> kObjHeader = {
    "#", "# Wavefront OBJ File", "# Created by Tessary v1.5.1", std::string("# ") + kWebAddress, "#", ""};
inline const std::vector<std::string> kMtlHeader = {
    "#", "# Wavefront MTL File", "# Created by Tessary v1.5.1", std::string("# ") + kWebAddress, "#", ""};

inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::vector<std::string> MtlEntry(const std::string& name, const std::string& file) {
    return {"newmtl " + name,
            "Ka 0.200000 0.200000 0.200000",
            "Kd 0.800000 0.800000 0.800000",
            "Ks 0.000000 0.000000 0.000000",
            "Ns 0.000000",
            "map_Kd " + file,
            ""};
}

}  // namespace tessary::test
