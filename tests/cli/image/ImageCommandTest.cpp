/*
 * Runs `tolvane image create` as a user would and checks the exit status, both output streams and
 * what is left in the working folder. A fixture fills that folder with input files of chosen
 * sizes; the tests then run the command and either load the result through LoadImageFile or
 * compare the folder with a listing taken before. Two parameterised suites cover command lines and
 * inputs that are refused, and outputs that are not regular files. The rest is about replacing an
 * existing output: its mode, owner and link survive, and no temporary file stays behind, even
 * after a stop signal.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "support/SocketNode.h"
#include "transfer/ImageFile.h"
#include "transfer/RecordingOwner.h"

namespace {

// Each test starts with a fresh set of inputs, so a test may overwrite app.bin without disturbing
// the others.
class ImageCreateTest : public CliTest {
protected:
    void SetUp() override {
        // A PKA or header block must have exactly 8,192 bytes: pka.bin and header.bin fit, while
        // short.bin and long.bin miss by one byte on either side. The application may have any
        // size but zero, which empty.bin is there to show.
        Write("app.bin", Pattern(10000, 1));
        Write("pka.bin", Pattern(8192, 2));
        Write("header.bin", Pattern(8192, 3));
        Write("short.bin", Pattern(8191, 4));
        Write("long.bin", Pattern(8193, 5));
        Write("empty.bin", {});
    }

    // Reads the created file with LoadImageFile and gives an empty optional when the image is
    // refused for that target. The trace capture lives just as long as the load.
    std::optional<ImageFile> Load(const std::string& name, ImageTarget target) {
        TraceCapture trace;
        return LoadImageFile(PathOf(name).string(), target, owner);
    }

    RecordingOwner owner;
};

TEST_F(ImageCreateTest, SramImageLoadsForSram) {
    const TolvaneRun run = Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The file is 14 bytes of header followed by the 10,000 bytes of app.bin. Without
    // --app-length, app_length is the size of the whole application.
    EXPECT_EQ(run.out,
              "created fw.img: SRAM image, app_length 10000, dwn_length 10000, 10,014 bytes\n");
    const auto image = Load("fw.img", ImageTarget::Sram);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->app_length, 10000u);
    EXPECT_EQ(std::vector<std::uint8_t>(image->payload.begin(), image->payload.end()),
              Pattern(10000, 1));
}

TEST_F(ImageCreateTest, QspiImageWithPkaBlocks) {
    const TolvaneRun run =
        Run({"image", "create", "--target", "qspi", "--pka", "pka.bin", "--header", "header.bin",
             "--app-length", "9000", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto image = Load("fw.img", ImageTarget::Qspi);
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(image->pka);
    EXPECT_EQ(image->app_length, 9000u);
    // dwn_length counts everything after the image header, 8,192 + 8,192 + 10,000 = 26,384 bytes.
    // The --app-length of 9,000 changes only the app_length field; the application is still stored
    // whole.
    EXPECT_EQ(image->dwn_length, 8192u + 8192 + 10000);
    // The expected payload is put together in the order the image must have: PKA block, header
    // block, application.
    std::vector<std::uint8_t> payload = Pattern(8192, 2);
    const auto header = Pattern(8192, 3);
    const auto app = Pattern(10000, 1);
    payload.insert(payload.end(), header.begin(), header.end());
    payload.insert(payload.end(), app.begin(), app.end());
    EXPECT_EQ(std::vector<std::uint8_t>(image->payload.begin(), image->payload.end()), payload);
}

TEST_F(ImageCreateTest, QspiImageWithoutPkaIsRefusedForSram) {
    ASSERT_EQ(Run({"image", "create", "--target", "qspi", "app.bin", "-o", "fw.img"}).exitCode, 0);
    const auto image = Load("fw.img", ImageTarget::Qspi);
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->pka);
    // The same file loaded for QSPI just above, so the refusal comes from the target and not from
    // a damaged image.
    EXPECT_FALSE(Load("fw.img", ImageTarget::Sram).has_value());
}

// One command line that must fail. Status 64 stands for a wrong command line, 2 for an input that
// is missing, empty or of the wrong size, and 1 for a path that is no regular file or an output
// that cannot be written.
struct CreateErrorCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message; // part of standard error
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const CreateErrorCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds the parameter to a fixture that already is a GoogleTest test;
// TestWithParam would bring in a second Test base.
class ImageCreateRefused : public ImageCreateTest,
                           public testing::WithParamInterface<CreateErrorCase> {};

TEST_P(ImageCreateRefused, WritesNothing) {
    const std::vector<std::string> before = Listing();
    const TolvaneRun run = Run(GetParam().args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Listing holds names, so this shows that no file came or went, but not that contents stayed
    // the same; ExistingOutputIsKeptWithoutForce compares the bytes.
    EXPECT_EQ(Listing(), before);
}

// Each case differs from a valid command in one respect, so that its message can have one cause
// only. AppLengthTooLarge is a usage error, 64, although finding it takes the size of app.bin:
// 10001 against 10,000 bytes. MissingApp and AppIsAFolder both fail to read the application, yet
// exit with 2 and 1.
INSTANTIATE_TEST_SUITE_P(
    Errors, ImageCreateRefused,
    testing::Values(
        CreateErrorCase{"PkaForSram",
                        {"image", "create", "--target", "sram", "--pka", "pka.bin", "--header",
                         "header.bin", "app.bin", "-o", "fw.img"},
                        64,
                        "--pka and --header are for --target qspi only"},
        CreateErrorCase{
            "PkaWithoutHeader",
            {"image", "create", "--target", "qspi", "--pka", "pka.bin", "app.bin", "-o", "fw.img"},
            64,
            "--header"},
        CreateErrorCase{"HeaderWithoutPka",
                        {"image", "create", "--target", "qspi", "--header", "header.bin", "app.bin",
                         "-o", "fw.img"},
                        64,
                        "--pka"},
        CreateErrorCase{"UnknownTarget",
                        {"image", "create", "--target", "flash", "app.bin", "-o", "fw.img"},
                        64,
                        "--target"},
        CreateErrorCase{"NoTarget", {"image", "create", "app.bin", "-o", "fw.img"}, 64, "--target"},
        CreateErrorCase{
            "NoOutput", {"image", "create", "--target", "sram", "app.bin"}, 64, "--output"},
        CreateErrorCase{
            "NoApp", {"image", "create", "--target", "sram", "-o", "fw.img"}, 64, "APP"},
        CreateErrorCase{"NegativeAppLength",
                        {"image", "create", "--target", "sram", "--app-length", "-1", "app.bin",
                         "-o", "fw.img"},
                        64,
                        "--app-length"},
        CreateErrorCase{"AppLengthTooLarge",
                        {"image", "create", "--target", "sram", "--app-length", "10001", "app.bin",
                         "-o", "fw.img"},
                        64,
                        "--app-length 10001 is larger than the application (10,000 bytes)"},
        CreateErrorCase{
            "ShortPka",
            {"image", "create", "--target", "qspi", "--pka", "short.bin", "--header", "header.bin",
             "app.bin", "-o", "fw.img"},
            2,
            "'short.bin' has 8,191 bytes; a PKA or header block must be exactly 8,192 bytes"},
        CreateErrorCase{"LongHeader",
                        {"image", "create", "--target", "qspi", "--pka", "pka.bin", "--header",
                         "long.bin", "app.bin", "-o", "fw.img"},
                        2,
                        "'long.bin' has 8,193 bytes"},
        CreateErrorCase{"EmptyApp",
                        {"image", "create", "--target", "sram", "empty.bin", "-o", "fw.img"},
                        2,
                        "no payload"},
        CreateErrorCase{"MissingApp",
                        {"image", "create", "--target", "sram", "missing.bin", "-o", "fw.img"},
                        2, // as the upload's missing image
                        "cannot read 'missing.bin': No such file or directory"},
        CreateErrorCase{"AppIsAFolder",
                        {"image", "create", "--target", "sram", ".", "-o", "fw.img"},
                        1,
                        "cannot read '.': not a regular file"},
        CreateErrorCase{"MissingPka",
                        {"image", "create", "--target", "qspi", "--pka", "none.bin", "--header",
                         "header.bin", "app.bin", "-o", "fw.img"},
                        2,
                        "cannot read 'none.bin'"},
        CreateErrorCase{"OutputFolderMissing",
                        {"image", "create", "--target", "sram", "app.bin", "-o", "no/such/fw.img"},
                        1,
                        "cannot write 'no/such/fw.img': No such file or directory"},
        CreateErrorCase{"OutputIsAFolder",
                        {"image", "create", "--target", "sram", "app.bin", "-o", "."},
                        1,
                        "'.' is a folder, not a regular file: left as it is"},
        CreateErrorCase{"OutputExists",
                        {"image", "create", "--target", "sram", "app.bin", "-o", "pka.bin"},
                        1,
                        "'pka.bin' already exists; add --force to replace it"}),
    [](const testing::TestParamInfo<CreateErrorCase>& p) { return std::string(p.param.name); });

TEST_F(ImageCreateTest, ExistingOutputIsKeptWithoutForce) {
    Write("fw.img", {1, 2, 3});
    EXPECT_EQ(Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}).exitCode, 1);
    EXPECT_EQ(TempDir::Read(PathOf("fw.img")), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(ImageCreateTest, ForceReplacesTheOutputAndLeavesNoTemporaryFile) {
    Write("fw.img", {1, 2, 3});
    const std::vector<std::string> before = Listing();
    const TolvaneRun run =
        Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The size tells the old file from the new one: 3 bytes before, 14 + 10,000 after.
    EXPECT_EQ(TempDir::Read(PathOf("fw.img")).size(), 10014u);
    // fw.img was in the list already, so a forgotten temporary file would show up as an extra
    // name.
    EXPECT_EQ(Listing(), before);
}

TEST_F(ImageCreateTest, NewOutputIsTheOnlyFileAdded) {
    std::vector<std::string> expected = Listing();
    expected.push_back("fw.img");
    // Listing returns sorted names, so the added one has to be moved to its place before the
    // comparison.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}).exitCode, 0);
    EXPECT_EQ(Listing(), expected);
}

// As any new file: read and write for all, less what the umask takes away (not the 0600 of a
// bare temporary file).
TEST_F(ImageCreateTest, NewImageGetsTheUsualPermissions) {
    // The umask can be read only by setting it, so it is set to 0 and put back at once, before the
    // command runs and creates its file under it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}).exitCode, 0);
    // The word struct is needed because stat is also the name of the function called on the next
    // line.
    struct stat status {};
    ASSERT_EQ(::stat(PathOf("fw.img").c_str(), &status), 0);
    // With a umask of 022, for example, this expects 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ImageCreateTest, OutputMayReplaceItsOwnInput) {
    // The command must have read all of app.bin before it replaces it. Had the output been emptied
    // first, there would be no application left to pack and the size below could not be 14 +
    // 10,000.
    const TolvaneRun run =
        Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "app.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TempDir::Read(PathOf("app.bin")).size(), 10014u);
}

TEST_F(ImageCreateTest, ReplacedOutputKeepsItsPermissions) {
    // A new file gets at most 0666, so 0755 can only come from the file that was replaced. The
    // three modes also differ from each other, so a fixed mode would fail in at least two rounds.
    for (const mode_t mode : {0600, 0640, 0755}) {
        Write("fw.img", {1, 2, 3});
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
    // The extension is compared with its case, so fw.IMG draws the warning just as fw.bin and the
    // bare fw do.
    for (const std::string name : {"fw.bin", "fw.IMG", "fw"}) {
        const TolvaneRun run = Run({"image", "create", "--target", "sram", "app.bin", "-o", name});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.err, "tolvane: warning: '" + name +
                               "' does not end in \".img\"; tolvane upload refuses such a file\n");
        EXPECT_EQ(TempDir::Read(PathOf(name)).size(), 10014u) << name;
    }
    const TolvaneRun run = Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"});
    // The same command with a name in .img must print nothing, which ties the warning to the name
    // alone.
    EXPECT_EQ(run.err, "");
}

// Any spelling of the target, as the upload takes it, builds the same image.
TEST_F(ImageCreateTest, TargetInAnyCase) {
    // Loading each result for its own target, below, shows that the spelling was understood and
    // not merely accepted.
    ASSERT_EQ(Run({"image", "create", "--target", "QSPI", "app.bin", "-o", "upper.img"}).exitCode,
              0);
    ASSERT_EQ(Run({"image", "create", "--target", "Sram", "app.bin", "-o", "mixed.img"}).exitCode,
              0);
    EXPECT_TRUE(Load("upper.img", ImageTarget::Qspi).has_value());
    EXPECT_TRUE(Load("mixed.img", ImageTarget::Sram).has_value());
}

// The image is in place, but the report of it was lost: that is not a success.
TEST_F(ImageCreateTest, UnwritableStandardOutputExits1) {
    // The second argument of Run says where standard output goes. On Linux each write to /dev/full
    // fails with ENOSPC, which gives the error text expected below.
    const TolvaneRun run =
        Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"}, "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "tolvane image create: cannot write standard output: No space left on device\n");
}

// What OUT is, and whether create --force may replace it: only a regular file (also at the end
// of a link) is ever replaced; anything else stays as it was.
struct SpecialOutputCase {
    const char* name;
    // Makes OUT in the folder; returns false when this system cannot.
    bool (*make)(const std::filesystem::path& out);
    // The kind named is that of the file a link leads to, so LinkToFifo expects the same text as
    // Fifo. Only a link that leads nowhere has a text of its own.
    const char* error; // after "tolvane image create: 'fw.img' "
};

void PrintTo(const SpecialOutputCase& c, std::ostream* os) {
    *os << c.name;
}

bool MakeFifo(const std::filesystem::path& out) {
    return ::mkfifo(out.c_str(), 0644) == 0;
}

bool MakeSocket(const std::filesystem::path& out) {
    return MakeSocketNode(out.string());
}

// Returns false when the folder is already there, and throws when it cannot be made.
bool MakeFolder(const std::filesystem::path& out) {
    return std::filesystem::create_directory(out);
}

// A node of the null device (1:3), made here: the real /dev is never touched. Only root may.
bool MakeNullDevice(const std::filesystem::path& out) {
    // Without the privilege mknod fails, this returns false, and the test is skipped instead of
    // failing.
    return ::mknod(out.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

bool MakeLinkToFifo(const std::filesystem::path& out) {
    const std::filesystem::path fifo = out.parent_path() / "fifo";
    std::error_code error;
    // The target is relative and so is looked up in the link's own folder, wherever the test runs.
    // The link may be made first, since a symbolic link does not need its target to exist.
    std::filesystem::create_symlink("fifo", out, error);
    return MakeFifo(fifo) && !error;
}

bool MakeDanglingLink(const std::filesystem::path& out) {
    std::error_code error;
    // No file of this name is ever made in the folder, so the link stays dangling.
    std::filesystem::create_symlink("nowhere.img", out, error);
    return !error;
}

class ImageCreateSpecialOutput : public ImageCreateTest,
                                 public testing::WithParamInterface<SpecialOutputCase> {};

TEST_P(ImageCreateSpecialOutput, IsLeftAsItIsEvenWithForce) {
    const std::filesystem::path out = PathOf("fw.img");
    if (!GetParam().make(out)) {
        GTEST_SKIP() << "cannot make " << GetParam().name << " here";
    }
    struct stat before {};
    // lstat describes the link itself. stat would follow it, report the FIFO behind LinkToFifo and
    // fail on DanglingLink.
    ASSERT_EQ(::lstat(out.c_str(), &before), 0);
    // Taken after make, so that the extra FIFO behind LinkToFifo is part of the expected names.
    const std::vector<std::string> listing = Listing();
    // Both rounds use the same node, so the run without --force must leave it whole for the run
    // with it. The expected message is the same in both, which means the user is not told to add
    // --force where it would not help.
    for (const bool force : {false, true}) {
        std::vector<std::string> args{"image",   "create", "--target", "sram",
                                      "app.bin", "-o",     "fw.img"};
        if (force) {
            // Puts the option right after "image" and "create", ahead of --target.
            args.insert(args.begin() + 2, "--force");
        }
        const TolvaneRun run = Run(args);
        EXPECT_EQ(run.exitCode, 1) << force;
        EXPECT_EQ(run.err,
                  std::string("tolvane image create: 'fw.img' ") + GetParam().error + "\n");
        EXPECT_EQ(run.out, "");
        struct stat after {};
        ASSERT_EQ(::lstat(out.c_str(), &after), 0);
        // A new file renamed over this one would have another inode number, even with the same
        // name and mode.
        EXPECT_EQ(after.st_ino, before.st_ino);
        // st_mode holds the file type as well as the permissions, so this also shows that a FIFO
        // is still a FIFO. For the null device, st_rdev below adds its device number.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(Listing(), listing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageCreateSpecialOutput,
    testing::Values(
        SpecialOutputCase{"Fifo", MakeFifo, "is a FIFO, not a regular file: left as it is"},
        SpecialOutputCase{"Socket", MakeSocket, "is a socket, not a regular file: left as it is"},
        SpecialOutputCase{"Folder", MakeFolder, "is a folder, not a regular file: left as it is"},
        SpecialOutputCase{"NullDevice", MakeNullDevice,
                          "is a character device, not a regular file: left as it is"},
        SpecialOutputCase{"LinkToFifo", MakeLinkToFifo,
                          "is a FIFO, not a regular file: left as it is"},
        SpecialOutputCase{"DanglingLink", MakeDanglingLink,
                          "is a symbolic link that leads to no file: left as it is"}),
    [](const testing::TestParamInfo<SpecialOutputCase>& p) { return std::string(p.param.name); });

// The link stays a link; the file it leads to gets the image and keeps its permissions.
TEST_F(ImageCreateTest, ForceThroughALinkReplacesTheFileItLeadsTo) {
    ASSERT_TRUE(std::filesystem::create_directory(PathOf("images")));
    Write("images/real.img", {1, 2, 3});
    ASSERT_EQ(::chmod(PathOf("images/real.img").c_str(), 0640), 0);
    // The link's text is relative to the folder that holds fw.img, and must read the same after
    // the replacement.
    std::filesystem::create_symlink("images/real.img", PathOf("fw.img"));

    // A link to an existing file counts as an existing output, so the first run has to fail and
    // leave everything for the forced one.
    const TolvaneRun run = Run({"image", "create", "--target", "sram", "app.bin", "-o", "fw.img"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "tolvane image create: 'fw.img' already exists; add --force to replace it\n");

    const TolvaneRun forced =
        Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    // Renaming the new image over fw.img itself would have turned the link into a plain file and
    // left real.img with its 3 bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("fw.img")));
    EXPECT_EQ(std::filesystem::read_symlink(PathOf("fw.img")), "images/real.img");
    EXPECT_EQ(TempDir::Read(PathOf("images/real.img")).size(), 10014u);
    struct stat status {};
    ASSERT_EQ(::stat(PathOf("images/real.img").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // Looks inside the folder of the real file, where a temporary file made beside it would be
    // left. The iterator gives names in no fixed order, which does not matter while a single one
    // is expected.
    EXPECT_EQ(std::vector<std::string>({"real.img"}), [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(PathOf("images"))) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }());
}

// Root replaces another user's file for that user: owner and group stay as they were.
TEST_F(ImageCreateTest, ReplacedOutputKeepsItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    Write("fw.img", {1, 2, 3});
    // User and group numbers differ, so mixing them up would be noticed. The command runs as root,
    // whose new files belong to user 0 unless they are handed over.
    ASSERT_EQ(::chown(PathOf("fw.img").c_str(), 1234, 1235), 0);
    ASSERT_EQ(::chmod(PathOf("fw.img").c_str(), 0604), 0);
    const TolvaneRun run =
        Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "fw.img"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat status {};
    ASSERT_EQ(::stat(PathOf("fw.img").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 1235u);
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    EXPECT_EQ(TempDir::Read(PathOf("fw.img")).size(), 10014u);
}

// Another user may not give the new file root's ownership: the file stays as it was, and no
// temporary file is left in the folder (which that user may write to).
TEST_F(ImageCreateTest, AnOutputWhoseOwnerCannotBeKeptIsLeftAsItIs) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run the command as another user";
    }
    Write("fw.img", {1, 2, 3});
    // These three modes let user 1234 write fw.img, add and rename files in the folder, and read
    // app.bin. Plain permissions therefore do not stop the command, and the owner is the one
    // reason left to refuse.
    ASSERT_EQ(::chmod(PathOf("fw.img").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(PathOf("app.bin").c_str(), 0644), 0);
    const std::vector<std::string> listing = Listing();
    // The last three arguments of Run are the place for standard output, left at its default, the
    // signal, here none, and the user to run as.
    const TolvaneRun run = Run(
        {"image", "create", "--target", "sram", "--force", "app.bin", "-o", "fw.img"}, {}, 0, 1234);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tolvane image create: 'fw.img' belongs to another user and would not keep "
                       "its owner: left as it is\n");
    EXPECT_EQ(Listing(), listing);
    EXPECT_EQ(TempDir::Read(PathOf("fw.img")), (std::vector<std::uint8_t>{1, 2, 3}));
    struct stat status {};
    ASSERT_EQ(::stat(PathOf("fw.img").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
}

// A stop while the temporary file exists (the signal is pending from the start, and is taken
// once the command watches for it, just after the temporary file is made): the temporary file
// goes, OUT stays as it was, and the exit status names the signal.
TEST_F(ImageCreateTest, StopSignalRemovesTheTemporaryFileAndKeepsTheOutput) {
    const std::pair<int, std::string> signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signal, name] : signals) {
        // Written again in each round, so that every signal meets the same 3-byte file.
        Write("fw.img", {1, 2, 3});
        const std::vector<std::string> listing = Listing();
        const TolvaneRun run =
            Run({"image", "create", "--target", "sram", "--force", "app.bin", "-o", "fw.img"}, {},
                signal);
        // Follows the shell's convention: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143,
        // SIGHUP is 1 and gives 129.
        EXPECT_EQ(run.exitCode, 128 + signal) << name;
        EXPECT_EQ(run.err,
                  "tolvane image create: stopped by " + name + "; 'fw.img' was not written\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Listing(), listing) << name;
        EXPECT_EQ(TempDir::Read(PathOf("fw.img")), (std::vector<std::uint8_t>{1, 2, 3})) << name;
    }
}

} // namespace
