#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace test_support {

// Checks JSON against the schema the project installs (data/doc/tolvane-json.schema.json), for
// the keywords that schema uses: $ref (to "#/$defs/NAME"), type, const, enum, required,
// properties, items, oneOf, anyOf, minimum, maximum, pattern. Returns where and why the value
// does not match, or an empty string when it does.
class JsonSchema {
public:
    // The installed schema, as the source tree has it.
    static JsonSchema Installed();
    explicit JsonSchema(nlohmann::json schema) : root_(std::move(schema)) {}

    std::string check(const nlohmann::json& value) const { return check(value, root_, "$"); }
    // Against one of the schema's definitions ("uploadEvent", "ports", "info").
    std::string check(const nlohmann::json& value, const std::string& definition) const;

private:
    std::string check(const nlohmann::json& value, const nlohmann::json& schema,
                      const std::string& at) const;

    nlohmann::json root_;
};

} // namespace test_support
