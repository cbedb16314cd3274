#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// What a command's --help says after its options, in sections the manual pages take over:
// help2man makes "Environment:", "Files:" and "Examples:" sections of their own, and the page's
// build turns "Exit status:" into the EXIT STATUS section.
struct HelpSections {
    using Entries = std::vector<std::pair<std::string, std::string>>; // term, what it means
    std::string about;   // a paragraph before the sections (may be empty)
    Entries exitStatus;  // status (or statuses), cause
    Entries environment; // variable, effect
    Entries files;       // path, what it holds
    Entries examples;    // command line, what it does
};

// The footer text: the paragraph wrapped to 79 columns, then each section's heading and its
// entries, each term on a line of its own (indented 2) with its text below (indented 6).
std::string FormatHelpFooter(const HelpSections& sections);

// A usage error's line, WHY, with the pointer to the help under it; without a final line feed.
std::string WithHelpPointer(std::string_view why);

// Where the README and the JSON schema of the events lie once installed:
// "PREFIX/share/doc/tolvane".
std::string DocumentationFolder();

// The entries several commands share.
HelpSections::Entries PortAndRateEnvironment();
HelpSections::Entries DocumentationFiles();
// For a command that reads no variable: the page says so rather than leave the section out.
HelpSections::Entries NoEnvironment();

} // namespace cli
