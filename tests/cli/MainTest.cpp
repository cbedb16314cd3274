/*
 * Runs the tolvane program with arguments that concern it as a whole: version, help, start without
 * a display, usage errors and mistyped words. Each test runs it through the fixture's Run and
 * looks at the exit status and at which of the two output streams the text went to. Help goes to
 * standard output with status 0; usage errors go to standard error with status 64 and leave
 * standard output empty. Two tables of cases cover the errors, one checking their common form and
 * the other their exact wording.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "support/ChildProcess.h"

namespace {

using MainTest = CliTest;

TEST_F(MainTest, VersionFlag) {
    const TolvaneRun run = Run({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "tolvane 2.0.0.0\n");
}

// Without arguments tolvane opens its window; without a display it points to the command line.
TEST_F(MainTest, NoCommandWithoutADisplaySaysSoAndExits64) {
    // Copied into strings, as the pointer getenv returns need not stay valid once the variable is
    // removed.
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    const std::string wayland =
        std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Both variables are gone only while this runs. They are put back before the checks, so that
    // later tests in the same process find the environment as it was; one that was unset or empty
    // stays unset.
    const TolvaneRun run = Run({});
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    if (!wayland.empty()) {
        ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    }
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tolvane upload"), std::string::npos) << run.err;
}

// The command line runs on machines without a desktop: no toolkit library may be linked in.
TEST_F(MainTest, CommandLineLinksNoDesktopLibrary) {
    // ldd lists the libraries the loader would bring in, the indirect ones included, so a toolkit
    // pulled in by another library is found too. The first word of the list is the program's own
    // name, argv[0].
    const test_support::ChildResult ldd = test_support::RunChild(
        "/usr/bin/ldd", {"ldd", std::getenv("TOLVANE_BIN")}, std::chrono::seconds(60));
    const std::string& libraries = ldd.out;
    ASSERT_EQ(ldd.exitCode, 0) << libraries << ldd.err;
    // Shows that the listing is a real one. Without this, empty or unexpected output would pass
    // the loop below, which only checks that names are absent.
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    // Beginnings of library names, so that a match does not depend on the version in the full
    // name.
    for (const char* desktop : {"libwx_", "libgtk", "libgdk", "libX11", "libglib"}) {
        EXPECT_EQ(libraries.find(desktop), std::string::npos) << desktop << " in\n" << libraries;
    }
}

TEST_F(MainTest, HelpGoesToStandardOutputAndSucceeds) {
    const TolvaneRun run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage: tolvane"), std::string::npos) << run.out;
}

// `tolvane help CMD` is CMD --help, word for word, for every command.
TEST_F(MainTest, HelpOfACommandIsItsOwnHelp) {
    // The first entry is no command at all: plain `help` has to equal plain `--help`. It is
    // written with its type because the type of the whole list is deduced from it; the others can
    // then be bare braces.
    for (const std::vector<std::string>& words : {std::vector<std::string>{},
                                                  {"upload"},
                                                  {"image"},
                                                  {"image", "create"},
                                                  {"info"},
                                                  {"ports"},
                                                  {"doctor"}}) {
        // The two calls are built from the same words: for {"image", "create"} they are `help
        // image create` and `image create --help`.
        std::vector<std::string> asked{"help"};
        asked.insert(asked.end(), words.begin(), words.end());
        std::vector<std::string> direct = words;
        direct.push_back("--help");
        const TolvaneRun help = Run(asked);
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.out, Run(direct).out);
        EXPECT_NE(help.out.find("Usage: tolvane"), std::string::npos) << help.out;
    }
    // A mistyped command after help gets the same suggestion as one given directly, and is an
    // error and not a request for the general help.
    const TolvaneRun typo = Run({"help", "uplaod"});
    EXPECT_EQ(typo.exitCode, 64);
    EXPECT_EQ(typo.err, "tolvane: unknown command 'uplaod': did you mean 'upload'?\n"
                        "Run with --help for more information.\n");
}

// Each command ends its help with its own footer: what it exits with, what it reads from the
// environment, which files it names and examples of it; none with the top level's.
TEST_F(MainTest, EveryCommandHasItsOwnFooter) {
    // "opens its window" stands for the top level's footer. The check after the loop proves that
    // the phrase really occurs there; if it were reworded, the checks inside the loop would pass
    // without testing anything.
    const std::string top = Run({"--help"}).out;
    for (const std::vector<std::string>& words : {std::vector<std::string>{"upload"},
                                                  {"image", "create"},
                                                  {"info"},
                                                  {"ports"},
                                                  {"doctor"}}) {
        std::vector<std::string> args = words;
        args.push_back("--help");
        const std::string help = Run(args).out;
        // The line breaks around each heading make it match as a line of its own and not as words
        // within a text. The last entry also asks that the first example begins with the program's
        // name.
        for (const char* section :
             {"\nExit status:\n", "\nEnvironment:\n", "\nFiles:\n", "\nExamples:\n  tolvane "}) {
            EXPECT_NE(help.find(section), std::string::npos) << section << " in\n" << help;
        }
        EXPECT_EQ(help.find("opens its window"), std::string::npos) << help;
    }
    EXPECT_NE(top.find("opens its window"), std::string::npos) << top;
}

// Arguments that must be refused, where only the form of the message matters; TypoCase is for
// those whose wording is pinned.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageError : public CliTest, public testing::WithParamInterface<UsageCase> {};

// The message varies from case to case, so only what all have in common is checked: the program's
// name in front and the hint to --help.
TEST_P(UsageError, Exits64WithTheMessageOnStandardError) {
    const TolvaneRun run = Run(GetParam().args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Run with --help"), std::string::npos) << run.err;
    // The parser's messages are the program's too.
    EXPECT_TRUE(run.err.starts_with("tolvane: ")) << run.err;
}

// None of the files named here is created by these tests: the arguments alone must make each run
// fail. "HelpOfNoCommand" has help itself right and the command after it wrong.
INSTANTIATE_TEST_SUITE_P(Arguments, UsageError,
                         testing::Values(UsageCase{"UnknownCommand", {"flash"}},
                                         UsageCase{"UnknownOption", {"--baud"}},
                                         UsageCase{"ImageWithoutSubcommand", {"image"}},
                                         UsageCase{"ExtraArgument", {"info", "a.img", "b.img"}},
                                         UsageCase{"MissingImage", {"upload"}},
                                         UsageCase{"NegativeLength",
                                                   {"image", "create", "-t", "sram", "--app-length",
                                                    "-1", "a.bin", "-o", "a.img"}},
                                         UsageCase{"HelpOfNoCommand", {"help", "flash"}}),
                         [](const testing::TestParamInfo<UsageCase>& p) {
                             // Without this, the test names would end in the case's index.
                             return std::string(p.param.name);
                         });

// A mistyped command or option is named with what was meant, instead of the parser's account of
// its side effects (an option's value taken for the image, a command for an extra argument).
struct TypoCase {
    const char* name;
    std::vector<std::string> args;
    // The whole message without its line break; the test adds the closing hint, which is the same
    // for each case.
    std::string said;
    friend void PrintTo(const TypoCase& c, std::ostream* os) { *os << c.name; }
};

class Typo : public CliTest, public testing::WithParamInterface<TypoCase> {};

// Compares standard error as a whole, so a further line from the parser beside the suggestion
// would fail the test.
TEST_P(Typo, SaysWhatWasMeantAndExits64) {
    const TolvaneRun run = Run(GetParam().args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().said + "\nRun with --help for more information.\n");
}

// A near miss gets one suggestion ("port" gives 'ports'), a word like none of the commands gets
// the list of them ("flash"). An unknown option is reported even if the image is missing as well,
// since that is the error to mend first. "-port" could be read as -p with the value "ort", yet
// must be named as typed. "--port" before the command is spelled correctly, so the message tells
// where it belongs.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Typo,
    testing::Values(
        TypoCase{"Command",
                 {"uplaod", "a.img"},
                 "tolvane: unknown command 'uplaod': did you mean 'upload'?"},
        TypoCase{
            "CommandSingular", {"port"}, "tolvane: unknown command 'port': did you mean 'ports'?"},
        TypoCase{"CommandUnlikeAny",
                 {"flash", "a.img"},
                 "tolvane: unknown command 'flash'; the commands are info, image, ports, upload, "
                 "doctor, station, help"},
        TypoCase{"NestedCommand",
                 {"image", "craete", "app.bin", "-o", "a.img"},
                 "tolvane: unknown command 'craete' for 'image': did you mean 'create'?"},
        TypoCase{"UploadOption",
                 {"upload", "--prot", "ttyD", "a.img"},
                 "tolvane: unknown option '--prot' for 'upload': did you mean '--port'?"},
        TypoCase{"UploadOptionWithoutItsImage",
                 {"upload", "--prot", "ttyD"},
                 "tolvane: unknown option '--prot' for 'upload': did you mean '--port'?"},
        TypoCase{"OneDashShort",
                 {"upload", "-port", "ttyD", "a.img"},
                 "tolvane: unknown option '-port' for 'upload': did you mean '--port'?"},
        TypoCase{"ImageOption",
                 {"image", "create", "--target", "sram", "--forse", "app.bin", "-o", "a.img"},
                 "tolvane: unknown option '--forse' for 'image create': did you mean '--force'?"},
        TypoCase{"OptionBeforeItsCommand",
                 {"--port", "ttyUSB0", "upload", "a.img"},
                 "tolvane: unknown option '--port': it is an option of 'upload', to give after it"},
        TypoCase{"TopOption",
                 {"--verison"},
                 "tolvane: unknown option '--verison': did you mean '--version'?"}),
    [](const testing::TestParamInfo<TypoCase>& p) { return std::string(p.param.name); });

} // namespace
