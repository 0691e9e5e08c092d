/*
 * Loads HOD bytes from memory, flattens the resulting model into text lines and owns the bytes
 * that a model built in code points at, so that a test can write a model, load it again and
 * compare the two. Data goes from builder or writer bytes through LoadBytes to a model, then
 * through ModelText to lines, and FieldDifference reports where two such lists part. ModelText
 * copies what it shows into strings and so needs the model only while it is constructed. ByteStore
 * is different: the spans it hands out point into it, so it has to outlive each model that uses
 * them.
 */
#pragma once

// Helpers of the writer tests: loads from memory, the model's fields as text
// lines for a field-by-field comparison, and a model built in code.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "load/LoadHOD.h"
#include "tests/HodBuilder.h"
#include "tests/TestSupport.h"
#include "writer/HodWriter.h"
#include "writer/SaveHOD.h"

namespace tessary::test {

// A whole load of `bytes` from memory, without exports; `name` names the file.
inline LoadOutcome LoadBytes(Bytes bytes, const std::string& name = "model.hod") {
    // The parameter is taken by value and then moved into the shared buffer. A caller that passes
    // its own buffer, such as a written file it compares later, keeps that buffer unchanged.
    LoadRequest request;
    request.hodPath = name;
    request.bytes = std::make_shared<const Bytes>(std::move(bytes));
    // Default options and a plain sink are enough here, because callers look at the returned
    // outcome and not at what happens during the load.
    LoadSink quiet;
    return LoadHOD(request, LoadOptions{}, quiet);
}

inline LoadOutcome LoadBytes(const HodBuilder& b) {
    // This runs before the load, so it has been done even when the load then fails or stops the
    // test.
    SaveFixtureCopy(b);
    // The builder's bytes are copied, so a test can still compare the writer's output with
    // b.Bytes() afterwards. The load goes through the overload above under its default name.
    return LoadBytes(Bytes(b.Bytes().begin(), b.Bytes().end()));
}

// Gives the writer's output the same type as the builder's bytes, which lets EXPECT_EQ compare the
// two directly.
inline std::vector<uint8_t> AsVector(const Bytes& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// The offset of the first byte where `a` and `b` differ (the shorter one's size when one begins the other).
inline size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // For {1,2,3} and {1,2,4} the result is 2, and for {1,2} and {1,2,3} it is 2 as well. A result
    // equal to one size therefore proves equality only together with a check that both sizes
    // agree.
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return k;
}

// Every field the model holds of the file, as "path=value" lines in file
// order within each kind: what a model read back from the writer's bytes
// must show again. Left out: where chunks start, the texts' bytes as read,
// the lengths of chunks (worked out by the writer), what the walk derives
// (texture groups and display names, the texture-name list, the material
// counter, the adjusted texture numbers' originals, clamped colours' bytes)
// and the chunk list. Floats are shown by their bits; byte views by their
// size and a hash.
class ModelText {
public:
    // The whole list is made here and the model is not kept, so later changes to the model do not
    // show in the lines.
    explicit ModelText(const HodModel& m) { Describe(m); }
    // The reference is good as long as this object lives. Calling Lines() on a temporary works
    // inside a single EXPECT_EQ expression, because the temporary lasts to the end of that
    // expression.
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // Every line ends up here, whichever helper formats its value. The order of the calls is the
    // order of the lines, and FieldDifference compares by position.
    void Add(const std::string& path, const std::string& value) { lines_.push_back(path + "=" + value); }
    // Takes the integer fields of all widths and the bool ones, which show as 1 or 0. A float
    // passed here would convert silently and lose its fraction, 0.75 becoming 0, which is why
    // floats go through AddF.
    void Add(const std::string& path, int64_t v) { Add(path, std::to_string(v)); }
    // Comparing bits is stricter than comparing values: 0 and -0 differ, while a NaN equals itself
    // when its payload is the same. 1.0f shows as 3f800000. The copy through memcpy reads the bits
    // without breaking the aliasing rules.
    void AddF(const std::string& path, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", bits);
        Add(path, buf);
    }
    // Hashes with 64-bit FNV-1a: each byte is xored in first and then multiplied, and the product
    // wraps modulo 2^64 as unsigned arithmetic does. The order of bytes therefore counts. An empty
    // view gives "0 bytes cbf29ce484222325", so an absent block still has a line of its own.
    void AddBytes(const std::string& path, std::span<const uint8_t> bytes) {
        uint64_t h = 14695981039346656037ull;
        for (const uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%zu bytes %016llx", bytes.size(), static_cast<unsigned long long>(h));
        Add(path, buf);
    }
    // One line per axis, so a difference names the axis that changed.
    void AddCoord(const std::string& path, const Coord& c) {
        AddF(path + ".x", c.x);
        AddF(path + ".y", c.y);
        AddF(path + ".z", c.z);
    }
    template <typename Array>
    void AddFloats(const std::string& path, const Array& fs) {
        // The counter runs beside a range loop, so fixed arrays and vectors of floats are handled
        // alike. An empty range adds no line.
        size_t i = 0;
        for (float f : fs) AddF(path + "[" + std::to_string(i++) + "]", f);
    }
    // At("MULT", 2) gives "MULT[2]". Calls nest to build deeper paths, such as "MULT[2].BMSH[0]".
    static std::string At(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

    // Used for marker key frames and for the model's unread chunks, whose contents are known just
    // as bytes.
    void Raw(const std::string& p, const RawChunk& c) {
        Add(p + ".sId", c.sId);
        Add(p + ".sType", c.sType);
        AddBytes(p + ".bytes", c.bytes);
    }

    // Both the stored count and the entries are shown, because they are separate in the record: a
    // count of -3 in a file stays visible although it brings no entries. The loops here follow the
    // vectors, not the counts.
    void Group(const std::string& p, const TextureGroupRecord& g) {
        Add(p + ".nTexture", g.nTexture);
        Add(p + ".nUnknown", g.nUnknown);
        Add(p + ".nNumVertices", g.nNumVertices);
        AddBytes(p + ".Vertices", g.Vertices.Bytes());
        Add(p + ".nIndexGroups", g.nIndexGroups);
        for (size_t i = 0; i < g.indexGroups.size(); ++i) {
            const IndexGroup& ig = g.indexGroups[i];
            const std::string q = At(p + ".indexGroups", i);
            Add(q + ".nType", ig.nType);
            Add(q + ".nUnknown", ig.nUnknown);
            Add(q + ".nNumIndexes", ig.nNumIndexes);
            AddBytes(q + ".indexBytes", ig.indexBytes);
        }
    }

    // Serves the levels of a MULT record and the background meshes, which share this record type.
    // A GOBG record holds its level's fields itself and is described on its own.
    void Level(const std::string& p, const BMSHRecord& b) {
        Add(p + ".sNRML", b.sNRML);
        Add(p + ".sBMSH", b.sBMSH);
        Add(p + ".nBMSHLength", b.nBMSHLength);
        Add(p + ".nLoD", b.nLoD);
        Add(p + ".nTextureGroups", b.nTextureGroups);
        for (size_t i = 0; i < b.groups.size(); ++i) Group(At(p + ".groups", i), b.groups[i]);
    }

    // The part that the ETSH, BURN and BNDV entries have in common. The flag chooses between
    // coordinates in several groups (ETSH) and one flat list (the other two).
    void Detail(const std::string& p, const DetailEntry& e, bool groups) {
        Add(p + ".sId", e.sId);
        Add(p + ".nNameLength", e.nNameLength);
        Add(p + ".sName", e.sName);
        Add(p + ".nParentLength", e.nParentLength);
        Add(p + ".sParent", e.sParent);
        if (groups) {
            for (size_t g = 0; g < e.groups.size(); ++g)
                for (size_t c = 0; c < e.groups[g].size(); ++c) AddCoord(At(At(p + ".groups", g), c), e.groups[g][c]);
            // With groups, nNumCoords and Coords repeat the last group, so showing them would add
            // nothing to the lines above.
            return;
        }
        Add(p + ".nNumCoords", e.nNumCoords);
        for (size_t c = 0; c < e.Coords.size(); ++c) AddCoord(At(p + ".Coords", c), e.Coords[c]);
    }

    // The blocks of a BSRM record have an id and a value of their own in front, those of a COLD
    // record do not. The flag keeps fields that a COLD block does not use out of the lines.
    void Triangles(const std::string& p, const TriangleBlock& t, bool typed) {
        if (typed) {
            Add(p + ".sNRML", t.sNRML);
            Add(p + ".nValue", t.nValue);
        }
        Add(p + ".sTRISVNRM", t.sTRISVNRM);
        Add(p + ".nNumVertices", t.nNumVertices);
        AddBytes(p + ".vertices", t.vertices.Bytes());
        Add(p + ".nNumIndexes", t.nNumIndexes);
        AddBytes(p + ".triangles", t.triangles.Bytes());
    }

    // Both models of a comparison pass through the same fixed sequence, so equal models give equal
    // lists. Line counts follow the vectors' sizes: one record too few moves all later lines up,
    // and the first difference then points at the place where the record is absent.
    void Describe(const HodModel& m) {
        Add("kind", HodKindText(m.kind));
        Add("version.sId", m.version.sId);
        Add("version.sType", m.version.sType);
        Add("version.nVersion", m.version.nVersion);
        Add("name.sId", m.name.sId);
        Add("name.sType", m.name.sType);
        Add("name.sName", m.name.sName);
        Add("backgroundLight.sId", m.backgroundLight.sId);
        Add("backgroundLight.sType", m.backgroundLight.sType);
        Add("backgroundLight.nValue", m.backgroundLight.nValue);

        for (size_t k = 0; k < m.materials.materials.size(); ++k) {
            const STATRecord& s = m.materials.materials[k];
            const std::string p = At("materials", k);
            Add(p + ".sNRML", s.sNRML);
            Add(p + ".sSTAT", s.sSTAT);
            Add(p + ".nUnknown1", s.nUnknown1);
            Add(p + ".nNameLength", s.nNameLength);
            Add(p + ".sName", s.sName);
            Add(p + ".nTypeLength", s.nTypeLength);
            Add(p + ".sType", s.sType);
            Add(p + ".nNumLayers", s.nNumLayers);
            // Shown before the layers, because it decides how much of the last one is described.
            Add(p + ".layersComplete", s.layersComplete);
            for (size_t i = 0; i < s.layers.size(); ++i) {
                const STATLayer& l = s.layers[i];
                const std::string q = At(p + ".layers", i);
                Add(q + ".nUnknown1", l.nUnknown1);
                // In an incomplete list the last layer was cut off after its first number, so its
                // other fields hold nothing from the file. With three layers promised and two
                // held, layers[0] is shown whole and layers[1] by nUnknown1 alone.
                if (!s.layersComplete && i + 1 == s.layers.size()) break;
                Add(q + ".nUnknown2", l.nUnknown2);
                Add(q + ".hasTexture", l.hasTexture);
                Add(q + ".nTextureIndex", l.nTextureIndex);
                AddFloats(q + ".values", l.values);
                Add(q + ".nNameLength", l.nNameLength);
                Add(q + ".sName", l.sName);
            }
        }
        // The position in this vector is a material's place among all materials, so slots that
        // belong to ordinary materials are blank. They are shown too, which makes a shift of the
        // elite entry visible.
        for (size_t k = 0; k < m.materials.elite.size(); ++k) {
            const EliteSTATRecord& e = m.materials.elite[k];
            const std::string p = At("elite", k);
            Add(p + ".sSTAT", e.sSTAT);
            Add(p + ".sName", e.sName);
            Add(p + ".sType", e.sType);
            Add(p + ".nNumElements", e.nNumElements);
            for (size_t i = 0; i < e.shortElements.size(); ++i) AddBytes(At(p + ".short", i), e.shortElements[i]);
            // The first four long elements sit in one array, the fifth and sixth in members of
            // their own. All six are shown even when empty, so an element that turns up in the
            // wrong place changes two lines.
            for (size_t i = 0; i < 4; ++i) AddBytes(At(p + ".long", i), e.longElements[i]);
            AddBytes(p + ".long5", e.longElement5);
            AddBytes(p + ".long6", e.longElement6);
        }
        for (size_t k = 0; k < m.textures.LMIP.size(); ++k) {
            const LMIPRecord& t = m.textures.LMIP[k];
            const std::string p = At("LMIP", k);
            Add(p + ".sLMIP", t.sLMIP);
            Add(p + ".nNameLength", t.nNameLength);
            Add(p + ".sName", t.sName);
            Add(p + ".sType", t.sType);
            Add(p + ".nMIPLevels", t.nMIPLevels);
            for (size_t i = 0; i < t.MIP.size(); ++i) {
                // Width and height share a line, for example "8x4", while the level's data gets
                // its own.
                Add(At(p + ".MIP", i) + ".size", std::to_string(t.MIP[i].nWidth) + "x" + std::to_string(t.MIP[i].nHeight));
                AddBytes(At(p + ".MIP", i) + ".Data", t.MIP[i].Data);
            }
            // Holds the bytes of a texture whose format the reader does not know. Such a texture
            // has no MIP entries, so this line is what shows its contents.
            AddBytes(p + ".unread", t.unread);
        }
        for (size_t k = 0; k < m.meshes.MULT.size(); ++k) {
            const MULTRecord& r = m.meshes.MULT[k];
            const std::string p = At("MULT", k);
            Add(p + ".sNRML", r.sNRML);
            Add(p + ".sMULT", r.sMULT);
            // Shown as stored. The file holds this number big-endian, so for a length of 1400 the
            // line shows what SwapLong(1400) gives.
            Add(p + ".nMULTLength", r.nMULTLength);
            Add(p + ".nMULTNameLength", r.nMULTNameLength);
            Add(p + ".sMULTName", r.sMULTName);
            Add(p + ".nNameLength", r.nNameLength);
            Add(p + ".sName", r.sName);
            Add(p + ".nNumBMSH", r.nNumBMSH);
            for (size_t i = 0; i < r.BMSH.size(); ++i) Level(At(p + ".BMSH", i), r.BMSH[i]);
        }
        for (size_t k = 0; k < m.meshes.GOBG.size(); ++k) {
            const GOBGRecord& r = m.meshes.GOBG[k];
            const std::string p = At("GOBG", k);
            Add(p + ".sNRML", r.sNRML);
            Add(p + ".sGOBG", r.sGOBG);
            Add(p + ".nGOBGLength", r.nGOBGLength);
            Add(p + ".sGOBGName", r.sGOBGName);
            Add(p + ".sName", r.sName);
            Add(p + ".sLevelId", r.sLevelId);
            Add(p + ".sLevelType", r.sLevelType);
            Add(p + ".nLevelValue", r.nLevelValue);
            Add(p + ".nLoD", r.nLoD);
            Add(p + ".nTextureGroups", r.nTextureGroups);
            for (size_t i = 0; i < r.groups.size(); ++i) Group(At(p + ".groups", i), r.groups[i]);
        }
        for (size_t k = 0; k < m.meshes.VARY.size(); ++k) {
            const VARYRecord& v = m.meshes.VARY[k];
            const std::string p = At("VARY", k);
            Add(p + ".sVARY", v.sVARY);
            Add(p + ".sName", v.sName);
            Add(p + ".sParent", v.sParent);
            // The five counts go on one line, separated by spaces, so a count that slipped into
            // its neighbour's place is seen at once.
            Add(p + ".counts", std::to_string(v.nNumVertices) + " " + std::to_string(v.nNumWedges) + " " +
                                   std::to_string(v.nNumFaces) + " " + std::to_string(v.nNumCollapses) + " " +
                                   std::to_string(v.nNumSetUVS));
            for (size_t i = 0; i < v.Vertices.size(); ++i) AddFloats(At(p + ".Vertices", i), v.Vertices[i]);
            for (size_t i = 0; i < v.Wedges.size(); ++i) {
                const VaryWedge& w = v.Wedges[i];
                Add(At(p + ".Wedges", i) + ".nVertex", w.nVertex);
                AddFloats(At(p + ".Wedges", i) + ".Normal", w.Normal);
                AddFloats(At(p + ".Wedges", i) + ".UV", w.UV);
                Add(At(p + ".Wedges", i) + ".nUnused", w.nUnused);
            }
            for (size_t i = 0; i < v.Faces.size(); ++i) {
                const VaryFace& f = v.Faces[i];
                Add(At(p + ".Faces", i), std::to_string(f.nMaterial) + " " + std::to_string(f.nWedge1) + " " +
                                             std::to_string(f.nWedge2) + " " + std::to_string(f.nWedge3));
                AddBytes(At(p + ".Faces", i) + ".unused", f.unused);
            }
            // Bytes that the record keeps without interpreting them. The hash is enough to show
            // that they came through unchanged.
            AddBytes(p + ".rest", v.rest);
        }
        for (size_t k = 0; k < m.lights.size(); ++k) {
            const LiteRecord& l = m.lights[k];
            const std::string p = At("LITE", k);
            Add(p + ".nNumLights", l.nNumLights);
            for (size_t i = 0; i < l.lights.size(); ++i) {
                const LiteLight& x = l.lights[i];
                const std::string q = At(p + ".lights", i);
                Add(q + ".sName", x.sName);
                Add(q + ".nType", x.nType);
                AddFloats(q + ".Position", x.Position);
                AddFloats(q + ".Colour", x.Colour);
                AddFloats(q + ".SecondColour", x.SecondColour);
                Add(q + ".nUnknown", std::to_string(x.nUnknown1) + " " + std::to_string(x.nUnknown2));
            }
        }
        // These meshes stand outside FORM HVMD's mesh tables but use the same level record, hence
        // the shared helper.
        for (size_t k = 0; k < m.backgroundMeshes.size(); ++k) Level(At("backgroundMeshes", k), m.backgroundMeshes[k]);

        const StructureTables& s = m.structure;
        const DtrmRecord& d = s.DTRM;
        Add("DTRM.sFORM", d.sFORM);
        Add("DTRM.sHIER", d.sHIER);
        Add("DTRM.nNumHIER", d.nNumHIER);
        for (size_t k = 0; k < d.HIER.size(); ++k) {
            const HierJoint& j = d.HIER[k];
            const std::string p = At("DTRM.HIER", k);
            Add(p + ".nNameLength", j.nNameLength);
            Add(p + ".sName", j.sName);
            Add(p + ".nParentLength", j.nParentLength);
            Add(p + ".sParent", j.sParent);
            AddCoord(p + ".Offset", j.Offset);
            AddCoord(p + ".Rotation", j.Rotation);
            AddCoord(p + ".Scale", j.Scale);
            AddCoord(p + ".Shear", j.Shear);
            // The three values are printed as numbers, "0 1 255" for example.
            Add(p + ".ByteData", std::to_string(j.ByteData[0]) + " " + std::to_string(j.ByteData[1]) + " " +
                                     std::to_string(j.ByteData[2]));
        }
        for (size_t k = 0; k < d.ETSH.size(); ++k) Detail(At("DTRM.ETSH", k), d.ETSH[k], true);
        for (size_t k = 0; k < d.BURN.size(); ++k) {
            Detail(At("DTRM.BURN", k), d.BURN[k], false);
            // BURN and BNDV both name this field nUnknown1, but here it is a float and goes
            // through AddF. For BNDV below it is an integer and goes through Add.
            AddF(At("DTRM.BURN", k) + ".nUnknown1", d.BURN[k].nUnknown1);
        }
        for (size_t k = 0; k < d.BNDV.size(); ++k) {
            Detail(At("DTRM.BNDV", k), d.BNDV[k], false);
            Add(At("DTRM.BNDV", k) + ".nUnknown1", d.BNDV[k].nUnknown1);
        }
        for (size_t k = 0; k < s.NAVL.size(); ++k) {
            const NavlRecord& n = s.NAVL[k];
            const std::string p = At("NAVL", k);
            Add(p + ".nUnknown1", n.nUnknown1);
            Add(p + ".nNumNAVL", n.nNumNAVL);
            for (size_t i = 0; i < n.lights.size(); ++i) {
                const NavLight& l = n.lights[i];
                const std::string q = At(p + ".lights", i);
                Add(q + ".sName", l.sName);
                Add(q + ".nUnknown2", l.nUnknown2);
                AddCoord(q + ".Coords", l.Coords);
                Add(q + ".sType", l.sType);
                // This is the colour after the reader has brought it into range. The components as
                // the file holds them stay out of the lines.
                AddFloats(q + ".Colour", l.Colour);
                AddF(q + ".fUnknown3", l.fUnknown3);
                Add(q + ".nUnknown4", l.nUnknown4);
            }
        }
        for (size_t k = 0; k < s.DOCK.size(); ++k) {
            const DockRecord& dock = s.DOCK[k];
            Add(At("DOCK", k) + ".nNumDockPaths", dock.nNumDockPaths);
            for (size_t i = 0; i < dock.paths.size(); ++i) {
                const DockPath& path = dock.paths[i];
                const std::string q = At(At("DOCK", k) + ".paths", i);
                // The separator keeps the borders between the four texts visible, so a character
                // that moves from one name to the next still changes the line.
                Add(q + ".names", path.sName + " | " + path.sAttach + " | " + path.sCanDockList + " | " +
                                      path.sShareList);
                Add(q + ".nUnknown", std::to_string(path.nUnknown1) + " " + std::to_string(path.nUnknown2) + " " +
                                         std::to_string(path.nUnknown3) + " " + std::to_string(path.nUnknown4) +
                                         " " + std::to_string(path.nUnknown5) + " " + std::to_string(path.nUnknown6));
                Add(q + ".nNumPathPoints", path.nNumPathPoints);
                for (size_t j = 0; j < path.points.size(); ++j) {
                    AddCoord(At(q + ".points", j) + ".Position", path.points[j].Position);
                    AddCoord(At(q + ".points", j) + ".Angle", path.points[j].Angle);
                    std::string values;
                    // The number of values differs from file to file, so they are joined into one
                    // line with a space after each. Values lost at the end make the line shorter.
                    for (int32_t v : path.points[j].values) values += std::to_string(v) + " ";
                    Add(At(q + ".points", j) + ".values", values);
                }
            }
        }
        for (size_t k = 0; k < s.MRKR.size(); ++k) {
            const MarkerRecord& r = s.MRKR[k];
            const std::string p = At("MRKR", k);
            Add(p + ".head", r.sId2 + " " + r.sType2 + " " + std::to_string(r.nUnknown1));
            Add(p + ".sName", r.sName);
            Add(p + ".sParent", r.sParent);
            AddBytes(p + ".Block", r.Block);
            // Shown apart from the key frames, because a marker can have the form for them and
            // hold no chunk in it. The list alone would look the same in both cases.
            Add(p + ".hasKeyFrames", r.hasKeyFrames);
            for (size_t i = 0; i < r.keyFrames.size(); ++i) Raw(At(p + ".keyFrames", i), r.keyFrames[i]);
        }
        for (size_t k = 0; k < s.GLOW.size(); ++k) {
            const GlowRecord& g = s.GLOW[k];
            const std::string p = At("GLOW", k);
            Add(p + ".ids", g.sNRMLINFO + " " + g.sINFO + " " + g.sNRMLBMSH + " " + g.sBMSH);
            Add(p + ".nUnknown", std::to_string(g.nUnknown1) + " " + std::to_string(g.nLevel) + " " +
                                     std::to_string(g.nUnknown3) + " " + std::to_string(g.nUnknown4));
            Add(p + ".sName", g.sName);
            Add(p + ".sParent", g.sParent);
            // A glow record keeps its one texture group and index group as plain fields instead of
            // vectors, so the mesh numbers are gathered here and not passed to Group.
            Add(p + ".mesh", std::to_string(g.nLoD) + " " + std::to_string(g.nTextureGroups) + " " +
                                 std::to_string(g.nTexture) + " " + std::to_string(g.nUnknown) + " " +
                                 std::to_string(g.nNumVertices) + " " + std::to_string(g.nIndexGroups) + " " +
                                 std::to_string(g.nType) + " " + std::to_string(g.nNumIndexes));
            AddBytes(p + ".vertices", g.vertices.Bytes());
            AddBytes(p + ".triangles", g.triangles.Bytes());
        }
        for (size_t k = 0; k < s.COLD.size(); ++k) {
            const ColdRecord& c = s.COLD[k];
            const std::string p = At("COLD", k);
            Add(p + ".sName", c.sName);
            Add(p + ".BBOX.sBBOX", c.BBOX.sBBOX);
            AddCoord(p + ".BBOX.Min", c.BBOX.Min);
            AddCoord(p + ".BBOX.Max", c.BBOX.Max);
            Add(p + ".BSPH.sBBOX", c.BSPH.sBBOX);
            AddFloats(p + ".BSPH.sphere", c.BSPH.sphere);
            // The paths for both kinds of part end alike, but these blocks have no header of their
            // own, hence false. The BSRM blocks below pass true.
            Triangles(p + ".TRIS", c.TRIS, false);
        }
        for (size_t k = 0; k < s.BSRM.size(); ++k) {
            const BsrmRecord& b = s.BSRM[k];
            const std::string p = At("BSRM", k);
            Add(p + ".desc", b.sNRML + " " + b.sDESC + " " + std::to_string(b.nUnknown1) + " " +
                                 std::to_string(b.nUnknown2));
            Add(p + ".sName", b.sName);
            Add(p + ".sParent", b.sParent);
            Add(p + ".BBOX", b.BBOX.sNRML + " " + b.BBOX.sBBOX + " " + std::to_string(b.BBOX.nBBOXLength));
            AddCoord(p + ".BBOX.Min", b.BBOX.Min);
            AddCoord(p + ".BBOX.Max", b.BBOX.Max);
            Add(p + ".BSPH", b.BSPH.sNRML + " " + b.BSPH.sBBOX + " " + std::to_string(b.BSPH.nBSPHLength));
            AddFloats(p + ".BSPH.sphere", b.BSPH.sphere);
            Triangles(p + ".TRIS", b.TRIS, true);
            Triangles(p + ".VNRM", b.VNRM, true);
            Add(p + ".SSUB", b.SSUB.sNRML + " " + b.SSUB.sSSUB + " " + std::to_string(b.SSUB.nValue) + " " +
                                 std::to_string(b.SSUB.nFlags[0]) + " " + std::to_string(b.SSUB.nFlags[1]) + " " +
                                 std::to_string(b.SSUB.nFlags[2]));
            AddBytes(p + ".SSUB.indexes", b.SSUB.indexes.Bytes());
        }
        // Tells a model without FORM INFO from one whose INFO fields are all blank. The INFO lines
        // below are written in both cases.
        Add("INFO.hasINFO", s.hasINFO);
        for (size_t k = 0; k < s.INFO.warnings.size(); ++k) Add(At("INFO.warnings", k), s.INFO.warnings[k]);
        Add("INFO.sOWNR", s.INFO.sOWNR);
        Add("INFO.nNameLength", s.INFO.nNameLength);
        Add("INFO.sName", s.INFO.sName);
        for (size_t k = 0; k < m.unread.size(); ++k) Raw(At("unread", k), m.unread[k]);
        // What follows the last chunk of the file comes last here as well.
        AddBytes("trailing", m.trailing);
    }

    // Grows through Add alone and is not changed after construction.
    std::vector<std::string> lines_;
};

// Where two models' field lines differ: empty when they are the same, else the
// first line that differs with a few after it, from each side.
inline std::string FieldDifference(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    size_t k = 0;
    while (k < actual.size() && k < expected.size() && actual[k] == expected[k]) ++k;
    // Both ends must be reached. If one list is just the beginning of the other, the text is still
    // made, with nothing under the heading of the shorter one.
    if (k == actual.size() && k == expected.size()) return std::string();
    std::string text = "from line " + std::to_string(k + 1) + ":\n  read back:";
    for (size_t i = k; i < actual.size() && i < k + 4; ++i) text += "\n    " + actual[i];
    text += "\n  expected:";
    for (size_t i = k; i < expected.size() && i < k + 4; ++i) text += "\n    " + expected[i];
    return text;
}

// Keeps the bytes that a model built in code views (vertices, indices, mip
// levels) alive and in one place.
class ByteStore {
public:
    // A list does not move its elements when it grows, so spans handed out earlier stay good
    // however many buffers follow. The span has to be taken from the stored vector, as the
    // parameter is empty once it has been moved.
    std::span<const uint8_t> Keep(std::vector<uint8_t> bytes) {
        store_.push_back(std::move(bytes));
        return store_.back();
    }
    // The element type decides the byte width. KeepValues<int16_t>({0, 1, 2}) keeps the 6 bytes 00
    // 00 01 00 02 00, while the same list without the type is deduced as int and would take 12.
    template <typename T>
    std::span<const uint8_t> KeepValues(std::initializer_list<T> values) {
        std::vector<uint8_t> bytes(values.size() * sizeof(T));
        std::memcpy(bytes.data(), values.begin(), bytes.size());  // little-endian, as the file holds them
        return Keep(std::move(bytes));
    }

private:
    // Buffers are added and not removed, so they are freed together with the store. Declare the
    // store before the model that views it.
    std::list<std::vector<uint8_t>> store_;
};

}  // namespace tessary::test
