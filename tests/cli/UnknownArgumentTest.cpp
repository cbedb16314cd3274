/*
 * Checks the message for the first word of a command line that the command tree does not know. A
 * fixture builds a small CLI11 tree, and each case hands its words to DescribeUnknownArgument
 * without parsing them first, then compares the whole message; an empty one means that nothing
 * unknown was found. The answer depends on where a word stands as well as on its spelling, so the
 * cases place similar words before a command, after it and as option values.
 */
#include "cli/UnknownArgument.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    std::string said; // empty: every word is known
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

// A command line shaped like tolvane's: commands with options, values, flags, a nested command
// and positionals.
class UnknownArgumentTest : public testing::TestWithParam<ArgumentCase> {
protected:
    // gtest builds a new fixture for each case, so no case sees a tree that another one has used.
    UnknownArgumentTest() {
        app_.set_version_flag("--version", "1");
        CLI::App* upload = app_.add_subcommand("upload");
        // The short forms matter for clusters: in '-qp x' the flag q takes nothing and p takes the
        // next word as its value.
        upload->add_option("--port,-p", text_);
        upload->add_option("--baud", text_);
        upload->add_flag("--quiet,-q");
        upload->add_option("IMAGE", text_);
        CLI::App* image = app_.add_subcommand("image");
        // As create hangs below image, messages about its options name the path 'image create'.
        // Given too early, as in 'image --force create', the option is reported against 'image'
        // with the hint that it belongs to 'create'.
        CLI::App* create = image->add_subcommand("create");
        // No other command has this option. 'upload --pka' gets no hint about where it belongs,
        // because create is not below upload.
        create->add_option("--pka", text_);
        create->add_flag("--force");
        create->add_option("-o", text_);
        create->add_option("APP", text_);
        // The order of registration shows in the text: with no near name for 'flash', the commands
        // are listed as upload, image, ports, info.
        app_.add_subcommand("ports");
        app_.add_subcommand("info");
    }

    CLI::App app_{"test", "tolvane"};
    // The options with a value and the positionals are all bound to this one string. Sharing it
    // works because the cases look at the message and never at a parsed value.
    std::string text_;
};

TEST_P(UnknownArgumentTest, NamesTheFirstUnknownWord) {
    EXPECT_EQ(cli::DescribeUnknownArgument(app_, GetParam().args), GetParam().said);
}

// An option written with '=' is reported without its value: '--prot=ttyD' is named as '--prot'.
// The value may also be missing from the line, as with '--verison', since only the names are
// judged.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnknownArgumentTest,
    testing::Values(
        ArgumentCase{"AllKnown", {"upload", "--port", "x", "--quiet", "a.img"}, ""},
        ArgumentCase{"Empty", {}, ""},
        ArgumentCase{"CommandTypo",
                     {"uplaod", "--port", "x"},
                     "tolvane: unknown command 'uplaod': did you mean 'upload'?"},
        ArgumentCase{"CommandUnlikeAny",
                     {"flash"},
                     "tolvane: unknown command 'flash'; the commands are upload, image, ports, "
                     "info"},
        ArgumentCase{"NestedCommandTypo",
                     {"image", "craete", "app.bin"},
                     "tolvane: unknown command 'craete' for 'image': did you mean 'create'?"},
        ArgumentCase{"OptionTypoBeforeItsValue",
                     {"upload", "--prot", "ttyD", "a.img"},
                     "tolvane: unknown option '--prot' for 'upload': did you mean '--port'?"},
        ArgumentCase{"OptionTypoWithEquals",
                     {"upload", "--baud=9600", "--prot=ttyD", "a.img"},
                     "tolvane: unknown option '--prot' for 'upload': did you mean '--port'?"},
        ArgumentCase{"OneDashShort",
                     {"upload", "-port", "ttyD", "a.img"},
                     "tolvane: unknown option '-port' for 'upload': did you mean '--port'?"},
        ArgumentCase{"OptionOfAnotherCommand",
                     {"upload", "--pka", "x", "a.img"},
                     "tolvane: unknown option '--pka' for 'upload'"},
        ArgumentCase{"NestedOptionTypo",
                     {"image", "create", "--forse", "app.bin"},
                     "tolvane: unknown option '--forse' for 'image create': did you mean "
                     "'--force'?"},
        ArgumentCase{"CommandOptionBeforeTheCommand",
                     {"--port", "x", "upload", "a.img"},
                     "tolvane: unknown option '--port': it is an option of 'upload', to give "
                     "after it"},
        ArgumentCase{"NestedCommandOptionBeforeIt",
                     {"image", "--force", "create"},
                     "tolvane: unknown option '--force' for 'image': it is an option of "
                     "'create', to give after it"},
        ArgumentCase{"TopOptionTypo",
                     {"--verison"},
                     "tolvane: unknown option '--verison': did you mean '--version'?"},
        // An option's value is never taken for a word, whatever it looks like.
        ArgumentCase{"ValueLikeAnOption", {"upload", "--port", "--prot", "a.img"}, ""},
        ArgumentCase{"ValueLikeACommand", {"upload", "-p", "uplaod", "a.img"}, ""},
        // A flag takes no value: the next word is the image, the one after that an extra.
        ArgumentCase{"FlagThenWords", {"upload", "--quiet", "a.img", "b.img"}, ""},
        ArgumentCase{"ShortCluster", {"upload", "-qp", "x", "a.img"}, ""},
        ArgumentCase{
            "UnknownShort", {"upload", "-x", "a.img"}, "tolvane: unknown option '-x' for 'upload'"},
        ArgumentCase{"AfterTheSeparator", {"upload", "--", "--prot"}, ""},
        // A command name in a command's positional place is its positional.
        ArgumentCase{"PositionalNamedLikeACommand", {"upload", "ports"}, ""}),
    [](const testing::TestParamInfo<ArgumentCase>& p) { return std::string(p.param.name); });

} // namespace
