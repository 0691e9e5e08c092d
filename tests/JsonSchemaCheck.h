/*
 * Walks a document and its schema together, descending into array items and object members and
 * adding a line to one shared list for each mismatch. Most keywords are judged independently, so
 * one value can give several lines; a wrong type or an unresolved reference ends the check of that
 * value at once. Alternatives are tried on the same list, which is then cut back. Because the list
 * is a member, one object must not run two checks at the same time.
 */
#pragma once

// A check of a JSON document against a JSON Schema, of the parts of the
// schema language the schemas in docs/ use: type, properties, required,
// additionalProperties (false), items, minItems, maxItems, oneOf, enum,
// const, pattern, minimum, maximum and $ref to "#/$defs/NAME".

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessary::test {

class JsonSchemaCheck {
public:
    explicit JsonSchemaCheck(nlohmann::json schema) : root_(std::move(schema)) {}

    // What of `document` does not follow the schema: one line each, with its
    // JSON Pointer; empty when it follows it.
    std::vector<std::string> Problems(const nlohmann::json& document) {
        // Drops the lines of an earlier call, so one checker can serve several documents.
        problems_.clear();
        Check(document, root_, "");
        return problems_;
    }

private:
    static bool HasType(const nlohmann::json& v, const std::string& type) {
        if (type == "object") return v.is_object();
        if (type == "array") return v.is_array();
        if (type == "string") return v.is_string();
        if (type == "boolean") return v.is_boolean();
        if (type == "null") return v.is_null();
        // A float without a fraction also counts as an integer: 3.0 passes, while 3.5 is cut to 3
        // and no longer equals itself.
        if (type == "integer") return v.is_number_integer() || (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<int64_t>(v.get<double>())));
        if (type == "number") return v.is_number();
        return false;
    }

    void Problem(const std::string& path, const std::string& what) { problems_.push_back((path.empty() ? "/" : path) + ": " + what); }

    bool Follows(const nlohmann::json& v, const nlohmann::json& schema, const std::string& path) {
        // A trial run: the problems it adds only decide the answer and are then removed. With 2
        // lines before and 5 after, the result is false and the list is back at 2.
        const size_t before = problems_.size();
        Check(v, schema, path);
        const bool follows = problems_.size() == before;
        problems_.resize(before);
        return follows;
    }

    void Check(const nlohmann::json& v, const nlohmann::json& schema, const std::string& path) {
        if (schema.contains("$ref")) {
            const std::string ref = schema["$ref"].get<std::string>();
            const std::string prefix = "#/$defs/";
            // Searching from position 0 only makes rfind a prefix test. Without "$defs" the lookup
            // yields null, which contains nothing, so that case is reported here too.
            if (ref.rfind(prefix, 0) != 0 || !root_["$defs"].contains(ref.substr(prefix.size())))
                return Problem(path, "the schema's $ref " + ref + " names nothing");
            // No return follows, so keywords standing beside the $ref are checked as well.
            Check(v, root_["$defs"][ref.substr(prefix.size())], path);
        }
        if (schema.contains("type")) {
            bool any = false;
            if (schema["type"].is_array()) {
                // With a list of types, matching one of them is enough.
                for (const auto& t : schema["type"]) any = any || HasType(v, t.get<std::string>());
            } else {
                any = HasType(v, schema["type"].get<std::string>());
            }
            // Stops here, since the other keywords would only add follow-on lines for a value of
            // the wrong kind. The quoted value is cut to 60 characters.
            if (!any) return Problem(path, "not of the type " + schema["type"].dump() + ": " + v.dump().substr(0, 60));
        }
        if (schema.contains("const") && v != schema["const"]) Problem(path, "not " + schema["const"].dump());
        if (schema.contains("enum")) {
            bool found = false;
            for (const auto& e : schema["enum"]) found = found || v == e;
            if (!found) Problem(path, v.dump() + " is none of " + schema["enum"].dump());
        }
        if (schema.contains("oneOf")) {
            int n = 0;
            // Each alternative is tried even after a match, because two matches are as wrong as
            // none; only the number of matches is reported, not why an alternative failed.
            for (const auto& s : schema["oneOf"]) n += Follows(v, s, path) ? 1 : 0;
            if (n != 1) Problem(path, "follows " + std::to_string(n) + " of oneOf's schemas, not one: " + v.dump().substr(0, 60));
        }
        if (v.is_number()) {
            // Both bounds are inclusive and compared as doubles: a minimum of 0 accepts 0.
            if (schema.contains("minimum") && v.get<double>() < schema["minimum"].get<double>()) Problem(path, "below its minimum");
            if (schema.contains("maximum") && v.get<double>() > schema["maximum"].get<double>()) Problem(path, "above its maximum");
        }
        // The search accepts a match anywhere in the string: "ab" accepts "cabd" unless the
        // pattern is anchored with ^ and $.
        if (v.is_string() && schema.contains("pattern") &&
            !std::regex_search(v.get<std::string>(), std::regex(schema["pattern"].get<std::string>())))
            Problem(path, v.dump() + " does not match " + schema["pattern"].get<std::string>());
        if (v.is_array()) {
            if (schema.contains("minItems") && v.size() < schema["minItems"].get<size_t>()) Problem(path, "too few items");
            if (schema.contains("maxItems") && v.size() > schema["maxItems"].get<size_t>()) Problem(path, "too many items");
            if (schema.contains("items"))
                for (size_t i = 0; i < v.size(); ++i) Check(v[i], schema["items"], path + "/" + std::to_string(i));
        }
        if (v.is_object()) {
            if (schema.contains("required"))
                for (const auto& r : schema["required"])
                    if (!v.contains(r.get<std::string>())) Problem(path, "lacks " + r.dump());
            // The empty default lets a schema without properties go through the same loop, where
            // every key then counts as unlisted.
            const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
            for (const auto& [key, value] : v.items()) {
                if (properties.contains(key))
                    Check(value, properties[key], path + "/" + key);
                else if (schema.contains("additionalProperties") && schema["additionalProperties"] == false)
                    Problem(path + "/" + key, "a name the schema does not know");
            }
        }
    }

    // Kept whole, because a $ref at any depth is looked up from the root.
    nlohmann::json root_;
    std::vector<std::string> problems_;
};

}  // namespace tessary::test
