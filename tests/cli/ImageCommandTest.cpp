/*
 * Runs `tolvane image create` in a test folder and checks its exit status, its messages, the files
 * it leaves and whether LoadImageFile takes the result. SetUp writes the input files before each
 * test; the test then runs the command and reads the image back, through Load or as raw bytes.
 * Refused calls are a table of cases for one parameterised test, which compares the folder's
 * listing before and after the run. An SRAM image of the 10000-byte app.bin takes 10014 bytes, 14
 * more than its payload, and that is the size many tests look for.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "transfer/ImageFile.h"
#include "transfer/RecordingOwner.h"

namespace {

// Inputs are written anew for each test, so a test may overwrite one of them, as
// OutputMayReplaceItsOwnInput does with app.bin, without disturbing the others.
class ImageCreateTest : public CliTest {
protected:
    void SetUp() override {
        Write("app.bin", Pattern(10000, 1));
        Write("pka.bin", Pattern(8192, 2));
        Write("header.bin", Pattern(8192, 3));
        // One byte under and one byte over the 8192 that a PKA or header block must have, to catch
        // a size check that is off by one or tests only one side.
        Write("short.bin", Pattern(8191, 4));
        Write("long.bin", Pattern(8193, 5));
        // Exists but holds nothing, which is another error (exit 2) than a file that is missing
        // (exit 1).
        Write("empty.bin", {});
    }

    // Reads an image back with the loader itself, so the tests check that the file is usable and
    // not only that it was written. An empty result means the loader refused the file for this
    // target. The trace capture is a local and lasts just for the call.
    std::optional<ImageFile> Load(const std::string& name, ImageTarget target) {
        TraceCapture trace;
        return LoadImageFile(PathOf(name).string(), target, owner);
    }

    // A member and not a local of Load, so that it is still there while a test looks at the image
    // Load returned.
    RecordingOwner owner;
};

// Without --app-length the size of the application is taken, so app_length and dwn_length are both
// 10000 here. The summary line is compared whole, and any change to its wording has to be made
// here too.
TEST_F(ImageCreateTest, SramImageLoadsForSram) {
    const TolvaneRun run = Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "created fw.img: SRAM image, app_length 10000, dwn_length 10000, 10014 bytes\n");
    const auto image = Load("fw.img", ImageTarget::Sram);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->app_length, 10000u);
    EXPECT_EQ(std::vector<std::uint8_t>(image->payload.begin(), image->payload.end()), Pattern(10000, 1));
}

// --app-length changes only app_length: with 9000 given for a 10000-byte application, all 10000
// bytes are still in the payload, and dwn_length is 8192 + 8192 + 10000 = 26384.
TEST_F(ImageCreateTest, QspiImageWithPkaBlocks) {
    const TolvaneRun run = Run({"image", "create", "--target", "qspi", "--pka", "pka.bin", "--header", "header.bin",
                                "--app-length", "9000", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto image = Load("fw.img", ImageTarget::Qspi);
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(image->pka);
    EXPECT_EQ(image->app_length, 9000u);
    EXPECT_EQ(image->dwn_length, 8192u + 8192 + 10000);
    // The expected payload is built from the same Pattern arguments as in SetUp, in the order PKA
    // block, header block, application. Swapped blocks would keep the right length, so the bytes
    // are compared as well.
    std::vector<std::uint8_t> payload = Pattern(8192, 2);
    const auto header = Pattern(8192, 3);
    const auto app = Pattern(10000, 1);
    payload.insert(payload.end(), header.begin(), header.end());
    payload.insert(payload.end(), app.begin(), app.end());
    EXPECT_EQ(std::vector<std::uint8_t>(image->payload.begin(), image->payload.end()), payload);
}

// The same file is loaded twice: it has to load for QSPI first, otherwise the refusal for SRAM
// could come from a broken file and not from the wrong target.
TEST_F(ImageCreateTest, QspiImageWithoutPkaIsRefusedForSram) {
    ASSERT_EQ(Run({"image", "create", "--target", "qspi", "app.bin", "-o", "fw.img"}).exitCode, 0);
    const auto image = Load("fw.img", ImageTarget::Qspi);
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->pka);
    EXPECT_FALSE(Load("fw.img", ImageTarget::Sram).has_value());
}

// One call that has to fail. The arguments begin at the subcommand, without the program's name.
struct CreateErrorCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message; // part of standard error
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const CreateErrorCase& c, std::ostream* os) { *os << c.name; }
};

// Derives from ImageCreateTest to have its input files; the interface adds only GetParam, since
// the fixture is a test class already.
class ImageCreateRefused : public ImageCreateTest, public testing::WithParamInterface<CreateErrorCase> {};

// The equal listings show that neither an image nor a temporary file stays behind after a refusal.
// They compare names and not contents; that an existing output keeps its bytes is checked in
// ExistingOutputIsKeptWithoutForce.
TEST_P(ImageCreateRefused, WritesNothing) {
    const std::vector<std::string> before = Listing();
    const TolvaneRun run = Run(GetParam().args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Listing(), before);
}

// The exit status tells the kinds of error apart: 64 for arguments that are wrong or do not fit
// together, 2 for an input whose content cannot be used, 1 for a file that cannot be read or
// written. An application length of 10001 for a 10000-byte file is a wrong argument (64), while a
// block of 8191 bytes is a wrong file (2). The last argument turns each case's name into the
// test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Errors, ImageCreateRefused,
    testing::Values(
        CreateErrorCase{"PkaForSram",
                        {"image", "create", "--target", "sram", "--pka", "pka.bin", "--header", "header.bin", "app.bin",
                         "-o", "fw.img"},
                        64,
                        "--pka and --header are for --target qspi only"},
        CreateErrorCase{"PkaWithoutHeader",
                        {"image", "create", "--target", "qspi", "--pka", "pka.bin", "app.bin", "-o", "fw.img"},
                        64,
                        "--header"},
        CreateErrorCase{"HeaderWithoutPka",
                        {"image", "create", "--target", "qspi", "--header", "header.bin", "app.bin", "-o", "fw.img"},
                        64,
                        "--pka"},
        CreateErrorCase{"UnknownTarget", {"image", "create", "--target", "flash", "app.bin", "-o", "fw.img"}, 64,
                        "--target"},
        CreateErrorCase{"NoTarget", {"image", "create", "app.bin", "-o", "fw.img"}, 64, "--target"},
        CreateErrorCase{"NoOutput", {"image", "create", "--target", "sram", "app.bin"}, 64, "--output"},
        CreateErrorCase{"NoApp", {"image", "create", "--target", "sram", "-o", "fw.img"}, 64, "APP"},
        CreateErrorCase{"NegativeAppLength",
                        {"image", "create", "--target", "sram", "--app-length", "-1", "app.bin", "-o", "fw.img"},
                        64,
                        "--app-length"},
        CreateErrorCase{"AppLengthTooLarge",
                        {"image", "create", "--target", "sram", "--app-length", "10001", "app.bin", "-o", "fw.img"},
                        64,
                        "--app-length 10001 is larger than the application (10000 bytes)"},
        CreateErrorCase{"ShortPka",
                        {"image", "create", "--target", "qspi", "--pka", "short.bin", "--header", "header.bin",
                         "app.bin", "-o", "fw.img"},
                        2,
                        "'short.bin' has 8191 bytes; a PKA or header block must be exactly 8192 bytes"},
        CreateErrorCase{"LongHeader",
                        {"image", "create", "--target", "qspi", "--pka", "pka.bin", "--header", "long.bin", "app.bin",
                         "-o", "fw.img"},
                        2,
                        "'long.bin' has 8193 bytes"},
        CreateErrorCase{"EmptyApp", {"image", "create", "--target", "sram", "empty.bin", "-o", "fw.img"}, 2,
                        "no payload"},
        CreateErrorCase{"MissingApp", {"image", "create", "--target", "sram", "missing.bin", "-o", "fw.img"}, 1,
                        "cannot read 'missing.bin': No such file or directory"},
        CreateErrorCase{"AppIsAFolder", {"image", "create", "--target", "sram", ".", "-o", "fw.img"}, 1,
                        "cannot read '.': not a regular file"},
        CreateErrorCase{"MissingPka",
                        {"image", "create", "--target", "qspi", "--pka", "none.bin", "--header", "header.bin",
                         "app.bin", "-o", "fw.img"},
                        1,
                        "cannot read 'none.bin'"},
        CreateErrorCase{"OutputFolderMissing",
                        {"image", "create", "--target", "sram", "app.bin", "-o", "no/such/fw.img"},
                        1,
                        "cannot write 'no/such/fw.img': No such file or directory"},
        CreateErrorCase{"OutputIsAFolder", {"image", "create", "--target", "sram", "app.bin", "-o", "."}, 1,
                        "'.' is a folder"},
        CreateErrorCase{"OutputExists", {"image", "create", "--target", "sram", "app.bin", "-o", "pka.bin"}, 1,
                        "'pka.bin' already exists; add --force to replace it"}),
    [](const testing::TestParamInfo<CreateErrorCase>& p) { return std::string(p.param.name); });

// The three old bytes must survive, which a listing could not show because the name stays the same
// either way.
TEST_F(ImageCreateTest, ExistingOutputIsKeptWithoutForce) {
    Write("fw.img", {1, 2, 3});
    EXPECT_EQ(Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}).exitCode, 1);
    EXPECT_EQ(TempDir::Read(PathOf("fw.img")), (std::vector<std::uint8_t>{1, 2, 3}));
}

// fw.img is there before the first listing, so an equal listing afterwards means that it was
// replaced and that nothing was added beside it. The size shows that the three old bytes gave way
// to the new image.
TEST_F(ImageCreateTest, ForceReplacesTheOutputAndLeavesNoTemporaryFile) {
    Write("fw.img", {1, 2, 3});
    const std::vector<std::string> before = Listing();
    const TolvaneRun run = Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TempDir::Read(PathOf("fw.img")).size(), 10014u);
    EXPECT_EQ(Listing(), before);
}

TEST_F(ImageCreateTest, NewOutputIsTheOnlyFileAdded) {
    std::vector<std::string> expected = Listing();
    expected.push_back("fw.img");
    // Listings are compared in sorted order, so the added name has to be moved to its place.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}).exitCode, 0);
    EXPECT_EQ(Listing(), expected);
}

// As any new file: read and write for all, less what the umask takes away (not the 0600 of a
// bare temporary file).
TEST_F(ImageCreateTest, NewImageGetsTheUsualPermissions) {
    // umask can only be read by setting it, hence the second call, which puts the old value back
    // before the command runs. With a mask of 0022 the expected mode is 0666 & ~0022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}).exitCode, 0);
    struct stat status {};
    ASSERT_EQ(::stat(PathOf("fw.img").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// The input has to be read in full before the output takes its place: 10014 bytes are the whole
// application and the 14 around it, which would not come out if app.bin were emptied first.
TEST_F(ImageCreateTest, OutputMayReplaceItsOwnInput) {
    const TolvaneRun run = Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "app.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TempDir::Read(PathOf("app.bin")).size(), 10014u);
}

// 0755 matters most here: a new file gets at most 0666, so execute bits can only have come from
// the file that was replaced.
TEST_F(ImageCreateTest, ReplacedOutputKeepsItsPermissions) {
    for (const mode_t mode : {0600, 0640, 0755}) {
        Write("fw.img", {1, 2, 3});
        // chmod is not subject to the umask, so the old file has exactly this mode when the
        // command starts.
        ASSERT_EQ(::chmod(PathOf("fw.img").c_str(), mode), 0);
        ASSERT_EQ(Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "fw.img"})
                      .exitCode,
                  0);
        struct stat status {};
        ASSERT_EQ(::stat(PathOf("fw.img").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode) << std::oct << mode;
        EXPECT_EQ(TempDir::Read(PathOf("fw.img")).size(), 10014u);
    }
}

// Written all the same, with a warning: the upload refuses a file without the extension.
TEST_F(ImageCreateTest, OutputWithoutImageExtensionIsWrittenWithAWarning) {
    // "fw.IMG" is among them because the extension is compared with its case. No name is used
    // twice, so no run needs --force.
    for (const std::string name : {"fw.bin", "fw.IMG", "fw"}) {
        const TolvaneRun run = Run({"image", "create", "--target", "sram", "app.bin", "-o", name});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.err, "tolvane: warning: '" + name +
                               "' does not end in \".img\"; tolvane upload refuses such a file\n");
        EXPECT_EQ(TempDir::Read(PathOf(name)).size(), 10014u) << name;
    }
    // The counterpart: with the right extension standard error stays empty, so the warning is not
    // simply printed each time.
    const TolvaneRun run = Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"});
    EXPECT_EQ(run.err, "");
}

// Any spelling of the target, as the upload takes it, builds the same image.
TEST_F(ImageCreateTest, TargetInAnyCase) {
    // That the command succeeds is not enough; loading each file for its target shows that the
    // spelling was taken for the right one.
    ASSERT_EQ(Run({"image", "create", "--target", "QSPI", "app.bin", "-o", "upper.img"}).exitCode,
              0);
    ASSERT_EQ(Run({"image", "create", "--target", "Sram", "app.bin", "-o", "mixed.img"}).exitCode,
              0);
    EXPECT_TRUE(Load("upper.img", ImageTarget::Qspi).has_value());
    EXPECT_TRUE(Load("mixed.img", ImageTarget::Sram).has_value());
}

// The image is in place, but the report of it was lost: that is not a success.
TEST_F(ImageCreateTest, UnwritableStandardOutputExits1) {
    // Every write to /dev/full fails with ENOSPC, which is where the end of the message comes
    // from.
    const TolvaneRun run =
        Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}, "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "tolvane image create: cannot write standard output: No space left on device\n");
}

} // namespace
