#pragma once

#include <set>
#include <string>
#include <vector>

namespace data_test {

// What a program's --help (CLI11's layout) offers: the names in its "Options:" section
// ("-o", "--output") and in its "Subcommands:" section.
struct HelpText {
    std::set<std::string> options;
    std::set<std::string> commands;
};

HelpText ParseHelp(const std::string& help);

// The help of program with the command's words ({"image", "create"}), run as a user would.
HelpText ReadHelp(const std::string& program, const std::vector<std::string>& command);

// The help text itself.
std::string ReadHelpText(const std::string& program, const std::vector<std::string>& command);

// The terms of one section of a help's footer ("Exit status"): the lines indented 2 below its
// heading, without their meanings (indented 6).
std::vector<std::string> SectionTerms(const std::string& help, const std::string& section);

// Every command of tolvane, nested ones as their words, the top level as no words.
std::vector<std::vector<std::string>> AllCommands(const std::string& tolvane);

} // namespace data_test
