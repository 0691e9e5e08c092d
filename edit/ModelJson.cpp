/*
 * Turns a model into an ordered JSON document and turns a document given back, whole or in part,
 * into one ModelEdit. Both directions run on the same tables of Field entries, so a value is
 * written and read under one key and in one form. EditFromJson first checks the sections that
 * cannot be edited against the model as ModelToJson writes it, then takes the editable sections in
 * a fixed order. Those work on a private copy of the model: an edit is applied to the copy as soon
 * as it is made, so later values are judged against what earlier ones left. The caller's model is
 * not touched, and a refused value is reported by its place in the document.
 */
#include "edit/ModelJson.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

#include "base/Text.h"
#include "edit/ImageFile.h"
#include "edit/MeshFile.h"
#include "model/Hierarchy.h"

namespace tessary {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// ---- Values as the document holds them ---------------------------------------

std::string Hex(uint64_t bits, int digits) {
    // The longest text is "0x", 16 digits and the closing zero byte, 19 bytes in all, so 24 hold
    // any 64-bit value in the widths used here.
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(bits));
    return text;
}

// JSON has no way to write infinity or NaN, so such a float goes out as its bits: infinity becomes
// "0x7F800000". A finite float is widened to double, which is exact, so the cast back in ToFloat
// yields the same float. 0.1f therefore shows up as about 0.10000000149, not as 0.1.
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

// nlohmann's dump throws on a string that is not valid UTF-8, so a name has to pass through here
// before it enters a document. ToText is the way back.
ojson Text(std::string_view bytes) { return Cp1252ToUtf8(bytes); }

ojson Triple(const Coord& c) { return ojson::array({Float(c.x), Float(c.y), Float(c.z)}); }

ojson Points(const std::vector<Coord>& points) {
    ojson a = ojson::array();
    for (const Coord& c : points) a.push_back(Triple(c));
    return a;
}

// Bytes named by their size and a hash (FNV-1a, 64 bits), not spelled out.
ojson Bulk(std::span<const uint8_t> bytes, std::optional<size_t> count = std::nullopt) {
    // The xor comes before the multiplication and the product wraps modulo 2 to the 64. The hash
    // is part of the document: with another order or other constants, Same would refuse documents
    // written earlier. No bytes at all give the starting value, CBF29CE484222325.
    uint64_t h = 14695981039346656037ull;
    for (const uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
    ojson o;
    // The count is the one the caller passes, often the record's own count field, and is not
    // derived from the byte size; the document shows both.
    if (count) o["count"] = *count;
    o["bytes"] = bytes.size();
    // Drops the "0x", leaving 16 hex digits with their leading zeros.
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

// Reads the same 32 bits as a float, no conversion of the number: 1065353216 (0x3F800000) gives
// 1.0. memcpy is used because reading through a cast pointer would break the aliasing rules.
float AsFloat(int32_t raw) {
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
}

// The exact inverse of AsFloat, so a value taken out and put back unchanged keeps its bits.
int32_t FloatBits(float f) {
    int32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    return raw;
}

// A path whose nUnknown2 is 10 has ten values to a point and any other path has nine. The first
// four have keys of their own in PointFields, so "flags" lists six or five values.
size_t PointValues(const DockPath& p) { return p.nUnknown2 == 10 ? 10 : 9; }

// ---- A document's values read -----------------------------------------------------

std::string Key(const std::string& path, std::string_view key) {
    // Builds a JSON Pointer step. "~" and "/" have a meaning in pointers, so the key "a/b~c"
    // becomes "/a~1b~0c". Going character by character keeps a "~" produced by one replacement
    // from being escaped again.
    std::string escaped;
    for (const char c : key) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return path + "/" + escaped;
}

// A list position needs no escaping: At("/joints", 2) is "/joints/2".
std::string At(const std::string& path, size_t i) { return path + "/" + std::to_string(i); }

// Marked noreturn so that callers can go on after a failed check without a return of their own,
// and may rely on the check holding from there on.
[[noreturn]] void Fail(const std::string& path, const std::string& why) { throw JsonEditError(path, why); }

// A number such as 2.0 is parsed as a floating one, so it is called a number with a fraction here
// and is refused by ToInt. Signed and unsigned whole numbers share the last case.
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
        // The parts of this check need one another. sscanf stops at the first character it cannot
        // use, so "0x12zz5678" would pass as 0x12, and it would also take a sign or leading
        // blanks; the search for other characters rules these out. The length of 10 makes the
        // digits exactly eight. Digits may be of either case, but the prefix has a small x.
        if (s.size() != 10 || s.compare(0, 2, "0x") != 0 || std::sscanf(s.c_str() + 2, "%8x", &bits) != 1 ||
            s.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
            Fail(path, "takes a number, or a float's bits as \"0x\" and 8 hex digits, not \"" + s + "\".");
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (!v.is_number()) WrongType(path, v, "a number");
    const double d = v.get<double>();
    // Compared as a double before the cast, because converting a double outside the float's range
    // is undefined behaviour. 3.4e38 passes and 3.5e38 is refused. A number too small for a float
    // is not refused; it is rounded towards zero or to the nearest tiny value.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        Fail(path, "the number " + v.dump() + " is too large for a 32-bit float.");
    return static_cast<float>(d);
}

double ToDouble(const json& v, const std::string& path) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        unsigned long long bits = 0;
        // The same three-part check as in ToFloat, for 18 characters.
        if (s.size() != 18 || s.compare(0, 2, "0x") != 0 || std::sscanf(s.c_str() + 2, "%16llx", &bits) != 1 ||
            s.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
            Fail(path, "takes a number, or a double's bits as \"0x\" and 16 hex digits, not \"" + s + "\".");
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    if (!v.is_number()) WrongType(path, v, "a number");
    // No range check is needed since the target is as wide as the parsed value. A whole number
    // above 2 to the 53 may be rounded.
    return v.get<double>();
}

template <typename Int>
Int ToInt(const json& v, const std::string& path) {
    // Refuses 2.0 as well as 2.5: a whole number has to be written without a fraction or an
    // exponent.
    if (!v.is_number_integer()) WrongType(path, v, "a whole number");
    const auto least = static_cast<int64_t>(std::numeric_limits<Int>::min());
    const auto most = static_cast<int64_t>(std::numeric_limits<Int>::max());
    // Unsigned and signed numbers are compared apart. 18446744073709551615 read as a signed number
    // would be -1 and would pass for a signed field, so an unsigned value is compared in uint64_t.
    // The limits are kept as int64_t, which is exact for types up to int64_t and uint32_t.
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
    // Compared in UTF-8, before any conversion back, so a text that merely repeats the document
    // gives the bytes already held and leads to no change, even where the conversion would not
    // bring back the same bytes.
    if (s == Cp1252ToUtf8(current)) return current;
    const std::optional<std::string> bytes = Utf8ToCp1252(s);
    if (!bytes) Fail(path, "the text holds a character that Windows-1252, the code page of the file's names, has no byte for.");
    return *bytes;
}

// Checks the kind and the exact length together, so the callers can index the list afterwards
// without further tests.
const json& ListOf(const json& v, const std::string& path, size_t size) {
    if (!v.is_array()) WrongType(path, v, "a list");
    if (v.size() != size)
        Fail(path, "takes a list of " + std::to_string(size) + " values, not " + std::to_string(v.size()) + ".");
    return v;
}

Coord ToCoord(const json& v, const std::string& path) {
    ListOf(v, path, 3);
    // A braced list is evaluated from left to right, so when several numbers are wrong the first
    // is the one reported.
    return {ToFloat(v[0], At(path, 0)), ToFloat(v[1], At(path, 1)), ToFloat(v[2], At(path, 2))};
}

// The most points a list takes, checked before any is made: a point list of a
// chunk, a dock path's points.
constexpr size_t kMostPoints = 1000000, kMostPathPoints = 100000;

std::vector<Coord> ToPoints(const json& v, const std::string& path) {
    if (!v.is_array()) WrongType(path, v, "a list of points");
    if (v.size() > kMostPoints) Fail(path, "holds more points than a chunk can.");
    std::vector<Coord> points;
    for (size_t i = 0; i < v.size(); ++i) points.push_back(ToCoord(v[i], At(path, i)));
    return points;
}

// A value no edit changes: the document must hold the model's.
void Same(const json& given, const ojson& actual, const std::string& path) {
    // Only the keys that are given are compared, so an object may leave fields out, but a key the
    // model's object lacks is refused.
    if (given.is_object() && actual.is_object()) {
        for (const auto& [key, value] : given.items()) {
            if (!actual.contains(key)) Fail(Key(path, key), "no such field here.");
            Same(value, actual.at(key), Key(path, key));
        }
        return;
    }
    // Lists of equal length are compared place by place, "index" values included, so a full list
    // of records in another order does not match.
    if (given.is_array() && actual.is_array() && given.size() == actual.size()) {
        for (size_t i = 0; i < given.size(); ++i) Same(given[i], actual[i], At(path, i));
        return;
    }
    // A list of records given in part: each record is the model's of its
    // "index", or else of its place.
    if (given.is_array() && actual.is_array() && given.size() < actual.size() && !actual.empty() &&
        actual[0].is_object()) {
        // Reached when the list is shorter than the model's and holds records. With eight records
        // in the model, a single item with "index" 5 is compared with the record of that index; an
        // item without "index" is compared with the one in its own place. An empty list compares
        // nothing and is accepted.
        for (size_t i = 0; i < given.size(); ++i) {
            size_t k = i;
            if (given[i].is_object() && given[i].contains("index") && given[i]["index"].is_number_integer()) {
                // Starts at an impossible place, so that no match shows afterwards. The indexes
                // are compared as text, which makes a signed and an unsigned 5 equal.
                k = actual.size();
                for (size_t j = 0; j < actual.size(); ++j)
                    if (actual[j].contains("index") && actual[j]["index"].dump() == given[i]["index"].dump()) k = j;
                if (k == actual.size()) Fail(Key(At(path, i), "index"), "the model has no record " + given[i]["index"].dump() + " here.");
            }
            Same(given[i], actual[k], At(path, i));
        }
        return;
    }
    // Numbers are compared by value, so 1 and 1.0 agree although their texts differ. Anything
    // else, a wrong kind included, is settled by the text in the next step.
    if (given.is_number() && actual.is_number() && given.get<double>() == actual.get<double>()) return;
    if (given.dump() == actual.dump()) return;
    // Long values are cut short in the sentence.
    auto shown = [](std::string text) { return text.size() > 60 ? text.substr(0, 57) + "..." : text; };
    Fail(path, "holds " + shown(given.dump()) + " where the model holds " + shown(actual.dump()) +
                   "; this value is worked out from the file and cannot be changed.");
}

// ---- What no edit changes: levels of meshes, triangle blocks, records of other kinds ---

ojson GroupJson(const TextureGroupRecord& g) {
    // Geometry appears as counts, sizes and hashes, enough to tell that it is unchanged but not to
    // rebuild it. New geometry for a mesh level comes from an OBJ file, by way of Meshes.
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

// Carries no "index": the levels of a mesh go by their place in the list, and ModelToJson adds an
// index where it lists background meshes.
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

ojson TrianglesJson(const TriangleBlock& t) {
    ojson o;
    o["id"] = t.sTRISVNRM;
    o["value"] = t.nValue;
    o["vertices"] = Bulk(t.vertices.Bytes(), t.nNumVertices);
    o["triangles"] = Bulk(t.triangles.Bytes(), t.nNumIndexes);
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
    // Empty long elements are left out while short ones are listed even when empty, so a place in
    // "elements" is not an element's number: with the second long element empty, the third follows
    // the first directly.
    for (const auto& l : e.longElements)
        if (!l.empty()) elements.push_back(Bulk(l));
    if (!e.longElement5.empty()) elements.push_back(Bulk(e.longElement5));
    if (!e.longElement6.empty()) elements.push_back(Bulk(e.longElement6));
    o["elements"] = std::move(elements);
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
    // Appends one field's bytes at a time. Hashing whole structs would take in padding, whose
    // contents are not defined, and equal records could then give different hashes. The order of
    // the put calls is part of the hash. The buffer is shared by the three tables and cleared
    // between them.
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

// Hashes each Star as it lies in memory, unlike VaryJson, so the order of its fields and any
// padding in it are part of the hash.
ojson Stars(const std::vector<Star>& stars) {
    std::vector<uint8_t> bytes;
    for (const Star& s : stars) {
        const auto* p = reinterpret_cast<const uint8_t*>(&s);
        bytes.insert(bytes.end(), p, p + sizeof s);
    }
    return Bulk(bytes, stars.size());
}

// Calls the function with a record and its place and keeps the table's order, so an index written
// by it is the row's place in the model.
template <typename T, typename F>
ojson Table(const std::vector<T>& table, F&& one) {
    ojson a = ojson::array();
    for (size_t i = 0; i < table.size(); ++i) a.push_back(one(table[i], i));
    return a;
}

// ---- Fields -------------------------------------------------------------------------

// A field's value as the document writes it, and a value of the document
// taken for a field that holds `current`: one pair for each kind of value.
// A number takes the range of its field's type; a list keeps its length,
// but for a list of points.
ojson Write(float f) { return Float(f); }
ojson Write(double d) { return Double(d); }
ojson Write(const std::string& bytes) { return Text(bytes); }
ojson Write(const Coord& c) { return Triple(c); }
ojson Write(const std::vector<Coord>& points) { return Points(points); }
// Lets a getter that builds its own JSON, such as the "levels" ones, pass it through unchanged.
// The reference may point to a temporary; the lambdas in Edited and Fixed return by value, so it
// is copied before the temporary ends.
const ojson& Write(const ojson& o) { return o; }

// Takes bool too, which then appears as true or false.
template <std::integral Int>
ojson Write(Int n) {
    return n;
}

// The overloads for the elements have to stand above this template. For built-in and standard
// types, the lookup made when the template is used finds nothing declared later. A list of points
// does not come here from Write: the plain overload for it is preferred to the templates.
template <typename List>
ojson WriteList(const List& list) {
    ojson a = ojson::array();
    for (const auto& x : list) a.push_back(Write(x));
    return a;
}

template <typename T, size_t N>
ojson Write(const std::array<T, N>& list) {
    return WriteList(list);
}

template <typename T>
ojson Write(const std::vector<T>& list) {
    return WriteList(list);
}

// In the Read overloads the last argument selects the kind of value by its type. Its contents
// matter for a text, which may keep its bytes, and for the lists, which hand it on to their
// elements.
float Read(const json& v, const std::string& path, float) { return ToFloat(v, path); }
double Read(const json& v, const std::string& path, double) { return ToDouble(v, path); }
std::string Read(const json& v, const std::string& path, const std::string& current) {
    return ToText(v, path, current);
}
Coord Read(const json& v, const std::string& path, const Coord&) { return ToCoord(v, path); }
std::vector<Coord> Read(const json& v, const std::string& path, const std::vector<Coord>&) { return ToPoints(v, path); }

// bool is shut out because ToInt takes whole numbers and would refuse true and false. A bool
// member can be shown with Fixed but not taken with Edited.
template <std::integral Int>
    requires(!std::same_as<Int, bool>)
Int Read(const json& v, const std::string& path, Int) {
    return ToInt<Int>(v, path);
}

template <typename T, size_t N>
std::array<T, N> Read(const json& v, const std::string& path, const std::array<T, N>& current) {
    ListOf(v, path, N);
    std::array<T, N> list = current;
    for (size_t k = 0; k < N; ++k) list[k] = Read(v[k], At(path, k), current[k]);
    return list;
}

// Keeps the number of elements, but an element that is itself a list of points is read by the
// overload above and may grow or shrink. The result is built apart, so a failure partway leaves
// the field as it was.
template <typename T>
std::vector<T> Read(const json& v, const std::string& path, const std::vector<T>& current) {
    ListOf(v, path, current.size());
    std::vector<T> list = current;
    for (size_t k = 0; k < list.size(); ++k) list[k] = Read(v[k], At(path, k), current[k]);
    return list;
}

// One field of a record of type R: its key in the document, how the
// document writes it, and how a value of the document goes into a record.
// A field without `read` is worked out from the file: a document gives it
// as the model holds it, or not at all.
template <typename R>
struct Field {
    // Kept as a pointer, so it has to be a string literal or something that lives as long. Find
    // returns the first match, so a key may stand once in a table.
    const char* key;
    // To be called only for a record that passes `present`, as WriteFields does.
    std::function<ojson(const R&)> write;
    // The last argument is the value's path for error messages. It may throw with part of the
    // record already changed, so callers pass a copy.
    std::function<void(R&, const json&, const std::string&)> read;
    std::function<bool(const R&)> present;  // whether the record has the field; empty: every record
};

template <typename R>
using Fields = std::vector<Field<R>>;

// A field an edit changes: a member of the record, or a lambda that gives
// a reference to one (`[](auto& r) -> auto& { return r.Coords.x; }`).
template <typename R, typename Get>
Field<R> Edited(const char* key, Get get) {
    // `get` is called with a const record here and with a mutable one below; this is why the
    // accessor lambdas take auto& and return auto&.
    return {key, [get](const R& r) { return Write(std::invoke(get, r)); },
            [get](R& r, const json& v, const std::string& path) {
                // The field serves as the current value and as the target. If Read throws, nothing
                // has been assigned to it.
                auto& field = std::invoke(get, r);
                field = Read(v, path, field);
            },
            nullptr};
}

// A field an edit changes that the record holds in another form: `get`
// gives its value, `set` puts one in its place.
template <typename R, typename Get, typename Set>
Field<R> Edited(const char* key, Get get, Set set) {
    // `get` returns its value by copy, and the type of that copy decides which Read is used and so
    // which kinds and ranges are accepted.
    return {key, [get](const R& r) { return Write(get(r)); },
            [get, set](R& r, const json& v, const std::string& path) { set(r, Read(v, path, get(r))); }, nullptr};
}

// Several members of one type as one list.
template <typename R, typename T, size_t N>
Field<R> Members(const char* key, std::array<T R::*, N> members) {
    // The list follows the order of the member pointers and has to be given in full: for a glow
    // mesh, "values" [1, 2, 3] puts 1 in nUnknown1, 2 in nLevel and 3 in nUnknown3. Changing the
    // order of the pointers would change the meaning of existing documents.
    return Edited<R>(
        key,
        [members](const R& r) {
            std::array<T, N> values;
            for (size_t k = 0; k < N; ++k) values[k] = r.*members[k];
            return values;
        },
        [members](R& r, const std::array<T, N>& values) {
            for (size_t k = 0; k < N; ++k) r.*members[k] = values[k];
        });
}

// A value worked out from the file.
template <typename R, typename Get>
Field<R> Fixed(const char* key, Get get) {
    return {key, [get](const R& r) { return Write(std::invoke(get, r)); }, nullptr, nullptr};
}

// A field only some records have.
template <typename R>
Field<R> When(Field<R> field, std::type_identity_t<std::function<bool(const R&)>> present) {
    // The predicate's parameter is wrapped in type_identity_t so that R is deduced from `field`
    // alone; a lambda is no std::function, and deduction from it would fail.
    field.present = std::move(present);
    return field;
}

// Returns null for an unknown key. Callers that dereference the result at once have first found
// the key in the JSON written from the same table.
template <typename R>
const Field<R>* Find(const Fields<R>& fields, std::string_view key) {
    for (const Field<R>& f : fields)
        if (key == f.key) return &f;
    return nullptr;
}

// The record's fields after those `o` holds.
template <typename R>
ojson WriteFields(const Fields<R>& fields, const R& r, ojson o = ojson::object()) {
    // Fields come after what `o` already holds, since ordered_json keeps the order of insertion;
    // that puts "index" and "chunk" first in a record.
    for (const Field<R>& f : fields)
        if (!f.present || f.present(r)) o[f.key] = f.write(r);
    return o;
}

// The values of an object of the document taken into `r`; `record` names
// such a record in a sentence ("a bounding box").
template <typename R>
void ReadFields(const Fields<R>& fields, R& r, const json& v, const std::string& path, const std::string& record) {
    // Fields not given keep their values, so {} changes nothing. When a value is refused, those
    // read before it are already in `r`; the callers pass a copy for this reason.
    if (!v.is_object()) WrongType(path, v, "an object");
    // Written before any field is read: it tells which fields this record has, and fixed values
    // are compared with the record as it stood at the start. A key found in it is sure to be found
    // by Find as well.
    const ojson actual = WriteFields(fields, r);
    for (const auto& [key, value] : v.items()) {
        const std::string at = Key(path, key);
        if (!actual.contains(key)) Fail(at, record + " has no field \"" + key + "\".");
        const Field<R>& field = *Find(fields, key);
        if (field.read)
            field.read(r, value, at);
        else
            Same(value, actual.at(key), at);
    }
}

// A record held in a record, as an object of its own.
template <typename R, typename Sub>
Field<R> Object(const char* key, Sub R::*member, const Fields<Sub>& fields, const char* record) {
    // The sub-table is held by reference and has to outlive the field; BoxFields and SphereFields
    // return function statics, which do.
    return {key, [member, &fields](const R& r) { return WriteFields(fields, r.*member); },
            [member, &fields, record](R& r, const json& v, const std::string& path) {
                ReadFields(fields, r.*member, v, path, record);
            },
            nullptr};
}

// ---- The records' fields ------------------------------------------------------------

template <typename R>
Field<R> Name() {
    return Edited<R>("name", [](auto& r) -> auto& { return r.sName; });
}

template <typename R>
Field<R> Parent() {
    return Edited<R>("parent", [](auto& r) -> auto& { return r.sParent; });
}

// The tables are function statics, built at first use and kept for the rest of the program.
// Object, Records and Section hold references to them and depend on that. Note that "orientation"
// is the joint's Shear.
const Fields<HierJoint>& JointFields() {
    static const Fields<HierJoint> fields = {
        Name<HierJoint>(),
        Parent<HierJoint>(),
        Edited<HierJoint>("offset", &HierJoint::Offset),
        Edited<HierJoint>("rotation", &HierJoint::Rotation),
        Edited<HierJoint>("scale", &HierJoint::Scale),
        Edited<HierJoint>("orientation", &HierJoint::Shear),
        Edited<HierJoint>("byteData", &HierJoint::ByteData),
    };
    return fields;
}

const Fields<DetailEntry>& ShapeFields() {
    static const Fields<DetailEntry> fields = {
        Name<DetailEntry>(),
        Parent<DetailEntry>(),
        Edited<DetailEntry>("groups", &DetailEntry::groups),
    };
    return fields;
}

// An engine burn's or bounding points' fields: their value is a float in
// one and a whole number in the other.
template <typename Entry>
const Fields<Entry>& PointListFields() {
    // There is one static for each Entry type, so the burns and the bounding points have separate
    // tables, and "value" takes the kind and range of its own record's field.
    static const Fields<Entry> fields = {
        Name<Entry>(),
        Parent<Entry>(),
        Edited<Entry>("value", &Entry::nUnknown1),
        Edited<Entry>("points", &Entry::Coords),
    };
    return fields;
}

// The three parts of Coords get keys of their own. "colourInFile" is fixed, but a document may
// keep the old one beside a new "colour": Take compares it with the light as it was when its item
// began.
const Fields<NavLight>& NavLightFields() {
    static const Fields<NavLight> fields = {
        Name<NavLight>(),
        Edited<NavLight>("value", &NavLight::nUnknown2),
        Edited<NavLight>("size", [](auto& l) -> auto& { return l.Coords.x; }),
        Edited<NavLight>("phase", [](auto& l) -> auto& { return l.Coords.y; }),
        Edited<NavLight>("frequency", [](auto& l) -> auto& { return l.Coords.z; }),
        Edited<NavLight>("type", &NavLight::sType),
        Edited<NavLight>("colour", &NavLight::Colour),
        Fixed<NavLight>("colourInFile", &NavLight::ColourInFile),
        Edited<NavLight>("distance", &NavLight::fUnknown3),
        Edited<NavLight>("flags", &NavLight::nUnknown4),
    };
    return fields;
}

// A dock path's point, with the count of values its path gives a point.
struct PointOf {
    // A copy of the point, not a reference; ReadPoints stores it back in the path once it is read.
    PathPoint point;
    size_t values = 9;
};

// A point's value that holds a float's bits.
Field<PointOf> FloatValue(const char* key, size_t k) {
    // The record keeps an int32_t while the document shows the float with the same bits:
    // 1120403456 in values[1] appears as a "tolerance" of 100.0. The key and the place are all
    // that differ between the two uses.
    return Edited<PointOf>(
        key, [k](const PointOf& p) { return AsFloat(p.point.values[k]); },
        [k](PointOf& p, float f) { p.point.values[k] = FloatBits(f); });
}

const Fields<PointOf>& PointFields() {
    static const Fields<PointOf> fields = {
        Edited<PointOf>("position", [](auto& p) -> auto& { return p.point.Position; }),
        Edited<PointOf>("angle", [](auto& p) -> auto& { return p.point.Angle; }),
        Edited<PointOf>("first", [](auto& p) -> auto& { return p.point.values[0]; }),
        FloatValue("tolerance", 1),
        Edited<PointOf>("third", [](auto& p) -> auto& { return p.point.values[2]; }),
        FloatValue("speed", 3),
        Edited<PointOf>(
            "flags",
            [](const PointOf& p) {
                // Starts after the four values that have keys of their own. With nine values the
                // list is values[4] to values[8]; with ten it goes on to values[9].
                const auto first = p.point.values.begin() + 4;
                return std::vector<int32_t>(first, p.point.values.begin() + static_cast<std::ptrdiff_t>(p.values));
            },
            [](PointOf& p, const std::vector<int32_t>& flags) {
                // The list is as long as the one written above, because Read for a vector insists
                // on the current length; the copy therefore stays within the values of the point.
                std::copy(flags.begin(), flags.end(), p.point.values.begin() + 4);
            }),
    };
    return fields;
}

// The points listed are the path's points: as many as the list holds, each
// taking the fields it gives over the point of its place (or the last one).
void ReadPoints(DockPath& d, const json& v, const std::string& path) {
    if (!v.is_array()) WrongType(path, v, "a list");
    if (v.size() > kMostPathPoints) Fail(path, "holds more points than a dock path can.");
    // The old points are copied first, since the resize may cut them off and points beyond the old
    // end start from the last of them.
    const std::vector<PathPoint> old = d.points;
    d.points.resize(v.size());
    for (size_t k = 0; k < v.size(); ++k) {
        // With three old points and five items, items 3 and 4 start as copies of point 2; with no
        // old points, an item starts from a default one. Items go by place: two empty items for
        // three points keep points 0 and 1, so taking out the first point means giving the values
        // of those that move up.
        PointOf point{k < old.size() ? old[k] : old.empty() ? PathPoint{} : old.back(), PointValues(d)};
        ReadFields(PointFields(), point, v[k], At(path, k), "a dock path's point");
        d.points[k] = point.point;
    }
}

// The second of "values" is nUnknown2, which sets how many flags a point has. nlohmann's plain
// json keeps keys sorted, so within one item "points" is read before "values" and goes by the flag
// count the path had before.
const Fields<DockPath>& DockPathFields() {
    static const Fields<DockPath> fields = {
        Name<DockPath>(),
        Edited<DockPath>("attachedTo", &DockPath::sAttach),
        Edited<DockPath>("canDock", &DockPath::sCanDockList),
        Edited<DockPath>("shareList", &DockPath::sShareList),
        Members<DockPath>("values", std::array{&DockPath::nUnknown1, &DockPath::nUnknown2, &DockPath::nUnknown3,
                                               &DockPath::nUnknown4, &DockPath::nUnknown5, &DockPath::nUnknown6}),
        {"points",
         [](const DockPath& p) {
             ojson points = ojson::array();
             for (const PathPoint& q : p.points)
                 points.push_back(WriteFields(PointFields(), PointOf{q, PointValues(p)}));
             return points;
         },
         ReadPoints, nullptr},
    };
    return fields;
}

// Values of a marker's block (MarkerValues) from `first`: one as a number, more as a list.
template <size_t N>
Field<MarkerRecord> MarkerValue(const char* key, size_t first) {
    // `first` and N pick a part of the seven values, so together they may not exceed seven: the
    // rotation starts at 4 and covers 4, 5 and 6. The N of 1 is handled apart so that the document
    // shows a plain number instead of a list of one.
    return Edited<MarkerRecord>(
        key,
        [first](const MarkerRecord& m) {
            const std::array<double, 7> all = MarkerValues(m);
            std::array<double, N> values;
            std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(first), N, values.begin());
            if constexpr (N == 1)
                return values[0];
            else
                return values;
        },
        [first](MarkerRecord& m, const auto& values) {
            // The block is rebuilt as a whole, seven doubles of eight bytes, so the values this
            // field does not cover are read first and written back with it.
            std::array<double, 7> all = MarkerValues(m);
            if constexpr (N == 1)
                all[first] = values;
            else
                std::copy_n(values.begin(), N, all.begin() + static_cast<std::ptrdiff_t>(first));
            m.Block = MarkerBlock(all);
        });
}

const Fields<MarkerRecord>& MarkerFields() {
    static const Fields<MarkerRecord> fields = {
        Name<MarkerRecord>(),
        Parent<MarkerRecord>(),
        Edited<MarkerRecord>("headValue", &MarkerRecord::nUnknown1),
        MarkerValue<1>("value", 0),
        MarkerValue<3>("position", 1),
        MarkerValue<3>("rotation", 4),
        Fixed<MarkerRecord>("hasKeyFrames", &MarkerRecord::hasKeyFrames),
        Fixed<MarkerRecord>("keyFrames",
                            [](const MarkerRecord& m) {
                                ojson frames = ojson::array();
                                for (const RawChunk& k : m.keyFrames) frames.push_back(Raw(k));
                                return frames;
                            }),
    };
    return fields;
}

// A material's layer; not `whole` for the last layer of a list that ends
// early, which holds its first value only.
struct LayerOf {
    STATLayer layer;
    bool whole = true;
};

// A whole layer has "texture" or "values", depending on hasTexture, and not both. A layer cut
// short shows "value" alone. Since a key absent from the written JSON is refused on reading, a
// document cannot turn one kind of layer into the other.
const Fields<LayerOf>& LayerFields() {
    auto whole = [](const LayerOf& l) { return l.whole; };
    static const Fields<LayerOf> fields = {
        Edited<LayerOf>("value", [](auto& l) -> auto& { return l.layer.nUnknown1; }),
        When(Fixed<LayerOf>("size", [](const LayerOf& l) { return l.layer.nUnknown2; }), whole),
        When(Edited<LayerOf>("texture", [](auto& l) -> auto& { return l.layer.nTextureIndex; }),
             [](const LayerOf& l) { return l.whole && l.layer.hasTexture; }),
        When(Edited<LayerOf>("values", [](auto& l) -> auto& { return l.layer.values; }),
             [](const LayerOf& l) { return l.whole && !l.layer.hasTexture; }),
        When(Edited<LayerOf>("name", [](auto& l) -> auto& { return l.layer.sName; }), whole),
    };
    return fields;
}

std::vector<LayerOf> LayersOf(const STATRecord& s) {
    std::vector<LayerOf> layers;
    // Only the last layer can be cut short. With three layers and layersComplete false, layers 0
    // and 1 are whole and layer 2 is not.
    for (size_t i = 0; i < s.layers.size(); ++i)
        layers.push_back({s.layers[i], s.layersComplete || i + 1 != s.layers.size()});
    return layers;
}

const Fields<STATRecord>& MaterialFields() {
    static const Fields<STATRecord> fields = {
        Name<STATRecord>(),
        Edited<STATRecord>("shader", &STATRecord::sType),
        Edited<STATRecord>("value", &STATRecord::nUnknown1),
        Fixed<STATRecord>("layerCount", &STATRecord::nNumLayers),
        Fixed<STATRecord>("layersComplete", &STATRecord::layersComplete),
        {"layers",
         [](const STATRecord& s) {
             ojson layers = ojson::array();
             for (const LayerOf& l : LayersOf(s)) layers.push_back(WriteFields(LayerFields(), l));
             return layers;
         },
         [](STATRecord& s, const json& v, const std::string& path) {
             // Works on LayerOf copies because `whole` is not kept in the layer itself. The list
             // must have as many items as there are layers; an empty object leaves its layer as it
             // is.
             std::vector<LayerOf> layers = LayersOf(s);
             ListOf(v, path, layers.size());
             for (size_t k = 0; k < layers.size(); ++k) {
                 ReadFields(LayerFields(), layers[k], v[k], At(path, k), "this layer");
                 s.layers[k] = layers[k].layer;
             }
         },
         nullptr},
    };
    return fields;
}

// A new "format" does not just change sType: Textures has the pixels encoded anew for it. "unread"
// appears only when there are such bytes, so a document that gives it for a texture without them
// is refused.
const Fields<LMIPRecord>& TextureFields() {
    static const Fields<LMIPRecord> fields = {
        Name<LMIPRecord>(),
        Edited<LMIPRecord>("format", &LMIPRecord::sType),
        Fixed<LMIPRecord>("levelCount", &LMIPRecord::nMIPLevels),
        Fixed<LMIPRecord>("levels",
                          [](const LMIPRecord& t) {
                              ojson levels = ojson::array();
                              for (const MIPLevel& l : t.MIP) {
                                  ojson level;
                                  level["width"] = l.nWidth;
                                  level["height"] = l.nHeight;
                                  level["data"] = Bulk(l.Data);
                                  levels.push_back(std::move(level));
                              }
                              return levels;
                          }),
        When(Fixed<LMIPRecord>("unread", [](const LMIPRecord& t) { return Bulk(t.unread); }),
             [](const LMIPRecord& t) { return !t.unread.empty(); }),
    };
    return fields;
}

// "levels" is fixed in this table, but Meshes takes that key before the table is asked, so that a
// level can name an OBJ file.
const Fields<MULTRecord>& MeshFields() {
    static const Fields<MULTRecord> fields = {
        Edited<MULTRecord>("name", &MULTRecord::sMULTName),
        Edited<MULTRecord>("joint", &MULTRecord::sName),
        Fixed<MULTRecord>("value", &MULTRecord::nMULTLength),
        Fixed<MULTRecord>("levels",
                          [](const MULTRecord& m) {
                              ojson levels = ojson::array();
                              for (const BMSHRecord& b : m.BMSH) levels.push_back(LevelJson(b));
                              return levels;
                          }),
    };
    return fields;
}

// "values" can be edited while "value", which is nUnknown4, is fixed, as are the counts and the
// geometry.
const Fields<GlowRecord>& GlowFields() {
    static const Fields<GlowRecord> fields = {
        Name<GlowRecord>(),
        Parent<GlowRecord>(),
        Members<GlowRecord>("values", std::array{&GlowRecord::nUnknown1, &GlowRecord::nLevel, &GlowRecord::nUnknown3}),
        Fixed<GlowRecord>("lod", &GlowRecord::nLoD),
        Fixed<GlowRecord>("textureGroups", &GlowRecord::nTextureGroups),
        Fixed<GlowRecord>("texture", &GlowRecord::nTexture),
        Fixed<GlowRecord>("format", &GlowRecord::nUnknown),
        Fixed<GlowRecord>("vertices", [](const GlowRecord& g) { return Bulk(g.vertices.Bytes(), g.nNumVertices); }),
        Fixed<GlowRecord>("indexGroups", &GlowRecord::nIndexGroups),
        Fixed<GlowRecord>("type", &GlowRecord::nType),
        Fixed<GlowRecord>("value", &GlowRecord::nUnknown4),
        Fixed<GlowRecord>("triangles", [](const GlowRecord& g) { return Bulk(g.triangles.Bytes(), g.nNumIndexes); }),
    };
    return fields;
}

const Fields<BoundingBox>& BoxFields() {
    static const Fields<BoundingBox> fields = {
        Edited<BoundingBox>("min", &BoundingBox::Min),
        Edited<BoundingBox>("max", &BoundingBox::Max),
    };
    return fields;
}

const Fields<BoundingSphere>& SphereFields() {
    // The record keeps four floats in a row: the first three appear as "centre" and the fourth as
    // "radius", so either can be changed without giving the other.
    static const Fields<BoundingSphere> fields = {
        Edited<BoundingSphere>(
            "centre", [](const BoundingSphere& s) { return Coord{s.sphere[0], s.sphere[1], s.sphere[2]}; },
            [](BoundingSphere& s, const Coord& c) { s.sphere[0] = c.x, s.sphere[1] = c.y, s.sphere[2] = c.z; }),
        Edited<BoundingSphere>("radius", [](auto& s) -> auto& { return s.sphere[3]; }),
    };
    return fields;
}

// Needs a member BBOX in R. A document may give one corner: {"max": [1, 2, 3]} keeps the box's
// Min.
template <typename R>
Field<R> Box() {
    return Object<R>("box", &R::BBOX, BoxFields(), "a bounding box");
}

template <typename R>
Field<R> Sphere() {
    return Object<R>("sphere", &R::BSPH, SphereFields(), "a bounding sphere");
}

const Fields<ColdRecord>& ColdFields() {
    static const Fields<ColdRecord> fields = {
        Name<ColdRecord>(),
        Box<ColdRecord>(),
        Sphere<ColdRecord>(),
        Fixed<ColdRecord>("triangles", [](const ColdRecord& c) { return TrianglesJson(c.TRIS); }),
    };
    return fields;
}

const Fields<BsrmRecord>& BsrmFields() {
    static const Fields<BsrmRecord> fields = {
        Name<BsrmRecord>(),
        Parent<BsrmRecord>(),
        Members<BsrmRecord>("values", std::array{&BsrmRecord::nUnknown1, &BsrmRecord::nUnknown2}),
        Box<BsrmRecord>(),
        Sphere<BsrmRecord>(),
        Fixed<BsrmRecord>("triangles", [](const BsrmRecord& b) { return TrianglesJson(b.TRIS); }),
        Fixed<BsrmRecord>("normals", [](const BsrmRecord& b) { return TrianglesJson(b.VNRM); }),
        Fixed<BsrmRecord>("subsets",
                          [](const BsrmRecord& b) {
                              ojson ssub;
                              ssub["value"] = b.SSUB.nValue;
                              ssub["flags"] = ojson::array({b.SSUB.nFlags[0], b.SSUB.nFlags[1], b.SSUB.nFlags[2]});
                              ssub["indexes"] = Bulk(b.SSUB.indexes.Bytes(), b.SSUB.indexes.size());
                              return ssub;
                          }),
    };
    return fields;
}

// Where a record stands in its section: its chunk (for navigation lights and
// dock paths) and its index.
struct Place {
    // Stays 0 for a section that is a single table.
    size_t chunk = 0;
    size_t index = 0;
};

// A record's document: its place, then its fields.
template <typename R>
ojson RecordJson(const Fields<R>& fields, const R& r, size_t index) {
    ojson o;
    o["index"] = index;
    return WriteFields(fields, r, std::move(o));
}

// Chosen over the one above by the type of the last argument: a Place writes "chunk" as well, a
// plain number just the index.
template <typename R>
ojson RecordJson(const Fields<R>& fields, const R& r, Place place) {
    ojson o;
    o["chunk"] = place.chunk;
    o["index"] = place.index;
    return WriteFields(fields, r, std::move(o));
}

// The records of a table, each as RecordJson writes it.
template <typename R>
auto Records(const Fields<R>& fields) {
    // The closure outlives this call but holds the table by reference, so it has to be given one
    // of the static tables.
    return [&fields](const R& r, size_t index) { return RecordJson(fields, r, index); };
}

}  // namespace

// Besides being what a user gets, this output is what EditFromJson compares a document with, so a
// key added or renamed here changes which documents are accepted. The keys of the editable
// sections have to be spelled as in kEdited.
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
    // "owner" is null for a model without INFO, which Owner accepts back. "ownerWarnings" is left
    // out then, so a document that gives it for such a model is refused as an unknown section.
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
    // Rows with an empty sSTAT are left out, but the index is still the row's place in the whole
    // table: with row 1 left out, the list shows 0 and then 2.
    for (size_t k = 0; k < m.materials.materials.size(); ++k)
        if (!m.materials.materials[k].sSTAT.empty()) materials.push_back(RecordJson(MaterialFields(), m.materials.materials[k], k));
    for (size_t k = 0; k < m.materials.elite.size(); ++k)
        if (!m.materials.elite[k].sSTAT.empty()) elite.push_back(EliteJson(m.materials.elite[k], k));
    doc["materials"] = std::move(materials);
    doc["eliteMaterials"] = std::move(elite);
    doc["textures"] = Table(m.textures.LMIP, Records(TextureFields()));
    doc["meshes"] = Table(m.meshes.MULT, Records(MeshFields()));
    doc["goblinMeshes"] = Table(m.meshes.GOBG, GoblinJson);
    doc["varyMeshes"] = Table(m.meshes.VARY, VaryJson);
    doc["joints"] = Table(s.DTRM.HIER, Records(JointFields()));
    doc["engineShapes"] = Table(s.DTRM.ETSH, Records(ShapeFields()));
    doc["engineBurns"] = Table(s.DTRM.BURN, Records(PointListFields<BurnEntry>()));
    doc["boundingPoints"] = Table(s.DTRM.BNDV, Records(PointListFields<BndvEntry>()));
    ojson lightChunks = ojson::array(), lights = ojson::array(), dockChunks = ojson::array(), paths = ojson::array();
    // The lights of the chunks go into one flat list, each with its chunk and its index within
    // that chunk. With chunks of two and three lights, the fifth item is chunk 1, index 2. The
    // chunks' own values stand in a separate list; the dock paths are handled alike.
    for (size_t k = 0; k < s.NAVL.size(); ++k) {
        lightChunks.push_back({{"index", k}, {"value", s.NAVL[k].nUnknown1}, {"lightCount", s.NAVL[k].nNumNAVL}});
        for (size_t i = 0; i < s.NAVL[k].lights.size(); ++i) lights.push_back(RecordJson(NavLightFields(), s.NAVL[k].lights[i], Place{k, i}));
    }
    for (size_t k = 0; k < s.DOCK.size(); ++k) {
        dockChunks.push_back({{"index", k}, {"pathCount", s.DOCK[k].nNumDockPaths}});
        for (size_t i = 0; i < s.DOCK[k].paths.size(); ++i) paths.push_back(RecordJson(DockPathFields(), s.DOCK[k].paths[i], Place{k, i}));
    }
    doc["navLightChunks"] = std::move(lightChunks);
    doc["navLights"] = std::move(lights);
    doc["dockChunks"] = std::move(dockChunks);
    doc["dockPaths"] = std::move(paths);
    doc["markers"] = Table(s.MRKR, Records(MarkerFields()));
    doc["glowMeshes"] = Table(s.GLOW, Records(GlowFields()));
    doc["collisionMeshes"] = Table(s.COLD, Records(ColdFields()));
    doc["battleScarMeshes"] = Table(s.BSRM, Records(BsrmFields()));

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
            x["position"] = Write(l.Position);
            x["colour"] = Write(l.Colour);
            x["secondColour"] = Write(l.SecondColour);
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

// The edits of a document, made one by one on a copy of the model.
class Edits {
public:
    // Copies the whole model, so that edits can be tried one after the other while the caller's
    // stays as it is, even when a later value is refused.
    Edits(const HodModel& model, std::filesystem::path folder) : work(model), folder(std::move(folder)) {}

    // An edit an operation made for the field at `path`: applied to the copy.
    template <typename Make>
    void Take(const std::string& path, Make&& make) {
        // `make` builds an edit from the copy and does not apply it. An EditError knows nothing of
        // the document, so it is turned into one that names the path; a JsonEditError already has
        // its place and goes on unchanged. The first matching handler is used, which is why that
        // one stands first.
        ModelEdit edit;
        try {
            edit = make();
        } catch (const JsonEditError&) {
            throw;
        } catch (const EditError& e) {
            Fail(path, e.what());
        }
        // Values equal to the model's end here, so they add nothing to the result or to the count
        // in its name.
        if (edit.Empty()) return;
        // Applied at once: the next operation checks its values against this copy, and
        // CombineEdits expects edits that build on one another.
        ApplyEdit(work, edit);
        edits.push_back(std::move(edit));
    }

    // The sections refer to the tables inside this copy, so it has to stay in place while they are
    // in use. An applied edit may move the records within a table; they are looked up again by
    // place and not kept by pointer across edits.
    HodModel work;
    std::vector<ModelEdit> edits;
    std::filesystem::path folder;  // the document's: image and OBJ files are named relative to it
};

// "a joint", "an engine burn": the kind of record a message is about.
std::string ANamed(std::string_view what) {
    const bool vowel = !what.empty() && std::string_view("aeiou").find(what.front()) != std::string_view::npos;
    return std::string(vowel ? "an " : "a ") + std::string(what);
}

// Where a record of a document stands in its table: its "index" (and
// "chunk"), or else its "name" (which only one record may have).
template <typename NameOf>
Place Locate(const json& item, const std::string& path, const char* what, const std::vector<size_t>& sizes,
             NameOf&& nameOf, bool chunked) {
    // "index" wins over "name". With both, the index finds the record and the name is a value to
    // set, which is how a record is renamed; with the name alone, the name only finds it. Items
    // are located one by one, so after a rename a later item has to use the new name.
    Place place;
    if (chunked && item.contains("chunk")) {
        const auto chunk = ToInt<int64_t>(item["chunk"], Key(path, "chunk"));
        // Read as a signed number and tested for negatives before the cast; otherwise -1 would
        // turn into a huge place.
        if (chunk < 0 || static_cast<size_t>(chunk) >= sizes.size())
            Fail(Key(path, "chunk"), "the model has no chunk " + std::to_string(chunk) + " of " + what + "s.");
        place.chunk = static_cast<size_t>(chunk);
    }
    if (item.contains("index")) {
        const auto index = ToInt<int64_t>(item["index"], Key(path, "index"));
        // An index alone is enough when there is one chunk. With two chunks, both may have a
        // record 0, and nothing would say which is meant.
        if (chunked && !item.contains("chunk") && sizes.size() != 1)
            Fail(path, ANamed(what) + " given by its index needs its \"chunk\" too.");
        if (index < 0 || sizes.empty() || static_cast<size_t>(index) >= sizes[place.chunk])
            Fail(Key(path, "index"), std::string("the model has no ") + what + " " + std::to_string(index) + ".");
        place.index = static_cast<size_t>(index);
        return place;
    }
    if (!item.contains("name")) Fail(path, ANamed(what) + " is found by its \"index\" or its \"name\"; this one has neither.");
    if (!item["name"].is_string()) WrongType(Key(path, "name"), item["name"], "a text");
    const std::string name = item["name"].get<std::string>();
    int found = 0;
    // Goes through the records of all chunks and does not stop at the first match, so that the
    // message can give the number of records with that name; the place of the first is the one
    // kept.
    for (size_t c = 0; c < sizes.size(); ++c)
        for (size_t i = 0; i < sizes[c]; ++i)
            if (nameOf(c, i) == name) {
                if (found++ == 0) place = {c, i};
            }
    if (found == 0) Fail(Key(path, "name"), std::string("the model has no ") + what + " named \"" + name + "\".");
    if (found > 1)
        Fail(Key(path, "name"), "the model has " + std::to_string(found) + " " + what + "s named \"" + name +
                                    "\"; give the one meant by its \"index\".");
    return place;
}

// Whether the item asks for `key` ("add", "remove"): true, false or absent.
bool Asks(const json& item, const char* key, const std::string& path) {
    // false counts as absent, so "add": false is accepted even in a section where nothing can be
    // added.
    if (!item.contains(key)) return false;
    if (!item[key].is_boolean()) WrongType(Key(path, key), item[key], "true or false");
    return item[key].get<bool>();
}

// One section of records the edits change field by field: each field the
// document gives is taken into a copy of its record and made an edit by
// `set`; a field no edit changes must hold the model's value.
template <typename R>
struct Section {
    Section(const char* what, const Fields<R>& fields) : what(what), fields(fields) {}

    // The section's one table.
    void Table(std::vector<R>& table) {
        // Holds the table itself by reference, not its records, so it keeps working when an edit
        // adds or removes some. The table has to be one of the working copy's.
        records = [&table](size_t) -> std::vector<R>& { return table; };
    }
    // A table in each of `count` chunks.
    void Chunked(size_t count, std::function<std::vector<R>&(size_t)> table) {
        // The number of chunks is fixed here, while the records in them are asked for anew. This
        // fits because these sections add and remove records within chunks, not chunks.
        chunks = count;
        chunked = true;
        records = std::move(table);
    }

    std::vector<size_t> Sizes() const {
        std::vector<size_t> sizes;
        // Counted at each call, since earlier items may have added or removed records.
        for (size_t c = 0; c < chunks; ++c) sizes.push_back(records(c).size());
        return sizes;
    }
    // The record at `p`; none when the document does not show it.
    const R* Record(Place p) const {
        // `p` has to be within the table. The pointer is good until the next edit is applied.
        const R& r = records(p.chunk)[p.index];
        return shown && !shown(r) ? nullptr : &r;
    }
    ojson Json(Place p) const {
        const R* r = Record(p);
        // A record that is not shown has no fields, not even an index, so Take refuses the first
        // key given for it and does not get as far as using the missing record.
        if (!r) return ojson::object();
        return chunked ? RecordJson(fields, *r, p) : RecordJson(fields, *r, p.index);
    }

    const char* what;  // a record in a sentence: "navigation light"
    const Fields<R>& fields;
    std::function<std::vector<R>&(size_t chunk)> records;
    size_t chunks = 1;
    bool chunked = false;
    std::function<bool(const R&)> shown;  // empty: every record
    // Builds the edit and leaves applying it to Take, unlike `add` and `remove`, which apply
    // theirs themselves.
    std::function<ModelEdit(Place, const R&)> set;
    // How records are added ("add": true) and taken out ("remove": true),
    // where the format allows it: `add` adds one for the document's item
    // and returns its place.
    std::function<Place(const json& item, const std::string& path)> add;
    std::function<void(Place, const std::string& path)> remove;
    // A field taken otherwise than into the record (a texture's "image"):
    // true when it was.
    std::function<bool(Place, const std::string& name, const json&, const std::string& path)> special;
};

// The items of the section's list (at `path`), taken in order, each against
// the model as the ones before it left it.
template <typename R>
void Take(Edits& e, const json& list, const std::string& path, const Section<R>& s) {
    if (!list.is_array()) WrongType(path, list, "a list");
    auto nameOf = [&](size_t c, size_t i) {
        const R* r = s.Record({c, i});
        return r ? Find(s.fields, "name")->write(*r).template get<std::string>() : std::string();
    };
    const char* what = s.what;
    // Places are those after the items before: once an item has removed marker 2, "index" 2 in the
    // next item means the marker that was 3.
    for (size_t n = 0; n < list.size(); ++n) {
        const json& item = list[n];
        const std::string at = At(path, n);
        if (!item.is_object()) WrongType(at, item, "an object");
        const bool add = Asks(item, "add", at), remove = Asks(item, "remove", at);
        // Testing `add` serves for both requests, as the sections that can add records can also
        // remove them.
        if ((add || remove) && !s.add)
            Fail(Key(at, add ? "add" : "remove"), ANamed(what) + " cannot be " + (add ? "added" : "taken out") + ".");
        if (add && remove) Fail(at, "a record cannot be both added and taken out.");
        if (remove) {
            const Place place = Locate(item, at, what, s.Sizes(), nameOf, s.chunked);
            // A removal takes the keys that find the record and nothing else, so that a value
            // meant for another record does not vanish unseen.
            for (const auto& [name, value] : item.items())
                if (name != "index" && name != "chunk" && name != "name" && name != "remove")
                    Fail(Key(at, name), ANamed(what) + " taken out takes no other values.");
            s.remove(place, at);
            continue;
        }
        if (add && item.contains("index"))
            Fail(Key(at, "index"), ANamed(what) + " added goes after the others; it takes no index.");
        // A new record is first put into the model with its defaults and its name. The item's
        // other fields then go through the same loop as for an existing record, so one added
        // record can make several edits.
        const Place place = add ? s.add(item, at) : Locate(item, at, what, s.Sizes(), nameOf, s.chunked);
        // The record as it stood before this item's fields, or as it was added. Fixed values are
        // compared with this even when an earlier field of the same item has changed them.
        const ojson actual = s.Json(place);
        for (const auto& [name, value] : item.items()) {
            const std::string fieldPath = Key(at, name);
            if (name == "add" || name == "remove") continue;
            // Asked before the check for known fields, because a key such as "image" is not among
            // those the model writes.
            if (s.special && s.special(place, name, value, fieldPath)) continue;
            if (!actual.contains(name)) Fail(fieldPath, ANamed(what) + " has no field \"" + name + "\".");
            // These two have already served to find the record. Coming after the check for known
            // fields, this still refuses a "chunk" in a section without chunks.
            if (name == "index" || name == "chunk") continue;
            const Field<R>* field = Find(s.fields, name);
            if (!field->read) {
                Same(value, actual.at(name), fieldPath);
                continue;
            }
            // Copied afresh for each field, because the edit for the previous one has already
            // changed the record. One edit to a field also lets a refusal name the very field: an
            // item with a new "name" and "parent" makes two edits.
            R next = *s.Record(place);
            field->read(next, value, fieldPath);
            e.Take(fieldPath, [&] { return s.set(place, next); });
        }
    }
}

// The chunk an added record goes into: its "chunk", or the first.
size_t ChunkFor(const json& item, const std::string& path, size_t chunks, const char* what) {
    // Reading it as uint32_t refuses negative numbers. A model without such chunks fails the next
    // test even for chunk 0, and the message then points at the item, as no "chunk" was given to
    // blame.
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

// A section of one table whose records the operation `set` changes.
template <typename R>
Section<R> TableSection(Edits& e, const char* what, const Fields<R>& fields, std::vector<R>& table,
                        ModelEdit (*set)(const HodModel&, size_t, const R&)) {
    // `table` has to belong to e.work: the operation reads that model, and the section must see
    // what it changes. The closure refers to `e`, so the section may not outlive it.
    Section<R> s(what, fields);
    s.Table(table);
    s.set = [&e, set](Place p, const R& r) { return set(e.work, p.index, r); };
    return s;
}

void Joints(Edits& e, const json& list, const std::string& path) {
    auto& joints = e.work.structure.DTRM.HIER;
    Section<HierJoint> s = TableSection(e, "joint", JointFields(), joints, SetJoint);
    s.add = [&](const json& item, const std::string& at) {
        // At the origin of its parent (the item's, or the root), unturned, of scale 1.
        HierJoint joint;
        joint.Scale = {1, 1, 1};
        // The last joint's ByteData and the first joint's name serve as defaults; in an empty
        // table the parent is left empty.
        if (!joints.empty()) {
            joint.ByteData = joints.back().ByteData;
            joint.sParent = joints.front().sName;
        }
        // Other kinds of record can borrow a name from the one they are copied from, but no two
        // joints may have the same name.
        if (!item.contains("name")) Fail(at, "a joint added needs its \"name\".");
        joint.sName = NameFor(item, at, std::string());
        // The parent is settled before the joint is added, since AddJoint puts it under that
        // joint. When the loop in Take comes to "parent" again, it finds the value already in
        // place.
        if (item.contains("parent")) joint.sParent = ToText(item["parent"], Key(at, "parent"), joint.sParent);
        e.Take(at, [&] { return AddJoint(e.work, joint); });
        // The new joint goes to the end of the table, and `joints` refers to the table in the
        // working copy, so its size already counts it.
        return Place{0, joints.size() - 1};
    };
    s.remove = [&](Place p, const std::string& at) { e.Take(at, [&] { return RemoveJoint(e.work, p.index); }); };
    Take(e, list, path, s);
}

void EngineShapes(Edits& e, const json& list, const std::string& path) {
    Take(e, list, path, TableSection(e, "engine shape", ShapeFields(), e.work.structure.DTRM.ETSH, SetEngineShape));
}

void EngineBurns(Edits& e, const json& list, const std::string& path) {
    Take(e, list, path,
         TableSection(e, "engine burn", PointListFields<BurnEntry>(), e.work.structure.DTRM.BURN, SetEngineBurn));
}

void BoundingPoints(Edits& e, const json& list, const std::string& path) {
    Take(e, list, path,
         TableSection(e, "bounding points record", PointListFields<BndvEntry>(), e.work.structure.DTRM.BNDV,
                      SetBoundingPoints));
}

void NavLights(Edits& e, const json& list, const std::string& path) {
    auto& navl = e.work.structure.NAVL;
    Section<NavLight> s("navigation light", NavLightFields());
    // The lambdas refer to the locals and to `e`; the section is used up by Take before this
    // function returns.
    s.Chunked(navl.size(), [&](size_t c) -> std::vector<NavLight>& { return navl[c].lights; });
    s.set = [&](Place p, const NavLight& l) { return SetNavLight(e.work, p.chunk, p.index, l); };
    s.add = [&](const json& item, const std::string& at) {
        const size_t chunk = ChunkFor(item, at, navl.size(), "NAVL");
        // A copy of the chunk's last light, or a white one.
        NavLight light;
        light.sType = "default";
        light.Colour = light.ColourInFile = {1, 1, 1, 1};
        // Replaces the defaults as a whole when the chunk has a light. Without a "name" in the
        // item, the new light keeps the name of the one copied.
        if (!navl[chunk].lights.empty()) light = navl[chunk].lights.back();
        light.sName = NameFor(item, at, light.sName);
        e.Take(at, [&] { return AddNavLight(e.work, chunk, light); });
        return Place{chunk, navl[chunk].lights.size() - 1};
    };
    s.remove = [&](Place p, const std::string& at) {
        e.Take(at, [&] { return RemoveNavLight(e.work, p.chunk, p.index); });
    };
    Take(e, list, path, s);
}

void DockPaths(Edits& e, const json& list, const std::string& path) {
    auto& dock = e.work.structure.DOCK;
    Section<DockPath> s("dock path", DockPathFields());
    s.Chunked(dock.size(), [&](size_t c) -> std::vector<DockPath>& { return dock[c].paths; });
    s.set = [&](Place p, const DockPath& d) { return SetDockPath(e.work, p.chunk, p.index, d); };
    s.add = [&](const json& item, const std::string& at) {
        const size_t chunk = ChunkFor(item, at, dock.size(), "DOCK");
        // A copy of the chunk's last path, or one without points.
        DockPath added;
        // With nine values to a point, "flags" has five in points given for this path. When the
        // chunk has a path, the copy replaces this together with the points, and the item's
        // "points" then start from the copied ones.
        added.nUnknown2 = 9;
        if (!dock[chunk].paths.empty()) added = dock[chunk].paths.back();
        added.sName = NameFor(item, at, added.sName);
        e.Take(at, [&] { return AddDockPath(e.work, chunk, added); });
        return Place{chunk, dock[chunk].paths.size() - 1};
    };
    s.remove = [&](Place p, const std::string& at) {
        e.Take(at, [&] { return RemoveDockPath(e.work, p.chunk, p.index); });
    };
    Take(e, list, path, s);
}

void Markers(Edits& e, const json& list, const std::string& path) {
    auto& markers = e.work.structure.MRKR;
    Section<MarkerRecord> s = TableSection(e, "marker", MarkerFields(), markers, SetMarker);
    s.add = [&](const json& item, const std::string& at) {
        // A copy of the last marker (its key frames with it), or one under the root.
        MarkerRecord added;
        if (!e.work.structure.DTRM.HIER.empty()) added.sParent = e.work.structure.DTRM.HIER.front().sName;
        // The copy overwrites the parent set just before, so the first joint is the parent only of
        // a model's first marker, unless the item gives another.
        if (!markers.empty()) added = markers.back();
        added.sName = NameFor(item, at, added.sName);
        e.Take(at, [&] { return AddMarker(e.work, added); });
        return Place{0, markers.size() - 1};
    };
    s.remove = [&](Place p, const std::string& at) { e.Take(at, [&] { return RemoveMarker(e.work, p.index); }); };
    Take(e, list, path, s);
}

void Materials(Edits& e, const json& list, const std::string& path) {
    Section<STATRecord> s = TableSection(e, "material", MaterialFields(), e.work.materials.materials, SetMaterial);
    s.shown = [](const STATRecord& r) { return !r.sSTAT.empty(); };  // NRML STAT ones only
    Take(e, list, path, s);
}

void Textures(Edits& e, const json& list, const std::string& path) {
    auto& textures = e.work.textures.LMIP;
    Section<LMIPRecord> t("texture", TextureFields());
    t.Table(textures);
    t.set = [&](Place p, const LMIPRecord& next) {
        // Take changes one field at a time, so the name or the format differs, not both. The
        // reference holds because no edit is applied until this function has returned.
        const LMIPRecord& old = textures[p.index];
        if (next.sName != old.sName) return SetTextureName(e.work, p.index, next.sName);
        if (next.sType == old.sType) return ModelEdit();
        // Another format: the texture's own pixels encoded in it.
        std::string why;
        // Decodes the largest level; ReplaceTexture makes the smaller ones from it, so the old
        // smaller levels are not kept. Going from one DXT format to another compresses pixels that
        // were compressed before. The EditError below gets its path from Edits::Take.
        const std::optional<TextureImage> pixels = DecodeTextureLevel(old, 0, &why);
        if (!pixels) throw EditError("the texture's pixels cannot be read to be encoded anew: " + why + ".");
        return ReplaceTexture(e.work, p.index, *pixels, next.sType);
    };
    t.special = [&](Place p, const std::string& name, const json& v, const std::string& at) {
        if (name != "image") return false;
        if (!v.is_string()) WrongType(at, v, "the name of an image file");
        const std::string text = v.get<std::string>();
        // The document's text is UTF-8. A path made from a plain std::string would be read in the
        // system's code page on Windows, and names with other letters would miss their files.
        const std::u8string utf8(text.begin(), text.end());
        const std::filesystem::path file = e.folder / std::filesystem::path(utf8);
        // The file is read inside the lambda so that an EditError from the reading is reported at
        // this key. The format is the texture's at this moment: keys come sorted, so a "format" in
        // the same item has already been applied and the image is encoded in it.
        e.Take(at, [&] { return ReplaceTexture(e.work, p.index, ReadImageFile(file), textures[p.index].sType); });
        return true;
    };
    Take(e, list, path, t);
}

void Meshes(Edits& e, const json& list, const std::string& path) {
    auto& meshes = e.work.meshes.MULT;
    Section<MULTRecord> m = TableSection(e, "mesh", MeshFields(), meshes, SetMesh);
    m.special = [&](Place p, const std::string& name, const json& v, const std::string& levels) {
        if (name != "levels") return false;
        // A level given an "obj" takes the mesh of that OBJ file; the rest must be the model's.
        const MULTRecord mesh = meshes[p.index];
        if (!v.is_array()) WrongType(levels, v, "a list");
        // Fewer levels may be given, but they go by place: [{}, {"obj": "b.obj"}] replaces level 1
        // and leaves the others alone.
        if (v.size() > mesh.BMSH.size())
            Fail(levels, "the mesh has " + std::to_string(mesh.BMSH.size()) + " levels, not " + std::to_string(v.size()) + ".");
        const ojson actual = Find(MeshFields(), "levels")->write(mesh);
        for (size_t k = 0; k < v.size(); ++k) {
            const std::string at = At(levels, k);
            if (!v[k].is_object()) WrongType(at, v[k], "an object");
            for (const auto& [field, value] : v[k].items()) {
                if (field != "obj") {
                    // Has to come before the value is looked up: on a const object, operator[]
                    // with a missing key is undefined behaviour in nlohmann's library.
                    if (!actual[k].contains(field)) Fail(Key(at, field), "a level has no field \"" + field + "\".");
                    Same(value, actual[k][field], Key(at, field));
                    continue;
                }
                if (!value.is_string()) WrongType(Key(at, field), value, "the name of an OBJ file");
                const std::string text = value.get<std::string>();
                const std::filesystem::path file = e.folder / std::filesystem::path(std::u8string(text.begin(), text.end()));
                e.Take(Key(at, field), [&] { return ReplaceMeshLevel(e.work, p.index, k, ReadObjMesh(file)); });
            }
        }
        return true;
    };
    Take(e, list, path, m);
}

void GlowMeshes(Edits& e, const json& list, const std::string& path) {
    Take(e, list, path, TableSection(e, "glow mesh", GlowFields(), e.work.structure.GLOW, SetGlow));
}

void CollisionMeshes(Edits& e, const json& list, const std::string& path) {
    Take(e, list, path, TableSection(e, "collision mesh", ColdFields(), e.work.structure.COLD, SetCollision));
}

void BattleScarMeshes(Edits& e, const json& list, const std::string& path) {
    Take(e, list, path, TableSection(e, "battle-scar mesh", BsrmFields(), e.work.structure.BSRM, SetBattleScar));
}

// The owner's name; a model without one gets one.
void Owner(Edits& e, const json& owner, const std::string& path) {
    // null is what ModelToJson writes for a model without an owner, so it passes there as no
    // change.
    if (owner.is_null()) {
        if (e.work.structure.hasINFO) Fail(path, "the owner cannot be taken away; give a name.");
        return;
    }
    const std::string name = ToText(owner, path, e.work.structure.INFO.sName);
    e.Take(path, [&] { return SetOwnerName(e.work, name); });
}

// The values of the document the edits change, in the order they are
// taken; every other value must be the model's.
struct EditedSection {
    const char* key;
    // Makes and applies the section's edits through the Edits given; it throws at the first value
    // that is refused.
    void (*take)(Edits&, const json& value, const std::string& path);
};
// The order counts, since a section sees the model as those above it left it. A marker can have as
// its parent a joint added in the same document. After a joint is renamed, the sections below it
// are judged against the new name, whereas a mesh's "joint" is taken before the joints and goes by
// the names as they stood.
const EditedSection kEdited[] = {
    {"owner", Owner},
    {"materials", Materials},
    {"textures", Textures},
    {"meshes", Meshes},
    {"joints", Joints},
    {"engineShapes", EngineShapes},
    {"engineBurns", EngineBurns},
    {"boundingPoints", BoundingPoints},
    {"navLights", NavLights},
    {"dockPaths", DockPaths},
    {"markers", Markers},
    {"glowMeshes", GlowMeshes},
    {"collisionMeshes", CollisionMeshes},
    {"battleScarMeshes", BattleScarMeshes},
};

}  // namespace

// Works in two passes. The first checks the section names and the sections that cannot be edited,
// before any edit is made; the second makes the edits. On failure it throws and returns nothing,
// so a caller applies a document as a whole or not at all.
ModelEdit EditFromJson(const HodModel& model, const json& document, const std::filesystem::path& folder) {
    if (!document.is_object()) WrongType("", document, "an object");
    const ojson actual = ModelToJson(model);
    for (const auto& [key, value] : document.items()) {
        // The file name is not a value of the model: any text will do, and it is not compared.
        if (key == "file") {
            if (!value.is_string()) WrongType("/file", value, "a text");
            continue;
        }
        if (!actual.contains(key)) Fail(Key("", key), "the document has no section \"" + key + "\".");
        bool edited = false;
        for (const EditedSection& e : kEdited) edited = edited || key == e.key;
        if (!edited) Same(value, actual.at(key), Key("", key));
    }
    Edits edits(model, folder);
    // Follows the order of kEdited, whatever order the document's keys have.
    for (const EditedSection& e : kEdited)
        if (document.contains(e.key)) e.take(edits, document[e.key], Key("", e.key));
    // A single edit keeps its own name, such as "Joint Root: offset". Otherwise the count is
    // named, and a document that changes nothing gives "0 edits from JSON" with no changes in it.
    // The name is made before the edits are moved away in the next step.
    std::string name = edits.edits.size() == 1 ? edits.edits.front().name
                                               : std::to_string(edits.edits.size()) + " edits from JSON";
    return CombineEdits(std::move(name), std::move(edits.edits));
}

}  // namespace tessary
