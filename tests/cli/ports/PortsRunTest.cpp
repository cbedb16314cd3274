#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CliFixture.h"
#include "support/JsonSchema.h"

namespace {

using PortsRunTest = CliTest;

// The executable on this machine's own ports: one JSON document whose ports are the ones the
// text lists, in the same order.
TEST_F(PortsRunTest, JsonAndTextListTheSamePorts) {
    const TolvaneRun text = Run({"ports"});
    const TolvaneRun json = Run({"ports", "--json"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, text.err);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(test_support::JsonSchema::Installed().check(doc, "ports"), "") << doc;
    ASSERT_TRUE(doc.at("ports").is_array());
    std::string names;
    for (const nlohmann::json& port : doc.at("ports")) {
        names += port.at("name").get<std::string>() + "\n";
        EXPECT_EQ(port.at("path"), "/dev/" + port.at("name").get<std::string>());
    }
    // Each port's block in the text begins with its name alone on a line.
    std::string textNames;
    std::size_t start = 0;
    while (start < text.out.size()) {
        const std::size_t end = text.out.find('\n', start);
        const std::string line = text.out.substr(start, end - start);
        if (!line.empty() && line[0] != ' ') {
            textNames += line + "\n";
        }
        start = end + 1;
    }
    EXPECT_EQ(names, textNames);
    EXPECT_EQ(doc.at("ports").empty(), !text.err.empty());
}

} // namespace
