// The shell completion files against the programs: each command's options and commands are
// offered exactly as its --help lists them (in bash by running the completion, in zsh by the
// names in the command's function), and values are completed where they come from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/HelpText.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using Words = std::vector<std::string>;

const std::filesystem::path kDir = TOLVANE_COMPLETION_DIR;

// Runs a bash completion function as bash does for a command line of words, the last one being
// completed, in folder; returns what it offers.
std::set<std::string> CompleteInBash(const std::string& file, const std::string& function,
                                     const Words& words, const std::string& folder = "/") {
    // $1 file, $2 function, $3 folder, then the words.
    static const char* kDriver = R"(file=$1 function=$2; cd "$3" || exit 1; shift 3
source "$file" || exit 1
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}; COMPREPLY=()
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}"
exit 0)";
    Words args{"bash",   "--norc", "--noprofile", "-c", kDriver, "bash", (kDir / file).string(),
               function, folder};
    args.insert(args.end(), words.begin(), words.end());
    const test_support::ChildResult run =
        test_support::RunChild("/bin/bash", args, std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::set<std::string> offered;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        offered.insert(line);
    }
    return offered;
}

// A file that cannot be opened reads as empty text, which FunctionBody then reports as a function
// not found.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body of a shell function in a completion file.
std::string FunctionBody(const std::string& file, const std::string& function) {
    const std::string text = ReadFile(kDir / file);
    // The newline before the name and the "() {" after it make the match exact: looking for
    // "_tolvane" does not stop at "_tolvane_upload() {". A function on the very first line of the
    // file would not be found.
    const std::size_t start = text.find("\n" + function + "() {\n");
    if (start == std::string::npos) {
        return {};
    }
    // The body ends at the first closing brace that stands alone at the start of a line, so
    // indented braces inside it do no harm. The result includes the header line but not that
    // brace.
    return text.substr(start, text.find("\n}\n", start) - start);
}

// The option names a zsh function hands to _arguments: "--port=[", "{-h,--help}", "{-o+,".
std::set<std::string> ZshOptions(const std::string& body) {
    // The character before a name may be neither a word character nor a dash, so "--port" is not
    // read again from its second dash. The delimiter after a name is only looked at, not consumed,
    // so it can precede the next name: in "{-h,--help}" the comma ends "-h" and then introduces
    // "--help".
    static const std::regex name(R"((^|[^\w-])(--?[A-Za-z][\w-]*)(?=[=+\[,}]))");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), name);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[2]);
    }
    return names;
}

// The commands a zsh function describes: 'name:description'.
std::set<std::string> ZshCommands(const std::string& body) {
    // The name must follow the quote directly and begin with a lowercase letter, which leaves out
    // quoted specs beginning with a dash or a digit.
    static const std::regex entry(R"('([a-z][\w-]*):)");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// An unset variable becomes "", so the tests that run the program assert that it is not empty
// first.
std::string Tolvane() {
    const char* bin = std::getenv("TOLVANE_BIN");
    return bin != nullptr ? bin : "";
}

std::string Joined(const Words& words) {
    std::string text = "tolvane";
    for (const std::string& word : words) {
        text += " " + word;
    }
    return text;
}

TEST(CompletionTest, BashOffersEveryCommandAndOptionTheHelpLists) {
    ASSERT_FALSE(Tolvane().empty());
    for (const Words& command : data_test::AllCommands(Tolvane())) {
        const data_test::HelpText help = data_test::ReadHelp(Tolvane(), command);
        // Help that could not be read parses to empty sets, and a completion offering nothing
        // would then seem to agree with it.
        ASSERT_FALSE(help.options.empty()) << Joined(command);
        Words line{Tolvane()};
        line.insert(line.end(), command.begin(), command.end());
        line.push_back("-");
        // Equality checks both directions: an option missing from the completion fails, and so
        // does one the help no longer lists.
        EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane", line), help.options)
            << Joined(command);
        if (!help.commands.empty()) {
            // The "-" gives way to an empty word, which asks for commands. For a command without
            // subcommands this is skipped, since an empty word there can complete files instead,
            // as it does for upload.
            line.back() = "";
            EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane", line), help.commands)
                << Joined(command);
        }
    }
}

TEST(CompletionTest, ZshNamesEveryCommandAndOptionTheHelpLists) {
    ASSERT_FALSE(Tolvane().empty());
    for (const Words& command : data_test::AllCommands(Tolvane())) {
        const data_test::HelpText help = data_test::ReadHelp(Tolvane(), command);
        // The function name follows the command's words: none gives "_tolvane", {"image",
        // "create"} gives "_tolvane_image_create". A new command therefore needs a function named
        // this way.
        std::string function = "_tolvane";
        for (const std::string& word : command) {
            function += "_" + word;
        }
        const std::string body = FunctionBody("_tolvane", function);
        ASSERT_FALSE(body.empty()) << function << " is missing";
        EXPECT_EQ(ZshOptions(body), help.options) << function;
        // This is compared even when the help lists no commands, so such a function must contain
        // no quoted text of the form 'name:'.
        EXPECT_EQ(ZshCommands(body), help.commands) << function;
    }
}

TEST(CompletionTest, DovrikSimOptionsInBothShells) {
    const char* sim = std::getenv("DOVRIK_SIM_BIN");
    ASSERT_NE(sim, nullptr);
    const data_test::HelpText help = data_test::ReadHelp(sim, {});
    // One option known to exist proves the help was read; otherwise empty help could equal an
    // empty completion.
    ASSERT_TRUE(help.options.contains("--fault"));
    EXPECT_EQ(CompleteInBash("dovrik-sim.bash", "_dovrik_sim", {"dovrik-sim", "-"}), help.options);
    EXPECT_EQ(ZshOptions(FunctionBody("_dovrik-sim", "_dovrik-sim")), help.options);
}

// The zsh files parse; zsh is only there to check them.
TEST(CompletionTest, ZshFilesParse) {
    for (const char* file : {"_tolvane", "_dovrik-sim"}) {
        const test_support::ChildResult run = test_support::RunChild(
            "/usr/bin/zsh", {"zsh", "-n", (kDir / file).string()}, std::chrono::seconds(30));
        EXPECT_EQ(run.exitCode, 0) << file << ": " << run.err;
    }
}

// --port offers the names `tolvane ports` lists, from the tolvane being completed.
TEST(CompletionTest, PortsComeFromTheTolvaneBeingCompleted) {
    TempDir dir;
    const std::filesystem::path fake = dir.path() / "tolvane";
    {
        // The inner block closes the script before it is used: its text must be on disk, and
        // starting a file still open for writing can fail. The script answers only `ports` and
        // exits with 64 for anything else, so these two names can come only from that call.
        std::ofstream script(fake);
        script << "#!/bin/sh\n[ \"$1\" = ports ] || exit 64\n"
                  "printf 'ttyUSB0\\nttyACM1\\n'\n";
    }
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const std::string bin = fake.string();
    using Set = std::set<std::string>;
    // The first word is the full path of the fake, so the completion has to run that program and
    // not some other tolvane.
    EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane", {bin, "upload", "--port", ""}),
              (Set{"ttyUSB0", "ttyACM1"}));
    EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane", {bin, "upload", "--port", "ttyA"}),
              (Set{"ttyACM1"}));
    // "--port=ttyU", where = breaks words.
    EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane", {bin, "upload", "--port", "=", "ttyU"}),
              (Set{"ttyUSB0"}));
    // The word being completed is the "=" itself: no part of a name has been typed yet, so both
    // ports are offered.
    EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane", {bin, "upload", "--port", "="}),
              (Set{"ttyUSB0", "ttyACM1"}));
    // Several boards at once: a port already given, in any spelling of the option, is not
    // offered again; the others are.
    EXPECT_EQ(
        CompleteInBash("tolvane.bash", "_tolvane", {bin, "upload", "-p", "ttyUSB0", "-p", ""}),
        (Set{"ttyACM1"}));
    // The "=" stands between the option and its value, so the port already used is two words after
    // --port, not one.
    EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane",
                             {bin, "upload", "--port", "=", "ttyACM1", "--port", ""}),
              (Set{"ttyUSB0"}));
    // Both ports are taken, one through each spelling, which leaves nothing to offer.
    EXPECT_EQ(CompleteInBash("tolvane.bash", "_tolvane",
                             {bin, "upload", "-p", "ttyUSB0", "--port", "ttyACM1", "-p", ""}),
              (Set{}));
}

// One command line and the complete set it must offer. The last of words is the one being
// completed, and name also becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct ValueCase {
    const char* name;
    const char* file;
    const char* function;
    Words words;
    std::set<std::string> offered;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as ValueCase.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class CompletionValueTest : public testing::TestWithParam<ValueCase> {};

// In a folder with an image, another file and a folder.
TEST_P(CompletionValueTest, OffersTheValuesThatFit) {
    TempDir dir;
    dir.Write("board.img", std::vector<std::uint8_t>{1});
    dir.Write("app.bin", std::vector<std::uint8_t>{1});
    std::filesystem::create_directory(dir.path() / "out");
    const ValueCase& c = GetParam();
    // The driver changes into the folder first, so files are offered by bare names such as "out",
    // and the expected sets need no temporary path.
    EXPECT_EQ(CompleteInBash(c.file, c.function, c.words, dir.path().string()), c.offered);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CompletionValueTest,
    testing::Values(
        ValueCase{"CommandPrefix", "tolvane.bash", "_tolvane", {"tolvane", "up"}, {"upload"}},
        ValueCase{
            "NestedCommand", "tolvane.bash", "_tolvane", {"tolvane", "image", ""}, {"create"}},
        ValueCase{"UploadTakesImages",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "--port", "x", ""},
                  {"board.img", "out"}},
        ValueCase{"Target",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "--target", ""},
                  {"sram", "qspi"}},
        ValueCase{"TargetAfterEquals",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "--target", "=", "q"},
                  {"qspi"}},
        ValueCase{"TargetInAnyCase",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "-t", "Q"},
                  {"qspi"}},
        ValueCase{"CreateTargetShort",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "image", "create", "-t", "S"},
                  {"sram"}},
        // A path after -p: an emulator's link, a by-id name; never files for a bare name.
        ValueCase{"PortTakesPaths",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "-p", "./b"},
                  {"./board.img"}},
        ValueCase{"PortAbsolutePath",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "--port", "/dev/nul"},
                  {"/dev/null"}},
        ValueCase{"PortNameIsNoFile",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "--port", "boa"},
                  {}},
        ValueCase{"DoctorTakesOnePort",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "doctor", "./out", ""},
                  {}},
        ValueCase{"DoctorPortPath",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "doctor", "-b", "9600", "./o"},
                  {"./out"}},
        ValueCase{
            "HelpTakesACommand", "tolvane.bash", "_tolvane", {"tolvane", "help", "im"}, {"image"}},
        ValueCase{"HelpOfANestedCommand",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "help", "image", ""},
                  {"create"}},
        ValueCase{"BaudIsANumber",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "upload", "--baud", "2"},
                  {"230400"}},
        ValueCase{"CreateTakesAnyFile",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "image", "create", "--target", "sram", ""},
                  {"board.img", "app.bin", "out"}},
        ValueCase{"CreateWritesAnImage",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "image", "create", "-o", ""},
                  {"board.img", "out"}},
        ValueCase{"InfoTakesImages",
                  "tolvane.bash",
                  "_tolvane",
                  {"tolvane", "info", ""},
                  {"board.img", "out"}},
        ValueCase{"SimFaultKind",
                  "dovrik-sim.bash",
                  "_dovrik_sim",
                  {"dovrik-sim", "--fault", "3:h"},
                  {"3:hangup"}},
        // Where : breaks words, the kind is a word of its own.
        ValueCase{"SimFaultKindAfterColon",
                  "dovrik-sim.bash",
                  "_dovrik_sim",
                  {"dovrik-sim", "--fault", "3", ":", "de"},
                  {"delay="}},
        ValueCase{"SimDumpTakesFolders",
                  "dovrik-sim.bash",
                  "_dovrik_sim",
                  {"dovrik-sim", "--dump", ""},
                  {"out"}}),
    [](const testing::TestParamInfo<ValueCase>& p) { return std::string(p.param.name); });

} // namespace
