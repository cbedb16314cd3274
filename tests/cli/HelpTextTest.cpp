#include "cli/HelpText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Headings as help2man and the page's build take them, terms indented 2, their text 6, no line
// past 79 columns, no blank line at either end.
TEST(HelpTextTest, SectionsInThePagesOrderWrappedTo79Columns) {
    cli::HelpSections help;
    help.about = "A paragraph long enough to be wrapped, " + std::string(80, 'x').substr(0, 8) +
                 " and then some more words to pass the seventy-ninth column of a terminal.";
    help.examples = {{"tolvane upload -p ttyUSB0 app.img", "Load it."}};
    help.exitStatus = {{"0", "Success."}, {"64", "Usage error."}};
    help.environment = {{"TOLVANE_PORT", "The port."}};
    const std::string text = cli::FormatHelpFooter(help);
    EXPECT_EQ(text.substr(text.find("\nExit status:")),
              "\nExit status:\n  0\n      Success.\n  64\n      Usage error.\n\n"
              "Environment:\n  TOLVANE_PORT\n      The port.\n\n"
              "Examples:\n  tolvane upload -p ttyUSB0 app.img\n      Load it.");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_NE(text.front(), '\n');
    EXPECT_NE(text.back(), '\n');
    // A section without entries is left out.
    EXPECT_EQ(text.find("Files:"), std::string::npos);
}

} // namespace
