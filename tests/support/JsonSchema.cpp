/*
 * Walks a value and its schema together, recursing into references, members, items and
 * alternatives. The path of the current value, starting at "$", goes down with each call so that a
 * message can name the place. The first mismatch ends the walk and its text is handed up
 * unchanged; only oneOf and anyOf gather several. Faults of the schema itself throw instead of
 * being returned as mismatches.
 */
#include "support/JsonSchema.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace test_support {

namespace {

using nlohmann::json;

bool HasType(const json& value, const std::string& type) {
    if (type == "object") {
        return value.is_object();
    }
    if (type == "array") {
        return value.is_array();
    }
    if (type == "string") {
        return value.is_string();
    }
    if (type == "integer") {
        return value.is_number_integer();
    }
    if (type == "number") {
        return value.is_number();
    }
    if (type == "boolean") {
        return value.is_boolean();
    }
    if (type == "null") {
        return value.is_null();
    }
    // A name not listed here is an error in the schema, so it must not pass for a value of the
    // wrong type.
    throw std::invalid_argument("unknown type in the schema: " + type);
}

} // namespace

JsonSchema JsonSchema::Installed() {
    std::ifstream in(TOLVANE_JSON_SCHEMA);
    return JsonSchema(json::parse(in)); // throws, failing the test, on a schema that is no JSON
}

std::string JsonSchema::check(const json& value, const std::string& definition) const {
    // at() throws when the schema has no definition of that name.
    return check(value, root_.at("$defs").at(definition), "$");
}

std::string JsonSchema::check(const json& value, const json& schema, const std::string& at) const {
    static const std::string kDefinitions = "#/$defs/";
    // A reference stands for the whole schema: keywords beside $ref are not looked at.
    // "#/$defs/ports" loses its 8-character prefix and looks up "ports"; the path stays, since the
    // value is the same.
    if (const auto ref = schema.find("$ref"); ref != schema.end()) {
        const std::string target = ref->get<std::string>();
        if (!target.starts_with(kDefinitions)) {
            throw std::invalid_argument("unsupported $ref " + target);
        }
        return check(value, root_.at("$defs").at(target.substr(kDefinitions.size())), at);
    }
    if (const auto type = schema.find("type"); type != schema.end()) {
        bool matched = false;
        // type may be one name or a list, of which one match is enough: ["string", "null"] takes
        // both a text and null. A single name is wrapped in an array so that one loop serves both.
        for (const json& each : type->is_array() ? *type : json::array({*type})) {
            matched = matched || HasType(value, each.get<std::string>());
        }
        if (!matched) {
            return at + ": " + value.dump() + " is not of type " + type->dump();
        }
    }
    if (const auto constant = schema.find("const");
        constant != schema.end() && value != *constant) {
        return at + ": " + value.dump() + " is not " + constant->dump();
    }
    if (const auto members = schema.find("enum"); members != schema.end()) {
        if (std::find(members->begin(), members->end(), value) == members->end()) {
            return at + ": " + value.dump() + " is not one of " + members->dump();
        }
    }
    // The bounds themselves are allowed, and a value that is no number passes over them; type is
    // what rejects it.
    if (value.is_number()) {
        if (const auto least = schema.find("minimum");
            least != schema.end() && value.get<double>() < least->get<double>()) {
            return at + ": " + value.dump() + " is below " + least->dump();
        }
        if (const auto most = schema.find("maximum");
            most != schema.end() && value.get<double>() > most->get<double>()) {
            return at + ": " + value.dump() + " is above " + most->dump();
        }
    }
    if (const auto pattern = schema.find("pattern"); pattern != schema.end() && value.is_string()) {
        // The search finds the pattern anywhere in the text: "b" matches "abc" unless the schema
        // anchors it with ^ and $.
        if (!std::regex_search(value.get<std::string>(), std::regex(pattern->get<std::string>()))) {
            return at + ": " + value.dump() + " does not match " + pattern->dump();
        }
    }
    if (value.is_object()) {
        if (const auto required = schema.find("required"); required != schema.end()) {
            for (const json& name : *required) {
                if (!value.contains(name.get<std::string>())) {
                    return at + ": no " + name.get<std::string>() + " in " + value.dump();
                }
            }
        }
        if (const auto properties = schema.find("properties"); properties != schema.end()) {
            for (const auto& [name, property] : properties->items()) {
                // An absent member is no mismatch here, as only required asks for it. The test
                // must also come first because operator[] on a const object needs the key to
                // exist. Members that properties does not name are accepted.
                if (value.contains(name)) {
                    if (std::string why = check(value[name], property, at + "." + name);
                        !why.empty()) {
                        return why;
                    }
                }
            }
        }
    }
    if (value.is_array()) {
        if (const auto items = schema.find("items"); items != schema.end()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                // The index joins the path, so the second entry of a member "ports" is reported as
                // "$.ports[1]".
                if (std::string why = check(value[i], *items, at + "[" + std::to_string(i) + "]");
                    !why.empty()) {
                    return why;
                }
            }
        }
    }
    for (const char* keyword : {"oneOf", "anyOf"}) {
        const auto alternatives = schema.find(keyword);
        if (alternatives == schema.end()) {
            continue;
        }
        int matches = 0;
        std::string whyNot;
        for (const json& alternative : *alternatives) {
            // Each alternative is tried, even after a match, because oneOf has to know of a second
            // one.
            const std::string why = check(value, alternative, at);
            matches += why.empty() ? 1 : 0;
            whyNot += why.empty() ? "" : "\n  " + why;
        }
        // anyOf needs at least one match, oneOf exactly one: with 2 of 3 matching, anyOf passes
        // and oneOf fails. The message then carries the reasons of those that did not match.
        if (matches == 0 || (std::string(keyword) == "oneOf" && matches > 1)) {
            return at + ": " + std::to_string(matches) + " of the " + keyword +
                   " alternatives match" + whyNot;
        }
    }
    return {};
}

} // namespace test_support
