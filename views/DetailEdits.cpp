/*
 * Turns the text typed into one details row into a ModelEdit. EditOfRow picks the record by the
 * node's kind and indices, while the row's key picks the field inside it, as in "point:3" or
 * "light:1:2.size". Apart from the owner's name, the record is copied, the copy is changed with
 * the text or with numbers parsed by Numbers, and the copy goes to the Set function for that kind
 * of record, so the model stays const throughout. Input that does not parse, or a key that leads
 * nowhere, ends in an EditError whose sentence is partly worded from the same key.
 */
#include "views/DetailEdits.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/Text.h"

namespace tessary {

namespace {

// Takes off blanks and tabs only. A text of nothing else comes back empty, which the number
// parsers then refuse. The result is a view into the caller's text, so that text has to outlive
// it.
std::string_view Trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// The field's name in a sentence: "the offset", "the tolerance".
std::string FieldWords(std::string_view key) {
    // The part before the first ":" or "." is the default, and whatever follows the last "."
    // replaces it: "tolerance:4" gives "tolerance", "light:1:2.size" gives "size".
    std::string words(key.substr(0, key.find_first_of(":.")));
    if (const size_t dot = key.rfind('.'); dot != std::string_view::npos) words = std::string(key.substr(dot + 1));
    if (words == "bytes") return "the byte data";
    if (words == "point" || words == "group") return "a point";
    // Tested on the whole key, since "values:3" is the list of one dock point, while the bare
    // "values" of a path has no colon and becomes "the values".
    if (key.rfind("values:", 0) == 0) return "the point's list of values";
    return "the " + words;
}

// The text's numbers, parted by "|", as the row shows them.
class Numbers {
public:
    // Holds three views and copies nothing, so the typed text, the decimal point and the key must
    // live as long as the object. Parsing waits for a call to Reals, Floats or Ints, so a row that
    // takes plain text never fails for not being a number.
    Numbers(std::string_view text, std::string_view point, std::string_view key)
        : text_(text), point_(point), key_(key) {}

    // Gives exactly `count` values or throws, as Floats and Ints do, so callers index the result
    // without looking at its size. `example` serves only the error messages.
    std::vector<double> Reals(size_t count, const char* example) const {
        std::vector<double> values;
        for (const std::string_view part : Parts(count, example)) {
            std::string plain(part);
            // std::from_chars reads only "." whatever the locale, so another decimal point is
            // swapped first: with "," as the point, "1,5" becomes "1.5", and a "." typed anyway
            // still parses. An empty point has to be skipped, because searching for it would match
            // at every position.
            if (point_ != "." && !point_.empty())
                for (size_t at = plain.find(point_); at != std::string::npos; at = plain.find(point_, at + 1))
                    plain.replace(at, point_.size(), ".");
            double v = 0;
            const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
            // The end test refuses a number with something behind it: "12abc" parses as 12 but
            // stops early. A blank part, as in "1 | | 2", fails here too.
            if (error != std::errc() || end != plain.data() + plain.size() || plain.empty())
                throw EditError("\"" + Cp1252ToUtf8(part) + "\" is not a number: " + FieldWords(key_) + " takes " +
                                Count(count) + ", as " + example + ".");
            values.push_back(v);
        }
        return values;
    }
    // Goes through doubles so that a value such as 1e39, which a double holds but a float does
    // not, is refused with a message of its own before the narrowing cast.
    std::vector<float> Floats(size_t count, const char* example) const {
        std::vector<float> values;
        const std::vector<double> reals = Reals(count, example);
        for (size_t i = 0; i < reals.size(); ++i) {
            if (reals[i] > std::numeric_limits<float>::max() || reals[i] < -std::numeric_limits<float>::max())
                throw EditError(Cp1252ToUtf8(Parts(count, example)[i]) + " is too large for " + FieldWords(key_) + ".");
            values.push_back(static_cast<float>(reals[i]));
        }
        return values;
    }
    // Whole numbers from `low` to `high`; "0x" before one in hexadecimal.
    std::vector<int64_t> Ints(size_t count, int64_t low, int64_t high, const char* example) const {
        std::vector<int64_t> values;
        for (const std::string_view part : Parts(count, example)) {
            std::string_view digits = part;
            int base = 10;
            bool negative = false;
            // The sign comes off before the prefix is looked for, so "-0x10" reads as -16.
            // std::from_chars takes no "0x" itself, hence the cut. A bare "0x" is too short for
            // the prefix test, stays decimal and fails at the "x".
            if (!digits.empty() && digits.front() == '-') negative = true, digits.remove_prefix(1);
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
                base = 16, digits.remove_prefix(2);
            uint64_t v = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
            if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
                throw EditError("\"" + Cp1252ToUtf8(part) + "\" is not a whole number: " + FieldWords(key_) +
                                " takes " + Count(count) + ", as " + example + ".");
            const int64_t n = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
            // Both bounds are inclusive: with 0 to 255, "0xFF" passes as 255, while "256" and "-1"
            // are refused and the message names the bounds.
            if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) || n < low || n > high)
                throw EditError(Cp1252ToUtf8(part) + " does not fit " + FieldWords(key_) + ": it takes " +
                                std::to_string(low) + " to " + std::to_string(high) + ".");
            values.push_back(n);
        }
        return values;
    }

private:
    // Only 0 to 10 have words. The 11 tested below is the length of the table, so the two must
    // change together.
    static std::string Count(size_t count) {
        static const char* const words[] = {"no number", "one number", "two numbers", "three numbers",
                                            "four numbers", "five numbers", "six numbers", "seven numbers",
                                            "eight numbers", "nine numbers", "ten numbers"};
        return count < 11 ? words[count] : std::to_string(count) + " numbers";
    }
    // Splits at each "|" and trims the parts. There is one part more than there are bars, so an
    // empty text is one blank part, not none, and is left for the parser to refuse. Any other
    // count than the one asked for throws: "1 | 2" for three numbers is reported as holding 2.
    std::vector<std::string_view> Parts(size_t count, const char* example) const {
        std::vector<std::string_view> parts;
        std::string_view rest = text_;
        for (;;) {
            const size_t bar = rest.find('|');
            parts.push_back(Trim(rest.substr(0, bar)));
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
        if (parts.size() != count) {
            std::string field = FieldWords(key_);
            // Puts a capital at the start of the sentence. The sum needs a lower-case ASCII
            // letter, which holds because FieldWords begins with "the" or "a".
            field[0] = static_cast<char>(field[0] - 'a' + 'A');
            throw EditError(field + " takes " + Count(count) + " parted by \"|\", as " + example +
                            "; \"" + Cp1252ToUtf8(text_) + "\" holds " + std::to_string(parts.size()) + ".");
        }
        return parts;
    }

    std::string_view text_;
    std::string_view point_;
    std::string_view key_;
};

// The three indices hold because Floats returns three values or throws.
Coord CoordOf(const Numbers& n) {
    const std::vector<float> v = n.Floats(3, "0 | 1.5 | -2");
    return {v[0], v[1], v[2]};
}

// "point:3" -> 3; "light:1:2.size" -> {1, 2} and "size".
size_t Place(std::string_view key, size_t which = 0) {
    // `which` counts colons from 0. In "light:1:2.size" the search stops behind the first colon
    // for 0 and behind the second for 1, and parsing ends at the first character that is no digit,
    // giving 1 and 2. A key with too few colons is refused.
    size_t at = 0;
    for (size_t k = 0; k <= which; ++k) {
        at = key.find(':', at);
        if (at == std::string_view::npos) throw EditError("This row cannot be edited.");
        ++at;
    }
    size_t v = 0;
    std::from_chars(key.data() + at, key.data() + key.size(), v);
    return v;
}

// Returns a changed copy of the light with its other fields as they were. A light's own node and a
// "light:" row under a joint both come through here, the latter with the field's name already cut
// out of its key. Size, phase and frequency share one triple, as its x, y and z.
NavLight LightWith(const NavLight& old, std::string_view field, std::string_view text, const Numbers& n) {
    NavLight v = old;
    if (field == "name") {
        v.sName = std::string(text);
    } else if (field == "type") {
        v.sType = std::string(text);
    } else if (field == "colour") {
        const std::vector<float> c = n.Floats(4, "1 | 0.5 | 0 | 1");
        for (size_t i = 0; i < 4; ++i) v.Colour[i] = c[i];
    } else if (field == "size") {
        v.Coords.x = n.Floats(1, "2.5")[0];
    } else if (field == "phase") {
        v.Coords.y = n.Floats(1, "0.5")[0];
    } else if (field == "frequency") {
        v.Coords.z = n.Floats(1, "1")[0];
    } else if (field == "distance") {
        v.fUnknown3 = n.Floats(1, "0")[0];
    } else if (field == "flags") {
        // The range is unsigned though the field is signed, so that all 16 bits can be typed:
        // 0x8000 is stored as -32768.
        v.nUnknown4 = static_cast<int16_t>(n.Ints(1, 0, 0xFFFF, "0x0001")[0]);
    } else if (field == "value") {
        v.nUnknown2 = static_cast<int32_t>(n.Ints(1, INT32_MIN, INT32_MAX, "0")[0]);
    } else {
        throw EditError("This row cannot be edited.");
    }
    return v;
}

// A number as typed back: whole ones without a fraction.
std::string FormatWhole(double v) {
    // Nine significant digits are enough to tell any two floats apart. 5.0 prints as "5" and 2.5
    // as "2.5". Used for the messages about a dock point's values.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Dock points keep floats and whole numbers in one int32 array, so a float goes in as its bit
// pattern: 5.0f becomes 0x40A00000, where a plain cast would store 5. memcpy moves the bits
// without breaking the aliasing rules.
int32_t FloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

ModelEdit JointEdit(const HodModel& model, size_t index, const std::string& key, std::string_view text,
                    const Numbers& n) {
    const auto& joints = model.structure.DTRM.HIER;
    if (index >= joints.size()) throw EditError("This joint's fields could not be read; it cannot be edited.");
    // Such a row changes a NAVL record and not the joint: "light:1:2.size" is light 2 of list 1.
    // Both indices are checked before use, and the part behind the "." goes to LightWith as the
    // field.
    if (key.rfind("light:", 0) == 0) {
        const size_t navl = Place(key, 0), light = Place(key, 1);
        const auto& s = model.structure;
        if (navl >= s.NAVL.size() || light >= s.NAVL[navl].lights.size())
            throw EditError("The model has no such navigation light.");
        return SetNavLight(model, navl, light,
                           LightWith(s.NAVL[navl].lights[light], key.substr(key.find('.') + 1), text, n));
    }
    // SetJoint takes a whole joint, so the copy carries over the fields that were not typed. Note
    // that the row keyed "orientation" writes the Shear field.
    HierJoint v = joints[index];
    if (key == "name") v.sName = std::string(text);
    else if (key == "parent") v.sParent = std::string(text);
    else if (key == "offset") v.Offset = CoordOf(n);
    else if (key == "rotation") v.Rotation = CoordOf(n);
    else if (key == "scale") v.Scale = CoordOf(n);
    else if (key == "orientation") v.Shear = CoordOf(n);
    else if (key == "bytes") {
        const std::vector<int64_t> b = n.Ints(3, 0, 255, "1 | 2 | 255");
        for (size_t i = 0; i < 3; ++i) v.ByteData[i] = static_cast<uint8_t>(b[i]);
    } else throw EditError("This row cannot be edited.");
    return SetJoint(model, index, v);
}

// A material's name, shader or a layer's texture: by its name as the texture
// list shows it, or by its number.
ModelEdit MaterialEdit(const HodModel& model, const std::string& key, std::string_view text) {
    const size_t m = Place(key);
    const auto& materials = model.materials.materials;
    // Keys count from 0, but the messages count from 1, so "material:2.name" in a model with two
    // materials is refused as material 3.
    if (m >= materials.size()) throw EditError("The model has no material " + std::to_string(m + 1) + ".");
    STATRecord v = materials[m];
    // Splits at the first ".": "material:2.layer:1" leaves "layer:1", from which Place can then
    // take the layer's own number.
    const std::string field = key.substr(key.find('.') + 1);
    if (field == "name") {
        v.sName = std::string(text);
    } else if (field == "shader") {
        v.sType = std::string(text);
    } else if (field.rfind("layer:", 0) == 0) {
        const size_t l = Place(field);
        if (l >= v.layers.size()) throw EditError("The material has no layer " + std::to_string(l + 1) + ".");
        const auto& textures = model.textures.LMIP;
        const std::string_view name = Trim(text);
        // The table's size stands for "not found". The name is tried before the number, so a
        // texture named "7" wins over texture number 7, and of two textures with the same name the
        // first is taken.
        size_t found = textures.size();
        for (size_t t = 0; t < textures.size() && found == textures.size(); ++t)
            if (textures[t].sDDSLongName == name) found = t;
        if (found == textures.size()) {
            // No texture has this name, so the whole text must be a number: "3b" is refused as an
            // unknown name, not read as 3.
            int64_t number = -1;
            const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
            if (error != std::errc() || end != name.data() + name.size())
                throw EditError("The model has no texture \"" + Cp1252ToUtf8(name) +
                                "\": a layer takes the name of one of its textures, or its number from 0.");
            if (number < 0 || number > INT32_MAX)
                throw EditError(Cp1252ToUtf8(name) + " is no texture's number: the model's textures are numbered 0 to " +
                                std::to_string(static_cast<int64_t>(textures.size()) - 1) + ".");
            found = static_cast<size_t>(number);
        }
        v.layers[l].nTextureIndex = static_cast<int32_t>(found);
    } else {
        throw EditError("This row cannot be edited.");
    }
    return SetMaterial(model, m, v);
}

// Shared by engine shapes, engine burns and bounding points, whose entry types differ but have the
// same member names. "value" passes through without a change because its type is not shared:
// EditOfRow reads it as a float for a burn and as a whole number for bounding points before
// calling this.
template <typename Entry>
void EntryWith(Entry& v, const std::string& key, std::string_view text, const Numbers& n) {
    if (key == "name") v.sName = std::string(text);
    else if (key == "parent") v.sParent = std::string(text);
    else if (key.rfind("point:", 0) == 0) {
        const size_t at = Place(key);
        if (at >= v.Coords.size()) throw EditError("The list has no point " + std::to_string(at + 1) + ".");
        v.Coords[at] = CoordOf(n);
    } else if (key != "value") throw EditError("This row cannot be edited.");
}

}  // namespace

ModelEdit EditOfRow(const HodModel& model, const HierarchyNode& node, const DetailRow& row, std::string_view typed,
                    std::string_view decimalPoint) {
    if (row.edit.empty()) throw EditError("This row cannot be edited.");
    const std::string& key = row.edit;
    const std::string_view text = typed;
    // Numbers are cut from the trimmed text, but names below use the text as typed, so blanks
    // around a name are kept.
    const Numbers n(Trim(typed), decimalPoint, key);
    const StructureTables& s = model.structure;
    const DtrmRecord& d = s.DTRM;
    // Owner and material rows are settled by the key alone, before the node's kind and index are
    // looked at.
    if (key == "owner") return SetOwnerName(model, text);
    if (key.rfind("material:", 0) == 0) return MaterialEdit(model, key, text);
    // Apart from joints, which JointEdit checks itself, an index outside its table breaks out of
    // the switch to the last throw, while an unknown key throws on the spot.
    switch (node.kind) {
        case TreeNodeKind::Joint: return JointEdit(model, node.index, key, text, n);
        case TreeNodeKind::NavLight: {
            if (node.index >= s.NAVL.size() || node.item >= s.NAVL[node.index].lights.size()) break;
            return SetNavLight(model, node.index, node.item, LightWith(s.NAVL[node.index].lights[node.item], key, text, n));
        }
        case TreeNodeKind::Marker: {
            if (node.index >= s.MRKR.size()) break;
            MarkerRecord v = s.MRKR[node.index];
            // The value stands at 0, the position at 1 to 3 and the rotation at 4 to 6, so the
            // third number of a rotation lands in values[6]. All seven are unpacked first because
            // MarkerBlock below builds the block from the full set.
            std::array<double, 7> values = MarkerValues(v);
            if (key == "name") v.sName = std::string(text);
            else if (key == "parent") v.sParent = std::string(text);
            else if (key == "value") values[0] = n.Reals(1, "0")[0];
            else if (key == "position" || key == "rotation") {
                const std::vector<double> p = n.Reals(3, "0 | 1.5 | -2");
                for (size_t i = 0; i < 3; ++i) values[(key == "position" ? 1 : 4) + i] = p[i];
            } else throw EditError("This row cannot be edited.");
            v.Block = MarkerBlock(values);
            return SetMarker(model, node.index, v);
        }
        case TreeNodeKind::DockPath: {
            if (node.index >= s.DOCK.size() || node.item >= s.DOCK[node.index].paths.size()) break;
            DockPath v = s.DOCK[node.index].paths[node.item];
            // A point has ten values when the path's nUnknown2 is 10, and nine otherwise. This
            // fixes how many numbers the "values" row of a point takes, and its "flags" row takes
            // those behind the first four: six or five.
            const size_t values = v.nUnknown2 == 10 ? 10 : 9;
            if (key == "name") v.sName = std::string(text);
            else if (key == "parent") v.sAttach = std::string(text);
            else if (key == "can dock") v.sCanDockList = std::string(text);
            else if (key == "share list") v.sShareList = std::string(text);
            else if (key == "values") {
                const std::vector<int64_t> k = n.Ints(6, INT32_MIN, INT32_MAX, "0 | 9 | 0 | 0 | 1 | 0");
                // The typed order is the order of these pointers. The second number is nUnknown2,
                // so changing it also changes how many values a point's rows will take once the
                // edit is applied.
                int32_t* fields[] = {&v.nUnknown1, &v.nUnknown2, &v.nUnknown3, &v.nUnknown4, &v.nUnknown5, &v.nUnknown6};
                for (size_t i = 0; i < 6; ++i) *fields[i] = static_cast<int32_t>(k[i]);
            } else {
                const size_t at = Place(key);
                if (at >= v.points.size()) throw EditError("The path has no point " + std::to_string(at + 1) + ".");
                // A reference into the copied path, so what is written through it reaches
                // SetDockPath below.
                PathPoint& p = v.points[at];
                const std::string field = key.substr(0, key.find(':'));
                if (field == "point") p.Position = CoordOf(n);
                else if (field == "angle") p.Angle = CoordOf(n);
                else if (field == "tolerance") p.values[1] = FloatBits(n.Floats(1, "10")[0]);
                else if (field == "speed") p.values[3] = FloatBits(n.Floats(1, "50")[0]);
                else if (field == "values") {
                    // The second and fourth are floats (tolerance, speed), the others whole numbers.
                    const char* example = values == 10 ? "1 | 5 | 0 | 50 | 1 | 1 | 0 | 0 | 1 | 0" : "1 | 5 | 0 | 50 | 1 | 1 | 0 | 0 | 1";
                    // Floats and whole numbers stand mixed in one text, so all are read as
                    // doubles, which hold every int32 exactly, and are then stored by position: "1
                    // | 5 | ..." puts a plain 1 in values[0] but the bits of 5.0f in values[1].
                    const std::vector<double> r = n.Reals(values, example);
                    for (size_t i = 0; i < values; ++i) {
                        const std::string number = FormatWhole(r[i]);
                        if (i == 1 || i == 3) {
                            if (std::fabs(r[i]) > std::numeric_limits<float>::max())
                                throw EditError(number + " is too large for the point's " + (i == 1 ? "tolerance" : "speed") + ".");
                            p.values[i] = FloatBits(static_cast<float>(r[i]));
                        } else {
                            // The floor test refuses 2.5, and also a NaN, which is unequal to
                            // itself. The bounds must come before the cast, since converting a
                            // double outside the int32 range is undefined.
                            if (r[i] != std::floor(r[i]) || r[i] < INT32_MIN || r[i] > INT32_MAX)
                                throw EditError(number + " does not fit value " + std::to_string(i + 1) +
                                                " of the point: it takes a whole number from " + std::to_string(INT32_MIN) +
                                                " to " + std::to_string(INT32_MAX) + ".");
                            p.values[i] = static_cast<int32_t>(r[i]);
                        }
                    }
                } else if (field == "flags") {
                    const std::vector<int64_t> f = n.Ints(values - 4, INT32_MIN, INT32_MAX, values == 10 ? "0 | 1 | 0 | 0 | 1 | 0" : "0 | 1 | 0 | 0 | 1");
                    // The first number typed belongs to values[4], so with nine values the five
                    // flags fill values[4] to values[8] and the first four stay as they were.
                    for (size_t i = 4; i < values; ++i) p.values[i] = static_cast<int32_t>(f[i - 4]);
                } else throw EditError("This row cannot be edited.");
            }
            return SetDockPath(model, node.index, node.item, v);
        }
        case TreeNodeKind::EngineShape: {
            if (node.index >= d.ETSH.size()) break;
            DetailEntry v = d.ETSH[node.index];
            if (key.rfind("group:", 0) == 0) {
                // "group:0:4" is point 4 of group 0. Both indices are tested, the group first,
                // because the second test reads from it.
                const size_t g = Place(key, 0), at = Place(key, 1);
                if (g >= v.groups.size() || at >= v.groups[g].size()) throw EditError("The shape has no such point.");
                v.groups[g][at] = CoordOf(n);
            } else {
                EntryWith(v, key, text, n);
            }
            return SetEngineShape(model, node.index, v);
        }
        case TreeNodeKind::EngineBurn: {
            if (node.index >= d.BURN.size()) break;
            BurnEntry v = d.BURN[node.index];
            if (key == "value") v.nUnknown1 = n.Floats(1, "0")[0];
            EntryWith(v, key, text, n);
            return SetEngineBurn(model, node.index, v);
        }
        case TreeNodeKind::BoundingPoints: {
            if (node.index >= d.BNDV.size()) break;
            BndvEntry v = d.BNDV[node.index];
            if (key == "value") v.nUnknown1 = static_cast<int32_t>(n.Ints(1, INT32_MIN, INT32_MAX, "0")[0]);
            EntryWith(v, key, text, n);
            return SetBoundingPoints(model, node.index, v);
        }
        default: throw EditError("This row cannot be edited.");
    }
    throw EditError("Its record is not in the model; it cannot be edited.");
}

}  // namespace tessary
