#include "edit/ModelJson.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "base/Text.h"
#include "edit/ImageFile.h"
#include "model/Hierarchy.h"

namespace tessary {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// ---- Values as the document holds them ---------------------------------------

std::string Hex(uint64_t bits, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(bits));
    return text;
}

ojson Float(float f) {
    if (std::isfinite(f)) return static_cast<double>(f);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return Hex(bits, 8);
}

ojson Double(double d) {
    if (std::isfinite(d)) return d;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return Hex(bits, 16);
}

ojson Text(std::string_view bytes) { return Cp1252ToUtf8(bytes); }

ojson Triple(const Coord& c) { return ojson::array({Float(c.x), Float(c.y), Float(c.z)}); }

template <typename Floats>
ojson FloatList(const Floats& fs) {
    ojson a = ojson::array();
    for (float f : fs) a.push_back(Float(f));
    return a;
}

ojson Points(const std::vector<Coord>& points) {
    ojson a = ojson::array();
    for (const Coord& c : points) a.push_back(Triple(c));
    return a;
}

// Bytes named by their size and a hash (FNV-1a, 64 bits), not spelled out.
ojson Bulk(std::span<const uint8_t> bytes, std::optional<size_t> count = std::nullopt) {
    uint64_t h = 14695981039346656037ull;
    for (const uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
    ojson o;
    if (count) o["count"] = *count;
    o["bytes"] = bytes.size();
    o["hash"] = Hex(h, 16).substr(2);
    return o;
}

ojson Raw(const RawChunk& c) {
    ojson o;
    o["id"] = c.sId;
    o["type"] = c.sType;
    o["offset"] = c.offset;
    o["data"] = Bulk(c.bytes);
    return o;
}

// ---- The records ------------------------------------------------------------------

ojson MaterialJson(const STATRecord& s, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(s.sName);
    o["shader"] = Text(s.sType);
    o["value"] = s.nUnknown1;
    o["layerCount"] = s.nNumLayers;
    o["layersComplete"] = s.layersComplete;
    ojson layers = ojson::array();
    for (size_t i = 0; i < s.layers.size(); ++i) {
        const STATLayer& l = s.layers[i];
        ojson layer;
        layer["value"] = l.nUnknown1;
        if (!(!s.layersComplete && i + 1 == s.layers.size())) {
            layer["size"] = l.nUnknown2;
            if (l.hasTexture)
                layer["texture"] = l.nTextureIndex;
            else
                layer["values"] = FloatList(l.values);
            layer["name"] = Text(l.sName);
        }
        layers.push_back(std::move(layer));
    }
    o["layers"] = std::move(layers);
    return o;
}

ojson EliteJson(const EliteSTATRecord& e, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(e.sName);
    o["type"] = Text(e.sType);
    o["elementCount"] = e.nNumElements;
    ojson elements = ojson::array();
    for (const auto& s : e.shortElements) elements.push_back(Bulk(s));
    for (const auto& l : e.longElements)
        if (!l.empty()) elements.push_back(Bulk(l));
    if (!e.longElement5.empty()) elements.push_back(Bulk(e.longElement5));
    if (!e.longElement6.empty()) elements.push_back(Bulk(e.longElement6));
    o["elements"] = std::move(elements);
    return o;
}

ojson TextureJson(const LMIPRecord& t, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(t.sName);
    o["format"] = Text(t.sType);
    o["levelCount"] = t.nMIPLevels;
    ojson levels = ojson::array();
    for (const MIPLevel& l : t.MIP) {
        ojson level;
        level["width"] = l.nWidth;
        level["height"] = l.nHeight;
        level["data"] = Bulk(l.Data);
        levels.push_back(std::move(level));
    }
    o["levels"] = std::move(levels);
    if (!t.unread.empty()) o["unread"] = Bulk(t.unread);
    return o;
}

ojson GroupJson(const TextureGroupRecord& g) {
    ojson o;
    o["texture"] = g.nTexture;
    o["material"] = g.nMaterial;
    o["format"] = g.nUnknown;
    o["vertices"] = Bulk(g.Vertices.Bytes(), g.nNumVertices);
    ojson groups = ojson::array();
    for (const IndexGroup& ig : g.indexGroups) {
        ojson i;
        i["type"] = ig.nType;
        i["value"] = ig.nUnknown;
        i["indexes"] = Bulk(ig.indexBytes, ig.nNumIndexes);
        groups.push_back(std::move(i));
    }
    o["indexGroups"] = std::move(groups);
    return o;
}

ojson LevelJson(const BMSHRecord& b) {
    ojson o;
    o["id"] = b.sBMSH;
    o["value"] = b.nBMSHLength;
    o["lod"] = b.nLoD;
    ojson groups = ojson::array();
    for (const TextureGroupRecord& g : b.groups) groups.push_back(GroupJson(g));
    o["textureGroups"] = std::move(groups);
    return o;
}

ojson MeshJson(const MULTRecord& m, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(m.sMULTName);
    o["joint"] = Text(m.sName);
    o["value"] = m.nMULTLength;
    ojson levels = ojson::array();
    for (const BMSHRecord& b : m.BMSH) levels.push_back(LevelJson(b));
    o["levels"] = std::move(levels);
    return o;
}

ojson GoblinJson(const GOBGRecord& g, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(g.sGOBGName);
    o["joint"] = Text(g.sName);
    o["value"] = g.nGOBGLength;
    o["levelId"] = g.sLevelId + " " + g.sLevelType;
    o["levelValue"] = g.nLevelValue;
    o["lod"] = g.nLoD;
    ojson groups = ojson::array();
    for (const TextureGroupRecord& t : g.groups) groups.push_back(GroupJson(t));
    o["textureGroups"] = std::move(groups);
    return o;
}

ojson VaryJson(const VARYRecord& v, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(v.sName);
    o["parent"] = Text(v.sParent);
    o["counts"] = ojson::array({v.nNumVertices, v.nNumWedges, v.nNumFaces, v.nNumCollapses, v.nNumSetUVS});
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    for (const auto& x : v.Vertices) put(x.data(), sizeof x);
    o["vertices"] = Bulk(bytes, v.Vertices.size());
    bytes.clear();
    for (const VaryWedge& w : v.Wedges) {
        put(&w.nVertex, sizeof w.nVertex);
        put(w.Normal.data(), sizeof w.Normal);
        put(w.UV.data(), sizeof w.UV);
        put(&w.nUnused, sizeof w.nUnused);
    }
    o["wedges"] = Bulk(bytes, v.Wedges.size());
    bytes.clear();
    for (const VaryFace& f : v.Faces) {
        put(&f.nMaterial, sizeof f.nMaterial);
        put(&f.nWedge1, sizeof f.nWedge1);
        put(&f.nWedge2, sizeof f.nWedge2);
        put(&f.nWedge3, sizeof f.nWedge3);
        put(f.unused.data(), f.unused.size());
    }
    o["faces"] = Bulk(bytes, v.Faces.size());
    o["rest"] = Bulk(v.rest);
    return o;
}

ojson JointJson(const HierJoint& j, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(j.sName);
    o["parent"] = Text(j.sParent);
    o["offset"] = Triple(j.Offset);
    o["rotation"] = Triple(j.Rotation);
    o["scale"] = Triple(j.Scale);
    o["orientation"] = Triple(j.Shear);
    o["byteData"] = ojson::array({j.ByteData[0], j.ByteData[1], j.ByteData[2]});
    return o;
}

void DetailNames(ojson& o, const DetailEntry& e, size_t index) {
    o["index"] = index;
    o["name"] = Text(e.sName);
    o["parent"] = Text(e.sParent);
}

ojson ShapeJson(const DetailEntry& e, size_t index) {
    ojson o;
    DetailNames(o, e, index);
    ojson groups = ojson::array();
    for (const auto& g : e.groups) groups.push_back(Points(g));
    o["groups"] = std::move(groups);
    return o;
}

ojson BurnJson(const BurnEntry& e, size_t index) {
    ojson o;
    DetailNames(o, e, index);
    o["value"] = Float(e.nUnknown1);
    o["points"] = Points(e.Coords);
    return o;
}

ojson BndvJson(const BndvEntry& e, size_t index) {
    ojson o;
    DetailNames(o, e, index);
    o["value"] = e.nUnknown1;
    o["points"] = Points(e.Coords);
    return o;
}

ojson NavLightJson(const NavLight& l, size_t chunk, size_t index) {
    ojson o;
    o["chunk"] = chunk;
    o["index"] = index;
    o["name"] = Text(l.sName);
    o["value"] = l.nUnknown2;
    o["size"] = Float(l.Coords.x);
    o["phase"] = Float(l.Coords.y);
    o["frequency"] = Float(l.Coords.z);
    o["type"] = Text(l.sType);
    o["colour"] = FloatList(l.Colour);
    o["colourInFile"] = FloatList(l.ColourInFile);
    o["distance"] = Float(l.fUnknown3);
    o["flags"] = l.nUnknown4;
    return o;
}

float AsFloat(int32_t raw) {
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
}

int32_t FloatBits(float f) {
    int32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    return raw;
}

size_t PointValues(const DockPath& p) { return p.nUnknown2 == 10 ? 10 : 9; }

ojson DockPathJson(const DockPath& p, size_t chunk, size_t index) {
    ojson o;
    o["chunk"] = chunk;
    o["index"] = index;
    o["name"] = Text(p.sName);
    o["attachedTo"] = Text(p.sAttach);
    o["canDock"] = Text(p.sCanDockList);
    o["shareList"] = Text(p.sShareList);
    o["values"] = ojson::array({p.nUnknown1, p.nUnknown2, p.nUnknown3, p.nUnknown4, p.nUnknown5, p.nUnknown6});
    ojson points = ojson::array();
    const size_t count = PointValues(p);
    for (const PathPoint& q : p.points) {
        ojson point;
        point["position"] = Triple(q.Position);
        point["angle"] = Triple(q.Angle);
        point["first"] = q.values[0];
        point["tolerance"] = Float(AsFloat(q.values[1]));
        point["third"] = q.values[2];
        point["speed"] = Float(AsFloat(q.values[3]));
        ojson flags = ojson::array();
        for (size_t v = 4; v < count; ++v) flags.push_back(q.values[v]);
        point["flags"] = std::move(flags);
        points.push_back(std::move(point));
    }
    o["points"] = std::move(points);
    return o;
}

ojson MarkerJson(const MarkerRecord& m, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(m.sName);
    o["parent"] = Text(m.sParent);
    o["headValue"] = m.nUnknown1;
    const std::array<double, 7> v = MarkerValues(m);
    o["value"] = Double(v[0]);
    o["position"] = ojson::array({Double(v[1]), Double(v[2]), Double(v[3])});
    o["rotation"] = ojson::array({Double(v[4]), Double(v[5]), Double(v[6])});
    o["hasKeyFrames"] = m.hasKeyFrames;
    ojson frames = ojson::array();
    for (const RawChunk& k : m.keyFrames) frames.push_back(Raw(k));
    o["keyFrames"] = std::move(frames);
    return o;
}

ojson GlowJson(const GlowRecord& g, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(g.sName);
    o["parent"] = Text(g.sParent);
    o["values"] = ojson::array({g.nUnknown1, g.nLevel, g.nUnknown3});
    o["lod"] = g.nLoD;
    o["textureGroups"] = g.nTextureGroups;
    o["texture"] = g.nTexture;
    o["format"] = g.nUnknown;
    o["vertices"] = Bulk(g.vertices.Bytes(), g.nNumVertices);
    o["indexGroups"] = g.nIndexGroups;
    o["type"] = g.nType;
    o["value"] = g.nUnknown4;
    o["triangles"] = Bulk(g.triangles.Bytes(), g.nNumIndexes);
    return o;
}

ojson BoxJson(const BoundingBox& b) {
    ojson o;
    o["min"] = Triple(b.Min);
    o["max"] = Triple(b.Max);
    return o;
}

ojson SphereJson(const BoundingSphere& s) {
    ojson o;
    o["centre"] = ojson::array({Float(s.sphere[0]), Float(s.sphere[1]), Float(s.sphere[2])});
    o["radius"] = Float(s.sphere[3]);
    return o;
}

ojson TrianglesJson(const TriangleBlock& t) {
    ojson o;
    o["id"] = t.sTRISVNRM;
    o["value"] = t.nValue;
    o["vertices"] = Bulk(t.vertices.Bytes(), t.nNumVertices);
    o["triangles"] = Bulk(t.triangles.Bytes(), t.nNumIndexes);
    return o;
}

ojson ColdJson(const ColdRecord& c, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(c.sName);
    o["box"] = BoxJson(c.BBOX);
    o["sphere"] = SphereJson(c.BSPH);
    o["triangles"] = TrianglesJson(c.TRIS);
    return o;
}

ojson BsrmJson(const BsrmRecord& b, size_t index) {
    ojson o;
    o["index"] = index;
    o["name"] = Text(b.sName);
    o["parent"] = Text(b.sParent);
    o["values"] = ojson::array({b.nUnknown1, b.nUnknown2});
    o["box"] = BoxJson(b.BBOX);
    o["sphere"] = SphereJson(b.BSPH);
    o["triangles"] = TrianglesJson(b.TRIS);
    o["normals"] = TrianglesJson(b.VNRM);
    ojson ssub;
    ssub["value"] = b.SSUB.nValue;
    ssub["flags"] = ojson::array({b.SSUB.nFlags[0], b.SSUB.nFlags[1], b.SSUB.nFlags[2]});
    ssub["indexes"] = Bulk(b.SSUB.indexes.Bytes(), b.SSUB.indexes.size());
    o["subsets"] = std::move(ssub);
    return o;
}

ojson Stars(const std::vector<Star>& stars) {
    std::vector<uint8_t> bytes;
    for (const Star& s : stars) {
        const auto* p = reinterpret_cast<const uint8_t*>(&s);
        bytes.insert(bytes.end(), p, p + sizeof s);
    }
    return Bulk(bytes, stars.size());
}

template <typename T, typename F>
ojson Table(const std::vector<T>& table, F&& one) {
    ojson a = ojson::array();
    for (size_t i = 0; i < table.size(); ++i) a.push_back(one(table[i], i));
    return a;
}

}  // namespace

ojson ModelToJson(const HodModel& m, const std::string& file) {
    ojson doc;
    doc["format"] = "tessary-hod-model";
    doc["formatVersion"] = 1;
    if (!file.empty()) doc["file"] = file;
    doc["kind"] = m.kind == HodKind::Ship         ? "ship"
                  : m.kind == HodKind::Background ? "background"
                  : m.kind == HodKind::Lights     ? "lights"
                                                  : "unknown";
    doc["version"] = m.version.nVersion;
    doc["name"] = Text(m.name.sName);
    const StructureTables& s = m.structure;
    if (s.hasINFO) {
        doc["owner"] = Text(s.INFO.sName);
        ojson warnings = ojson::array();
        for (const std::string& w : s.INFO.warnings) warnings.push_back(Text(w));
        doc["ownerWarnings"] = std::move(warnings);
    } else {
        doc["owner"] = nullptr;
    }
    if (!m.backgroundLight.sId.empty()) doc["backgroundLight"] = m.backgroundLight.nValue;

    ojson materials = ojson::array(), elite = ojson::array();
    for (size_t k = 0; k < m.materials.materials.size(); ++k)
        if (!m.materials.materials[k].sSTAT.empty()) materials.push_back(MaterialJson(m.materials.materials[k], k));
    for (size_t k = 0; k < m.materials.elite.size(); ++k)
        if (!m.materials.elite[k].sSTAT.empty()) elite.push_back(EliteJson(m.materials.elite[k], k));
    doc["materials"] = std::move(materials);
    doc["eliteMaterials"] = std::move(elite);
    doc["textures"] = Table(m.textures.LMIP, TextureJson);
    doc["meshes"] = Table(m.meshes.MULT, MeshJson);
    doc["goblinMeshes"] = Table(m.meshes.GOBG, GoblinJson);
    doc["varyMeshes"] = Table(m.meshes.VARY, VaryJson);
    doc["joints"] = Table(s.DTRM.HIER, JointJson);
    doc["engineShapes"] = Table(s.DTRM.ETSH, ShapeJson);
    doc["engineBurns"] = Table(s.DTRM.BURN, BurnJson);
    doc["boundingPoints"] = Table(s.DTRM.BNDV, BndvJson);
    ojson lightChunks = ojson::array(), lights = ojson::array(), dockChunks = ojson::array(), paths = ojson::array();
    for (size_t k = 0; k < s.NAVL.size(); ++k) {
        lightChunks.push_back({{"index", k}, {"value", s.NAVL[k].nUnknown1}, {"lightCount", s.NAVL[k].nNumNAVL}});
        for (size_t i = 0; i < s.NAVL[k].lights.size(); ++i) lights.push_back(NavLightJson(s.NAVL[k].lights[i], k, i));
    }
    for (size_t k = 0; k < s.DOCK.size(); ++k) {
        dockChunks.push_back({{"index", k}, {"pathCount", s.DOCK[k].nNumDockPaths}});
        for (size_t i = 0; i < s.DOCK[k].paths.size(); ++i) paths.push_back(DockPathJson(s.DOCK[k].paths[i], k, i));
    }
    doc["navLightChunks"] = std::move(lightChunks);
    doc["navLights"] = std::move(lights);
    doc["dockChunks"] = std::move(dockChunks);
    doc["dockPaths"] = std::move(paths);
    doc["markers"] = Table(s.MRKR, MarkerJson);
    doc["glowMeshes"] = Table(s.GLOW, GlowJson);
    doc["collisionMeshes"] = Table(s.COLD, ColdJson);
    doc["battleScarMeshes"] = Table(s.BSRM, BsrmJson);

    doc["backgroundMeshes"] = Table(m.backgroundMeshes, [](const BMSHRecord& b, size_t i) {
        ojson o = LevelJson(b);
        o["index"] = i;
        return o;
    });
    doc["backgroundLights"] = Table(m.lights, [](const LiteRecord& r, size_t i) {
        ojson o;
        o["index"] = i;
        o["lights"] = Table(r.lights, [](const LiteLight& l, size_t) {
            ojson x;
            x["name"] = Text(l.sName);
            x["kind"] = l.nType;
            x["position"] = FloatList(l.Position);
            x["colour"] = FloatList(l.Colour);
            x["secondColour"] = FloatList(l.SecondColour);
            x["values"] = ojson::array({l.nUnknown1, l.nUnknown2});
            return x;
        });
        return o;
    });
    doc["starFields"] = Table(m.starFields, [](const StrfRecord& r, size_t i) {
        return ojson{{"index", i}, {"version", r.nVersion}, {"stars", Stars(r.stars)}};
    });
    doc["starGroups"] = Table(m.starGroups, [](const BgsgRecord& r, size_t i) {
        return ojson{{"index", i}, {"texture", Text(r.sTexture)}, {"stars", Stars(r.stars)}};
    });
    doc["unread"] = Table(m.unread, [](const RawChunk& c, size_t) { return Raw(c); });
    ojson chunks = ojson::array();
    for (const ChunkEntry& e : m.chunks) {
        ojson c;
        c["id"] = e.chunk.sId;
        c["type"] = e.chunk.sType;
        c["offset"] = e.chunk.start;
        c["end"] = e.chunk.end;
        c["parent"] = e.parent;
        c["reader"] = std::string(e.reader);
        c["failed"] = e.failed;
        chunks.push_back(std::move(c));
    }
    doc["chunks"] = std::move(chunks);
    doc["trailing"] = Bulk(m.trailing);
    return doc;
}

// ---- A document's values made edits -------------------------------------------------

namespace {

std::string Key(const std::string& path, std::string_view key) {
    std::string escaped;
    for (const char c : key) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return path + "/" + escaped;
}

std::string At(const std::string& path, size_t i) { return path + "/" + std::to_string(i); }

[[noreturn]] void Fail(const std::string& path, const std::string& why) { throw JsonEditError(path, why); }

std::string TypeName(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "true or false";
        case json::value_t::string: return "a text";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "a number with a fraction";
        default: return "a number";
    }
}

[[noreturn]] void WrongType(const std::string& path, const json& v, const char* wanted) {
    Fail(path, std::string("takes ") + wanted + ", not " + TypeName(v) + ".");
}

// A float: a number in the float's range, or its bits as "0x" and 8 hex digits.
float ToFloat(const json& v, const std::string& path) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        uint32_t bits = 0;
        if (s.size() != 10 || s.compare(0, 2, "0x") != 0 || std::sscanf(s.c_str() + 2, "%8x", &bits) != 1 ||
            s.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
            Fail(path, "takes a number, or a float's bits as \"0x\" and 8 hex digits, not \"" + s + "\".");
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (!v.is_number()) WrongType(path, v, "a number");
    const double d = v.get<double>();
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        Fail(path, "the number " + v.dump() + " is too large for a 32-bit float.");
    return static_cast<float>(d);
}

double ToDouble(const json& v, const std::string& path) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        unsigned long long bits = 0;
        if (s.size() != 18 || s.compare(0, 2, "0x") != 0 || std::sscanf(s.c_str() + 2, "%16llx", &bits) != 1 ||
            s.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
            Fail(path, "takes a number, or a double's bits as \"0x\" and 16 hex digits, not \"" + s + "\".");
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    if (!v.is_number()) WrongType(path, v, "a number");
    return v.get<double>();
}

template <typename Int>
Int ToInt(const json& v, const std::string& path) {
    if (!v.is_number_integer()) WrongType(path, v, "a whole number");
    const auto least = static_cast<int64_t>(std::numeric_limits<Int>::min());
    const auto most = static_cast<int64_t>(std::numeric_limits<Int>::max());
    if (v.is_number_unsigned() ? v.get<uint64_t>() > static_cast<uint64_t>(most)
                               : v.get<int64_t>() < least || v.get<int64_t>() > most)
        Fail(path, "the number " + v.dump() + " lies outside " + std::to_string(least) + " to " + std::to_string(most) +
                       ", the range of its field.");
    return static_cast<Int>(v.get<int64_t>());
}

// A text as the file holds it (Windows-1252). The model's own text, given
// back as the document wrote it, stays its bytes.
std::string ToText(const json& v, const std::string& path, const std::string& current) {
    if (!v.is_string()) WrongType(path, v, "a text");
    const std::string s = v.get<std::string>();
    if (s == Cp1252ToUtf8(current)) return current;
    const std::optional<std::string> bytes = Utf8ToCp1252(s);
    if (!bytes) Fail(path, "the text holds a character that Windows-1252, the code page of the file's names, has no byte for.");
    return *bytes;
}

const json& ListOf(const json& v, const std::string& path, size_t size) {
    if (!v.is_array()) WrongType(path, v, "a list");
    if (v.size() != size)
        Fail(path, "takes a list of " + std::to_string(size) + " values, not " + std::to_string(v.size()) + ".");
    return v;
}

Coord ToCoord(const json& v, const std::string& path) {
    ListOf(v, path, 3);
    return {ToFloat(v[0], At(path, 0)), ToFloat(v[1], At(path, 1)), ToFloat(v[2], At(path, 2))};
}

std::vector<Coord> ToPoints(const json& v, const std::string& path) {
    if (!v.is_array()) WrongType(path, v, "a list of points");
    std::vector<Coord> points;
    for (size_t i = 0; i < v.size(); ++i) points.push_back(ToCoord(v[i], At(path, i)));
    return points;
}

// A value no edit changes: the document must hold the model's.
void Same(const json& given, const ojson& actual, const std::string& path) {
    if (given.is_object() && actual.is_object()) {
        for (const auto& [key, value] : given.items()) {
            if (!actual.contains(key)) Fail(Key(path, key), "no such field here.");
            Same(value, actual.at(key), Key(path, key));
        }
        return;
    }
    if (given.is_array() && actual.is_array() && given.size() == actual.size()) {
        for (size_t i = 0; i < given.size(); ++i) Same(given[i], actual[i], At(path, i));
        return;
    }
    // A list of records given in part: each record is the model's of its
    // "index", or else of its place.
    if (given.is_array() && actual.is_array() && given.size() < actual.size() && !actual.empty() &&
        actual[0].is_object()) {
        for (size_t i = 0; i < given.size(); ++i) {
            size_t k = i;
            if (given[i].is_object() && given[i].contains("index") && given[i]["index"].is_number_integer()) {
                k = actual.size();
                for (size_t j = 0; j < actual.size(); ++j)
                    if (actual[j].contains("index") && actual[j]["index"].dump() == given[i]["index"].dump()) k = j;
                if (k == actual.size()) Fail(Key(At(path, i), "index"), "the model has no record " + given[i]["index"].dump() + " here.");
            }
            Same(given[i], actual[k], At(path, i));
        }
        return;
    }
    if (given.is_number() && actual.is_number() && given.get<double>() == actual.get<double>()) return;
    if (given.dump() == actual.dump()) return;
    // Long values are cut short in the sentence.
    auto shown = [](std::string text) { return text.size() > 60 ? text.substr(0, 57) + "..." : text; };
    Fail(path, "holds " + shown(given.dump()) + " where the model holds " + shown(actual.dump()) +
                   "; this value is worked out from the file and cannot be changed.");
}

// The edits of a document, made one by one on a copy of the model.
class Edits {
public:
    explicit Edits(const HodModel& model) : work(model) {}

    // An edit an operation made for the field at `path`: applied to the copy.
    template <typename Make>
    void Take(const std::string& path, Make&& make) {
        ModelEdit edit;
        try {
            edit = make();
        } catch (const JsonEditError&) {
            throw;
        } catch (const EditError& e) {
            Fail(path, e.what());
        }
        if (edit.Empty()) return;
        ApplyEdit(work, edit);
        edits.push_back(std::move(edit));
    }

    HodModel work;
    std::vector<ModelEdit> edits;
};

// Where a record of a document stands in its table: its "index" (and
// "chunk"), or else its "name" (which only one record may have).
struct Place {
    size_t chunk = 0;
    size_t index = 0;
};

template <typename NameOf>
Place Locate(const json& item, const std::string& path, const char* what, const std::vector<size_t>& sizes,
             NameOf&& nameOf, bool chunked) {
    Place place;
    if (chunked && item.contains("chunk")) {
        const auto chunk = ToInt<int64_t>(item["chunk"], Key(path, "chunk"));
        if (chunk < 0 || static_cast<size_t>(chunk) >= sizes.size())
            Fail(Key(path, "chunk"), "the model has no chunk " + std::to_string(chunk) + " of " + what + "s.");
        place.chunk = static_cast<size_t>(chunk);
    }
    if (item.contains("index")) {
        const auto index = ToInt<int64_t>(item["index"], Key(path, "index"));
        if (chunked && !item.contains("chunk") && sizes.size() != 1)
            Fail(path, std::string("a ") + what + " given by its index needs its \"chunk\" too.");
        if (index < 0 || sizes.empty() || static_cast<size_t>(index) >= sizes[place.chunk])
            Fail(Key(path, "index"), std::string("the model has no ") + what + " " + std::to_string(index) + ".");
        place.index = static_cast<size_t>(index);
        return place;
    }
    if (!item.contains("name")) Fail(path, std::string("a ") + what + " is found by its \"index\" or its \"name\"; this one has neither.");
    if (!item["name"].is_string()) WrongType(Key(path, "name"), item["name"], "a text");
    const std::string name = item["name"].get<std::string>();
    int found = 0;
    for (size_t c = 0; c < sizes.size(); ++c)
        for (size_t i = 0; i < sizes[c]; ++i)
            if (Cp1252ToUtf8(nameOf(c, i)) == name) {
                if (found++ == 0) place = {c, i};
            }
    if (found == 0) Fail(Key(path, "name"), std::string("the model has no ") + what + " named \"" + name + "\".");
    if (found > 1)
        Fail(Key(path, "name"), "the model has " + std::to_string(found) + " " + what + "s named \"" + name +
                                    "\"; give the one meant by its \"index\".");
    return place;
}

// One section of records the edits change field by field. `record` gives a
// record's document as the model now holds it; `field` takes one field and
// returns false when no edit changes that field.
// How records of a section are added ("add": true) and taken out ("remove":
// true), where the format allows it.
struct Growth {
    // Adds a record for the document's `item` and returns its place.
    std::function<Place(const json& item, const std::string& path)> add;
    std::function<void(Place, const std::string& path)> remove;
};

// Whether the item asks for `key` ("add", "remove"): true, false or absent.
bool Asks(const json& item, const char* key, const std::string& path) {
    if (!item.contains(key)) return false;
    if (!item[key].is_boolean()) WrongType(Key(path, key), item[key], "true or false");
    return item[key].get<bool>();
}

// One section of records the edits change field by field. `record` gives a
// record's document as the model now holds it; `field` takes one field and
// returns false when no edit changes that field. The items are taken in
// order, each against the model as the ones before it left it.
template <typename Sizes, typename NameOf, typename RecordJsonOf, typename Field>
void Section(const json& doc, const char* key, const char* what, Sizes&& sizes, NameOf&& nameOf,
             RecordJsonOf&& recordJson, Field&& field, bool chunked = false, const Growth* growth = nullptr) {
    if (!doc.contains(key)) return;
    const std::string path = Key("", key);
    const json& list = doc[key];
    if (!list.is_array()) WrongType(path, list, "a list");
    for (size_t n = 0; n < list.size(); ++n) {
        const json& item = list[n];
        const std::string at = At(path, n);
        if (!item.is_object()) WrongType(at, item, "an object");
        const bool add = Asks(item, "add", at), remove = Asks(item, "remove", at);
        if ((add || remove) && !growth)
            Fail(Key(at, add ? "add" : "remove"), std::string("a ") + what + " cannot be " + (add ? "added" : "taken out") + ".");
        if (add && remove) Fail(at, "a record cannot be both added and taken out.");
        if (remove) {
            const Place place = Locate(item, at, what, sizes(), nameOf, chunked);
            for (const auto& [name, value] : item.items())
                if (name != "index" && name != "chunk" && name != "name" && name != "remove")
                    Fail(Key(at, name), std::string("a ") + what + " taken out takes no other values.");
            growth->remove(place, at);
            continue;
        }
        if (add && item.contains("index"))
            Fail(Key(at, "index"), std::string("a ") + what + " added goes after the others; it takes no index.");
        const Place place = add ? growth->add(item, at) : Locate(item, at, what, sizes(), nameOf, chunked);
        const ojson actual = recordJson(place);
        for (const auto& [name, value] : item.items()) {
            const std::string fieldPath = Key(at, name);
            if (name == "add" || name == "remove") continue;
            if (!actual.contains(name) && !(name == "image" && std::string_view(key) == "textures"))
                Fail(fieldPath, std::string("a ") + what + " has no field \"" + name + "\".");
            if (name == "index" || name == "chunk") continue;
            if (!field(place, name, value, fieldPath)) Same(value, actual.at(name), fieldPath);
        }
    }
}

// The chunk an added record goes into: its "chunk", or the first.
size_t ChunkFor(const json& item, const std::string& path, size_t chunks, const char* what) {
    const size_t chunk = item.contains("chunk") ? static_cast<size_t>(ToInt<uint32_t>(item["chunk"], Key(path, "chunk"))) : 0;
    if (chunk >= chunks)
        Fail(item.contains("chunk") ? Key(path, "chunk") : path,
             std::string("the model has no ") + what + " chunk " + std::to_string(chunk) + " for it to go into.");
    return chunk;
}

// The name an added record is given: the item's, else `current`.
std::string NameFor(const json& item, const std::string& path, const std::string& current) {
    return item.contains("name") ? ToText(item["name"], Key(path, "name"), current) : current;
}

std::vector<size_t> One(size_t n) { return {n}; }

void Joints(Edits& e, const json& doc) {
    auto& joints = e.work.structure.DTRM.HIER;
    Section(
        doc, "joints", "joint", [&] { return One(joints.size()); },
        [&](size_t, size_t i) { return joints[i].sName; }, [&](Place p) { return JointJson(joints[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            HierJoint j = joints[p.index];
            if (name == "name")
                j.sName = ToText(v, path, j.sName);
            else if (name == "parent")
                j.sParent = ToText(v, path, j.sParent);
            else if (name == "offset")
                j.Offset = ToCoord(v, path);
            else if (name == "rotation")
                j.Rotation = ToCoord(v, path);
            else if (name == "scale")
                j.Scale = ToCoord(v, path);
            else if (name == "orientation")
                j.Shear = ToCoord(v, path);
            else if (name == "byteData") {
                ListOf(v, path, 3);
                for (size_t k = 0; k < 3; ++k) j.ByteData[k] = ToInt<uint8_t>(v[k], At(path, k));
            } else
                return false;
            e.Take(path, [&] { return SetJoint(e.work, p.index, j); });
            return true;
        });
}

template <typename Entry>
bool DetailNameField(Entry& entry, const std::string& name, const json& v, const std::string& path) {
    if (name == "name")
        entry.sName = ToText(v, path, entry.sName);
    else if (name == "parent")
        entry.sParent = ToText(v, path, entry.sParent);
    else
        return false;
    return true;
}

void Details(Edits& e, const json& doc) {
    auto& d = e.work.structure.DTRM;
    Section(
        doc, "engineShapes", "engine shape", [&] { return One(d.ETSH.size()); },
        [&](size_t, size_t i) { return d.ETSH[i].sName; }, [&](Place p) { return ShapeJson(d.ETSH[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            DetailEntry x = d.ETSH[p.index];
            if (name == "groups") {
                ListOf(v, path, x.groups.size());
                for (size_t g = 0; g < x.groups.size(); ++g) x.groups[g] = ToPoints(v[g], At(path, g));
            } else if (!DetailNameField(x, name, v, path)) {
                return false;
            }
            e.Take(path, [&] { return SetEngineShape(e.work, p.index, x); });
            return true;
        });
    Section(
        doc, "engineBurns", "engine burn", [&] { return One(d.BURN.size()); },
        [&](size_t, size_t i) { return d.BURN[i].sName; }, [&](Place p) { return BurnJson(d.BURN[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            BurnEntry x = d.BURN[p.index];
            if (name == "value")
                x.nUnknown1 = ToFloat(v, path);
            else if (name == "points")
                x.Coords = ToPoints(v, path);
            else if (!DetailNameField(x, name, v, path))
                return false;
            e.Take(path, [&] { return SetEngineBurn(e.work, p.index, x); });
            return true;
        });
    Section(
        doc, "boundingPoints", "bounding points record", [&] { return One(d.BNDV.size()); },
        [&](size_t, size_t i) { return d.BNDV[i].sName; }, [&](Place p) { return BndvJson(d.BNDV[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            BndvEntry x = d.BNDV[p.index];
            if (name == "value")
                x.nUnknown1 = ToInt<int32_t>(v, path);
            else if (name == "points")
                x.Coords = ToPoints(v, path);
            else if (!DetailNameField(x, name, v, path))
                return false;
            e.Take(path, [&] { return SetBoundingPoints(e.work, p.index, x); });
            return true;
        });
}

void NavLights(Edits& e, const json& doc) {
    auto& navl = e.work.structure.NAVL;
    Growth growth;
    growth.add = [&](const json& item, const std::string& path) {
        const size_t chunk = ChunkFor(item, path, navl.size(), "NAVL");
        // A copy of the chunk's last light, or a white one.
        NavLight light;
        light.sType = "default";
        light.Colour = light.ColourInFile = {1, 1, 1, 1};
        if (!navl[chunk].lights.empty()) light = navl[chunk].lights.back();
        light.sName = NameFor(item, path, light.sName);
        e.Take(path, [&] { return AddNavLight(e.work, chunk, light); });
        return Place{chunk, navl[chunk].lights.size() - 1};
    };
    growth.remove = [&](Place p, const std::string& path) {
        e.Take(path, [&] { return RemoveNavLight(e.work, p.chunk, p.index); });
    };
    Section(
        doc, "navLights", "navigation light",
        [&] {
            std::vector<size_t> sizes;
            for (const NavlRecord& r : navl) sizes.push_back(r.lights.size());
            return sizes;
        },
        [&](size_t c, size_t i) { return navl[c].lights[i].sName; },
        [&](Place p) { return NavLightJson(navl[p.chunk].lights[p.index], p.chunk, p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            NavLight l = navl[p.chunk].lights[p.index];
            if (name == "name")
                l.sName = ToText(v, path, l.sName);
            else if (name == "value")
                l.nUnknown2 = ToInt<int32_t>(v, path);
            else if (name == "size")
                l.Coords.x = ToFloat(v, path);
            else if (name == "phase")
                l.Coords.y = ToFloat(v, path);
            else if (name == "frequency")
                l.Coords.z = ToFloat(v, path);
            else if (name == "type")
                l.sType = ToText(v, path, l.sType);
            else if (name == "colour") {
                ListOf(v, path, 4);
                for (size_t k = 0; k < 4; ++k) l.Colour[k] = ToFloat(v[k], At(path, k));
            } else if (name == "distance")
                l.fUnknown3 = ToFloat(v, path);
            else if (name == "flags")
                l.nUnknown4 = ToInt<int16_t>(v, path);
            else
                return false;
            e.Take(path, [&] { return SetNavLight(e.work, p.chunk, p.index, l); });
            return true;
        },
        true, &growth);
}

// A dock path's point from the document's object: the fields it holds over `point`.
void DockPoint(PathPoint& point, size_t valueCount, const json& v, const std::string& path) {
    if (!v.is_object()) WrongType(path, v, "an object");
    for (const auto& [name, value] : v.items()) {
        const std::string at = Key(path, name);
        if (name == "position")
            point.Position = ToCoord(value, at);
        else if (name == "angle")
            point.Angle = ToCoord(value, at);
        else if (name == "first")
            point.values[0] = ToInt<int32_t>(value, at);
        else if (name == "tolerance")
            point.values[1] = FloatBits(ToFloat(value, at));
        else if (name == "third")
            point.values[2] = ToInt<int32_t>(value, at);
        else if (name == "speed")
            point.values[3] = FloatBits(ToFloat(value, at));
        else if (name == "flags") {
            ListOf(value, at, valueCount - 4);
            for (size_t k = 4; k < valueCount; ++k) point.values[k] = ToInt<int32_t>(value[k - 4], At(at, k - 4));
        } else
            Fail(at, "a dock path's point has no field \"" + name + "\".");
    }
}

void DockPaths(Edits& e, const json& doc) {
    auto& dock = e.work.structure.DOCK;
    Growth growth;
    growth.add = [&](const json& item, const std::string& path) {
        const size_t chunk = ChunkFor(item, path, dock.size(), "DOCK");
        // A copy of the chunk's last path, or one without points.
        DockPath added;
        added.nUnknown2 = 9;
        if (!dock[chunk].paths.empty()) added = dock[chunk].paths.back();
        added.sName = NameFor(item, path, added.sName);
        e.Take(path, [&] { return AddDockPath(e.work, chunk, added); });
        return Place{chunk, dock[chunk].paths.size() - 1};
    };
    growth.remove = [&](Place p, const std::string& path) {
        e.Take(path, [&] { return RemoveDockPath(e.work, p.chunk, p.index); });
    };
    Section(
        doc, "dockPaths", "dock path",
        [&] {
            std::vector<size_t> sizes;
            for (const DockRecord& r : dock) sizes.push_back(r.paths.size());
            return sizes;
        },
        [&](size_t c, size_t i) { return dock[c].paths[i].sName; },
        [&](Place p) { return DockPathJson(dock[p.chunk].paths[p.index], p.chunk, p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            DockPath d = dock[p.chunk].paths[p.index];
            if (name == "name")
                d.sName = ToText(v, path, d.sName);
            else if (name == "attachedTo")
                d.sAttach = ToText(v, path, d.sAttach);
            else if (name == "canDock")
                d.sCanDockList = ToText(v, path, d.sCanDockList);
            else if (name == "shareList")
                d.sShareList = ToText(v, path, d.sShareList);
            else if (name == "values") {
                ListOf(v, path, 6);
                int32_t* fields[] = {&d.nUnknown1, &d.nUnknown2, &d.nUnknown3, &d.nUnknown4, &d.nUnknown5, &d.nUnknown6};
                for (size_t k = 0; k < 6; ++k) *fields[k] = ToInt<int32_t>(v[k], At(path, k));
            } else if (name == "points") {
                // The points listed are the path's points: as many as the list holds, each
                // taking the fields it gives over the point of its place (or the last one).
                if (!v.is_array()) WrongType(path, v, "a list");
                const DockPath old = d;
                d.points.resize(v.size());
                for (size_t k = 0; k < v.size(); ++k) {
                    if (k >= old.points.size()) d.points[k] = old.points.empty() ? PathPoint{} : old.points.back();
                    DockPoint(d.points[k], PointValues(d), v[k], At(path, k));
                }
            } else
                return false;
            e.Take(path, [&] { return SetDockPath(e.work, p.chunk, p.index, d); });
            return true;
        },
        true, &growth);
}

void Markers(Edits& e, const json& doc) {
    auto& markers = e.work.structure.MRKR;
    Growth growth;
    growth.add = [&](const json& item, const std::string& path) {
        // A copy of the last marker (its key frames with it), or one under the root.
        MarkerRecord added;
        if (!e.work.structure.DTRM.HIER.empty()) added.sParent = e.work.structure.DTRM.HIER.front().sName;
        if (!markers.empty()) added = markers.back();
        added.sName = NameFor(item, path, added.sName);
        e.Take(path, [&] { return AddMarker(e.work, added); });
        return Place{0, markers.size() - 1};
    };
    growth.remove = [&](Place p, const std::string& path) { e.Take(path, [&] { return RemoveMarker(e.work, p.index); }); };
    Section(
        doc, "markers", "marker", [&] { return One(markers.size()); },
        [&](size_t, size_t i) { return markers[i].sName; }, [&](Place p) { return MarkerJson(markers[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            MarkerRecord r = markers[p.index];
            std::array<double, 7> values = MarkerValues(r);
            if (name == "name")
                r.sName = ToText(v, path, r.sName);
            else if (name == "parent")
                r.sParent = ToText(v, path, r.sParent);
            else if (name == "headValue")
                r.nUnknown1 = ToInt<int32_t>(v, path);
            else if (name == "value")
                values[0] = ToDouble(v, path);
            else if (name == "position" || name == "rotation") {
                ListOf(v, path, 3);
                const size_t first = name == "position" ? 1 : 4;
                for (size_t k = 0; k < 3; ++k) values[first + k] = ToDouble(v[k], At(path, k));
            } else
                return false;
            r.Block = MarkerBlock(values);
            e.Take(path, [&] { return SetMarker(e.work, p.index, r); });
            return true;
        },
        false, &growth);
}

void Materials(Edits& e, const json& doc) {
    auto& table = e.work.materials.materials;
    std::vector<size_t> numbers;  // the materials' places in the table: NRML STAT ones only
    for (size_t k = 0; k < table.size(); ++k)
        if (!table[k].sSTAT.empty()) numbers.push_back(k);
    Section(
        doc, "materials", "material", [&] { return One(table.size()); },
        [&](size_t, size_t i) { return table[i].sSTAT.empty() ? std::string() : table[i].sName; },
        [&](Place p) { return table[p.index].sSTAT.empty() ? ojson::object() : MaterialJson(table[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            STATRecord s = table[p.index];
            if (name == "name")
                s.sName = ToText(v, path, s.sName);
            else if (name == "shader")
                s.sType = ToText(v, path, s.sType);
            else if (name == "value")
                s.nUnknown1 = ToInt<int32_t>(v, path);
            else if (name == "layers") {
                ListOf(v, path, s.layers.size());
                const ojson actual = MaterialJson(s, p.index)["layers"];
                for (size_t k = 0; k < s.layers.size(); ++k) {
                    const std::string at = At(path, k);
                    if (!v[k].is_object()) WrongType(at, v[k], "an object");
                    STATLayer& l = s.layers[k];
                    for (const auto& [field, value] : v[k].items()) {
                        const std::string fieldPath = Key(at, field);
                        if (!actual[k].contains(field)) Fail(fieldPath, "this layer has no field \"" + field + "\".");
                        if (field == "value")
                            l.nUnknown1 = ToInt<int32_t>(value, fieldPath);
                        else if (field == "texture")
                            l.nTextureIndex = ToInt<int32_t>(value, fieldPath);
                        else if (field == "name")
                            l.sName = ToText(value, fieldPath, l.sName);
                        else if (field == "values") {
                            ListOf(value, fieldPath, l.values.size());
                            for (size_t i = 0; i < l.values.size(); ++i) l.values[i] = ToFloat(value[i], At(fieldPath, i));
                        } else
                            Same(value, actual[k][field], fieldPath);
                    }
                }
            } else
                return false;
            e.Take(path, [&] { return SetMaterial(e.work, p.index, s); });
            return true;
        });
}

void Meshes(Edits& e, const json& doc, const std::filesystem::path& folder) {
    auto& textures = e.work.textures.LMIP;
    Section(
        doc, "textures", "texture", [&] { return One(textures.size()); },
        [&](size_t, size_t i) { return textures[i].sName; },
        [&](Place p) { return TextureJson(textures[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            if (name == "name") {
                const std::string text = ToText(v, path, textures[p.index].sName);
                e.Take(path, [&] { return SetTextureName(e.work, p.index, text); });
            } else if (name == "format") {
                // Another format: the texture's own pixels encoded in it.
                const std::string format = ToText(v, path, textures[p.index].sType);
                if (format == textures[p.index].sType) return true;
                std::string why;
                const std::optional<TextureImage> pixels = DecodeTextureLevel(textures[p.index], 0, &why);
                if (!pixels) Fail(path, "the texture's pixels cannot be read to be encoded anew: " + why + ".");
                e.Take(path, [&] { return ReplaceTexture(e.work, p.index, *pixels, format); });
            } else if (name == "image") {
                if (!v.is_string()) WrongType(path, v, "the name of an image file");
                const std::string text = v.get<std::string>();
                const std::u8string utf8(text.begin(), text.end());
                const std::filesystem::path file = folder / std::filesystem::path(utf8);
                e.Take(path, [&] { return ReplaceTexture(e.work, p.index, ReadImageFile(file), textures[p.index].sType); });
            } else {
                return false;
            }
            return true;
        });
    auto& meshes = e.work.meshes.MULT;
    Section(
        doc, "meshes", "mesh", [&] { return One(meshes.size()); },
        [&](size_t, size_t i) { return meshes[i].sMULTName; }, [&](Place p) { return MeshJson(meshes[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            MULTRecord m = meshes[p.index];
            if (name == "name")
                m.sMULTName = ToText(v, path, m.sMULTName);
            else if (name == "joint")
                m.sName = ToText(v, path, m.sName);
            else
                return false;
            e.Take(path, [&] { return SetMesh(e.work, p.index, m); });
            return true;
        });
}

// A bounding box's or sphere's fields over `box` and `sphere`.
bool BoundsField(BoundingBox& box, BoundingSphere& sphere, const std::string& name, const json& v,
                 const std::string& path) {
    if (name == "box") {
        if (!v.is_object()) WrongType(path, v, "an object");
        for (const auto& [field, value] : v.items()) {
            if (field == "min")
                box.Min = ToCoord(value, Key(path, field));
            else if (field == "max")
                box.Max = ToCoord(value, Key(path, field));
            else
                Fail(Key(path, field), "a bounding box has no field \"" + field + "\".");
        }
        return true;
    }
    if (name == "sphere") {
        if (!v.is_object()) WrongType(path, v, "an object");
        for (const auto& [field, value] : v.items()) {
            if (field == "centre") {
                const Coord c = ToCoord(value, Key(path, field));
                sphere.sphere[0] = c.x, sphere.sphere[1] = c.y, sphere.sphere[2] = c.z;
            } else if (field == "radius") {
                sphere.sphere[3] = ToFloat(value, Key(path, field));
            } else {
                Fail(Key(path, field), "a bounding sphere has no field \"" + field + "\".");
            }
        }
        return true;
    }
    return false;
}

void Parts(Edits& e, const json& doc) {
    auto& s = e.work.structure;
    Section(
        doc, "glowMeshes", "glow mesh", [&] { return One(s.GLOW.size()); },
        [&](size_t, size_t i) { return s.GLOW[i].sName; }, [&](Place p) { return GlowJson(s.GLOW[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            GlowRecord g = s.GLOW[p.index];
            if (name == "values") {
                ListOf(v, path, 3);
                g.nUnknown1 = ToInt<int32_t>(v[0], At(path, 0));
                g.nLevel = ToInt<int32_t>(v[1], At(path, 1));
                g.nUnknown3 = ToInt<int32_t>(v[2], At(path, 2));
            } else if (!DetailNameField(g, name, v, path)) {
                return false;
            }
            e.Take(path, [&] { return SetGlow(e.work, p.index, g); });
            return true;
        });
    Section(
        doc, "collisionMeshes", "collision mesh", [&] { return One(s.COLD.size()); },
        [&](size_t, size_t i) { return s.COLD[i].sName; }, [&](Place p) { return ColdJson(s.COLD[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            ColdRecord c = s.COLD[p.index];
            if (name == "name")
                c.sName = ToText(v, path, c.sName);
            else if (!BoundsField(c.BBOX, c.BSPH, name, v, path))
                return false;
            e.Take(path, [&] { return SetCollision(e.work, p.index, c); });
            return true;
        });
    Section(
        doc, "battleScarMeshes", "battle-scar mesh", [&] { return One(s.BSRM.size()); },
        [&](size_t, size_t i) { return s.BSRM[i].sName; }, [&](Place p) { return BsrmJson(s.BSRM[p.index], p.index); },
        [&](Place p, const std::string& name, const json& v, const std::string& path) {
            BsrmRecord b = s.BSRM[p.index];
            if (name == "values") {
                ListOf(v, path, 2);
                b.nUnknown1 = ToInt<int32_t>(v[0], At(path, 0));
                b.nUnknown2 = ToInt<int32_t>(v[1], At(path, 1));
            } else if (!DetailNameField(b, name, v, path) && !BoundsField(b.BBOX, b.BSPH, name, v, path)) {
                return false;
            }
            e.Take(path, [&] { return SetBattleScar(e.work, p.index, b); });
            return true;
        });
}

// The sections whose records no edit changes, and the top's values.
const char* const kEdited[] = {"joints",          "engineShapes",    "engineBurns",     "boundingPoints",
                               "navLights",       "dockPaths",       "markers",         "materials",
                               "textures",        "meshes",          "glowMeshes",      "collisionMeshes",
                               "battleScarMeshes", "owner"};

}  // namespace

ModelEdit EditFromJson(const HodModel& model, const json& document, const std::filesystem::path& folder) {
    if (!document.is_object()) WrongType("", document, "an object");
    const ojson actual = ModelToJson(model);
    for (const auto& [key, value] : document.items()) {
        if (key == "file") {
            if (!value.is_string()) WrongType("/file", value, "a text");
            continue;
        }
        if (!actual.contains(key)) Fail(Key("", key), "the document has no section \"" + key + "\".");
        bool edited = false;
        for (const char* e : kEdited) edited = edited || key == e;
        if (!edited) Same(value, actual.at(key), Key("", key));
    }
    Edits edits(model);
    if (document.contains("owner")) {
        const json& owner = document["owner"];
        if (owner.is_null()) {
            if (model.structure.hasINFO) Fail("/owner", "the owner cannot be taken away; give a name.");
        } else {
            const std::string name = ToText(owner, "/owner", model.structure.INFO.sName);
            edits.Take("/owner", [&] { return SetOwnerName(edits.work, name); });
        }
    }
    Materials(edits, document);
    Meshes(edits, document, folder);
    Joints(edits, document);
    Details(edits, document);
    NavLights(edits, document);
    DockPaths(edits, document);
    Markers(edits, document);
    Parts(edits, document);
    std::string name = edits.edits.size() == 1 ? edits.edits.front().name
                                               : std::to_string(edits.edits.size()) + " edits from JSON";
    return CombineEdits(std::move(name), std::move(edits.edits));
}

}  // namespace tessary
