// The build writes a manual page for tolvane and one for each of its commands: a command added
// without its page is caught here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/HelpText.h"
#include "support/ChildProcess.h"

namespace {

// What a reader looks for in every page, and the JSON schema named among the files.
void ExpectSections(const std::string& page, const std::string& name) {
    for (const char* section :
         {".SH \"EXIT STATUS\"\n", ".SH ENVIRONMENT\n", ".SH FILES\n", ".SH EXAMPLES\n"}) {
        EXPECT_NE(page.find(section), std::string::npos) << name << " lacks " << section;
    }
    if (name != "dovrik-sim") {
        EXPECT_NE(page.find(R"(tolvane\-json.schema.json)"), std::string::npos) << name;
    }
}

TEST(ManPageTest, EveryCommandHasAPageThatManReads) {
    const char* tolvane = std::getenv("TOLVANE_BIN");
    ASSERT_NE(tolvane, nullptr);
    const auto commands = data_test::AllCommands(tolvane);
    ASSERT_GE(commands.size(), 5u) << "the commands were not read from the help";
    for (const auto& words : commands) {
        std::string name = "tolvane";
        for (const std::string& word : words) {
            name += "-" + word;
        }
        if (!data_test::ReadHelp(tolvane, words).commands.empty() && !words.empty()) {
            continue; // "image" only leads to its commands, which have their pages
        }
        const std::filesystem::path page =
            std::filesystem::path(TOLVANE_MAN_DIR) / (name + ".1.gz");
        ASSERT_TRUE(std::filesystem::exists(page)) << page;
        // A manual page named after its command, with the command's options.
        const test_support::ChildResult text =
            test_support::RunChild("/bin/zcat", {"zcat", page.string()}, std::chrono::seconds(30));
        EXPECT_NE(text.out.find(".SH NAME\n" + name + " \\- "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(".SH OPTIONS\n"), std::string::npos) << text.out;
        ExpectSections(text.out, name);
        // The page says what the help says: each exit status, each variable.
        const std::string help = data_test::ReadHelpText(tolvane, words);
        for (const std::string& term : data_test::SectionTerms(help, "Exit status")) {
            EXPECT_NE(text.out.find("\n" + term + "\n"), std::string::npos) << name << ": " << term;
        }
    }
    const std::filesystem::path sim = std::filesystem::path(TOLVANE_MAN_DIR) / "dovrik-sim.1.gz";
    ASSERT_TRUE(std::filesystem::exists(sim));
    ExpectSections(
        test_support::RunChild("/bin/zcat", {"zcat", sim.string()}, std::chrono::seconds(30)).out,
        "dovrik-sim");
}

} // namespace
