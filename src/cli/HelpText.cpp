#include "cli/HelpText.h"

#include <sstream>

namespace cli {

namespace {

constexpr std::size_t kWidth = 79;

// Words of text on lines of at most kWidth columns, each after indent.
std::string Wrap(const std::string& text, std::size_t indent) {
    std::istringstream words(text);
    std::string wrapped;
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
            wrapped += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) {
        wrapped += std::string(indent, ' ') + line + "\n";
    }
    return wrapped;
}

void AddSection(std::string& text, const char* heading, const HelpSections::Entries& entries) {
    if (entries.empty()) {
        return;
    }
    text += std::string("\n") + heading + ":\n";
    for (const auto& [term, meaning] : entries) {
        text += "  " + term + "\n" + Wrap(meaning, 6);
    }
}

} // namespace

std::string WithHelpPointer(std::string_view why) {
    return std::string(why) + "\nRun with --help for more information.";
}

std::string FormatHelpFooter(const HelpSections& sections) {
    std::string text = Wrap(sections.about, 0);
    // In the order of a manual page: EXIT STATUS, ENVIRONMENT, FILES, EXAMPLES.
    AddSection(text, "Exit status", sections.exitStatus);
    AddSection(text, "Environment", sections.environment);
    AddSection(text, "Files", sections.files);
    AddSection(text, "Examples", sections.examples);
    if (!text.empty() && text.front() == '\n') {
        text.erase(0, 1);
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back(); // the parser ends the footer with its own line feed
    }
    return text;
}

std::string DocumentationFolder() {
    return "PREFIX/" TOLVANE_DOC_DIR;
}

HelpSections::Entries PortAndRateEnvironment() {
    return {
        {"TOLVANE_PORT", "The port when -p/--port is not given (an empty value counts as unset)."},
        {"TOLVANE_BAUD",
         "The rate when -b/--baud is not given; a value that is no baud rate is a usage "
         "error (64)."}};
}

HelpSections::Entries NoEnvironment() {
    return {{"(none)", "The command reads no environment variable."}};
}

HelpSections::Entries DocumentationFiles() {
    const std::string folder = DocumentationFolder();
    return {{folder + "/README.md",
             "The manual: the command line first, then the window. PREFIX is where tolvane is "
             "installed: /usr for the Debian package, /usr/local by default."},
            {folder + "/tolvane-json.schema.json",
             "JSON Schema of what --json writes: the upload's events, the ports list, an "
             "image's info."}};
}

} // namespace cli
