// `tolvane upload` end to end against dovrik-sim: uploads that succeed, images that are refused,
// ports that do not open, wrong command lines, and the progress bar on a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "e2e/FaultCases.h"
#include "platform/serial/SerialDevice.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Flash dumps start at the PKA block; the application region of a PKA image at 0x30020000 and
// a plain application at 0x30022000.
constexpr std::size_t kHeaderOffset = 0x10000;
constexpr std::size_t kAppOffset = 0x12000;

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                std::size_t count) {
    if (offset >= bytes.size()) {
        return {};
    }
    const std::size_t end = std::min(bytes.size(), offset + count);
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::vector<std::uint8_t> ReadDump(const SimProcess& sim, const char* name) {
    const std::vector<unsigned char> bytes = sim.readFile(std::string("dump/") + name);
    return {bytes.begin(), bytes.end()};
}

// --- Success: every kind of image lands where it belongs.

class UploadSuccessTest : public ::testing::TestWithParam<ImageKind> {};

TEST_P(UploadSuccessTest, LandsInTheDeviceMemory) {
    const ImageKind& kind = GetParam();
    TempDir dir;
    const std::string image = (dir.path() / "good.img").string();
    kind.image.Write(image);

    // The emulator ends by itself once the final packet has closed the upload.
    SimProcess sim({"--exit-after-upload"});
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunUpload(sim.slavePath(), kind.target, image);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.err, kSuccessLine);
    EXPECT_THAT(run.out, StartsWith("\n\n\n**************************************************"
                                    "************ \n"));
    EXPECT_TRUE(run.out.ends_with(kind.target == Target::Sram ? "----- SRAM upload success \n"
                                                              : "----- Flash upload success \n"))
        << Describe(run);

    const std::optional<int> status = sim.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the emulator did not see the upload end\n"
        << sim.log();
    const std::vector<std::string> log = sim.logLines();
    EXPECT_TRUE(FindLine(log, kind.target == Target::Sram ? "upload done target=sram"
                                                          : "upload done target=qspi"))
        << sim.log();
    // The fault tests count on this number of exchanges.
    EXPECT_EQ(CountEvents(log, "answer"), static_cast<std::size_t>(ExchangeCount(kind)))
        << sim.log();

    const std::vector<std::uint8_t>& payload = kind.image.payload;
    if (kind.target == Target::Sram) {
        EXPECT_EQ(ReadDump(sim, "sram.bin"), payload);
        return;
    }
    const std::vector<std::uint8_t> flash = ReadDump(sim, "qspi.bin");
    if (kind.image.pka == 1) {
        EXPECT_EQ(Slice(flash, 0, kQspiBlock), Slice(payload, 0, kQspiBlock));
        EXPECT_EQ(Slice(flash, kHeaderOffset, kQspiBlock + kind.image.appLength),
                  Slice(payload, kQspiBlock, kQspiBlock + kind.image.appLength));
        EXPECT_EQ(flash.size(), kHeaderOffset + kQspiBlock + kind.image.appLength);
    } else {
        EXPECT_EQ(Slice(flash, kAppOffset, kind.image.appLength),
                  Slice(payload, 0, kind.image.appLength));
        EXPECT_EQ(flash.size(), kAppOffset + kind.image.appLength);
        // Nothing was written below the application: erased flash.
        const std::vector<std::uint8_t> below = Slice(flash, 0, kAppOffset);
        EXPECT_TRUE(
            std::all_of(below.begin(), below.end(), [](std::uint8_t b) { return b == 0xFF; }));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UploadSuccessTest, ::testing::ValuesIn(ImageKinds()),
                         [](const ::testing::TestParamInfo<ImageKind>& param) {
                             return param.param.name;
                         });

// --- Refused images: the message, exit status 2 and not one byte on the line.

struct BadImage {
    std::string name;
    Target target;
    // Puts the bad image into dir and returns the path to give the command.
    std::function<std::string(const std::filesystem::path& dir)> make;
    std::string message;
    // The command line's own line after the box, with {} for the image path; none when empty.
    std::string hint;
};

void PrintTo(const BadImage& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kImageMissing = "Image not exist. Please check the FW image path.";
constexpr const char* kOpenFail =
    "Firmware binary(image) open fail. Please check the FW binary path.";
constexpr const char* kNotSigned = "FW image not signed. Please check the FW image.";
constexpr const char* kWarning = "Warning image.";
constexpr const char* kCheckImage = "Warning image. Please check the FW image.";
constexpr const char* kSelectQspi = "Warning image. Please select the QSPI.";
constexpr const char* kSelectSram = "Warning image. Please select the SRAM.";

// Writes image under name into the folder.
std::function<std::string(const std::filesystem::path&)> Writes(TestImage image,
                                                                std::string name = "bad.img") {
    return [image, name](const std::filesystem::path& dir) {
        const std::string path = (dir / name).string();
        image.Write(path);
        return path;
    };
}

TestImage WithType(TestImage image, std::uint8_t type) {
    image.type = type;
    return image;
}

TestImage WithMagic(TestImage image, char last) {
    image.magic[3] = last;
    return image;
}

TestImage WithDwnLength(TestImage image, std::uint32_t dwnLength) {
    image.dwnLength = dwnLength;
    return image;
}

TestImage WithAppLength(TestImage image, std::uint32_t appLength) {
    image.appLength = appLength;
    return image;
}

TestImage HeaderOnly() {
    TestImage image = SramImage(0, 0);
    return image;
}

std::vector<BadImage> BadImages() {
    const TestImage sram = SramImage(3000, 3000);
    const TestImage qspi = QspiImage(3000);
    const TestImage pka = QspiPkaImage(100);
    return {
        {"MissingFile", Target::Sram,
         [](const std::filesystem::path& dir) { return (dir / "missing.img").string(); },
         kImageMissing, "tolvane: no file at '{}'"},
        {"EmptyPath", Target::Qspi, [](const std::filesystem::path&) { return std::string(); },
         kImageMissing, "tolvane: the image path is empty"},
        {"Folder", Target::Sram,
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "folder.img");
             return (dir / "folder.img").string();
         },
         kOpenFail, "tolvane: cannot open {}: not a regular file"},
        {"UpperCaseExtension", Target::Sram, Writes(sram, "bad.IMG"), kNotSigned, ""},
        {"OtherExtension", Target::Qspi, Writes(qspi, "bad.bin"), kNotSigned, ""},
        {"HeaderOnly", Target::Sram, Writes(HeaderOnly()), kWarning, ""},
        {"WrongMagic", Target::Sram, Writes(WithMagic(sram, 'y')), kCheckImage, ""},
        {"QspiImageForSram", Target::Sram, Writes(qspi), kSelectQspi,
         "tolvane: this is a QSPI image: use --target qspi"},
        {"SramImageForQspi", Target::Qspi, Writes(sram), kSelectSram,
         "tolvane: this is an SRAM image: use --target sram"},
        // Neither target takes it: the hint does not send the user to the other one.
        {"UnknownTypeForSram", Target::Sram, Writes(WithType(sram, 0x00)), kSelectQspi,
         "tolvane: this image is for neither target: its type is 0x00 (SRAM 0x33, QSPI 0x66)"},
        {"UnknownTypeForQspi", Target::Qspi, Writes(WithType(qspi, 0xA5)), kSelectSram,
         "tolvane: this image is for neither target: its type is 0xA5 (SRAM 0x33, QSPI 0x66)"},
        {"LengthOneMore", Target::Sram, Writes(WithDwnLength(sram, 3001)), kCheckImage, ""},
        {"LengthOneLess", Target::Qspi, Writes(WithDwnLength(qspi, 2999)), kCheckImage, ""},
        {"SramVerifyBeyondPayload", Target::Sram, Writes(WithAppLength(sram, 3001)), kCheckImage,
         ""},
        {"QspiAppBeyondPayload", Target::Qspi, Writes(WithAppLength(qspi, 3001)), kCheckImage, ""},
        {"PkaAppBeyondPayload", Target::Qspi, Writes(WithAppLength(pka, 101)), kCheckImage, ""},
    };
}

class UploadRefusedImageTest : public ::testing::TestWithParam<BadImage> {};

TEST_P(UploadRefusedImageTest, SaysWhyAndSendsNothing) {
    const BadImage& c = GetParam();
    TempDir dir;
    const std::string image = c.make(dir.path());

    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunUpload(sim.slavePath(), c.target, image);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    std::string hint = c.hint;
    if (const std::size_t at = hint.find("{}"); at != std::string::npos) {
        hint.replace(at, 2, image);
    }
    EXPECT_EQ(run.err, "Error: " + c.message + "\n" + (hint.empty() ? "" : hint + "\n"));
    if (c.message == kImageMissing) {
        // The Upload command stops before its trace begins.
        EXPECT_EQ(run.out, "");
    } else {
        EXPECT_TRUE(run.out.ends_with(c.target == Target::Sram ? "----- SRAM upload file fail \n"
                                                               : "----- Flash upload file fail \n"))
            << Describe(run);
    }
    EXPECT_THAT(ReceiveEventsBeforeMarker(sim), ::testing::IsEmpty()) << sim.log();
}

INSTANTIATE_TEST_SUITE_P(EveryCheck, UploadRefusedImageTest, ::testing::ValuesIn(BadImages()),
                         [](const ::testing::TestParamInfo<BadImage>& param) {
                             return param.param.name;
                         });

// --- Ports that do not open: exit status 3, the dialog's message and the reason.

class UploadPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = (dir_.path() / "port.img").string();
        SramImage(100, 100).Write(image_);
        ASSERT_TRUE(sim_.started()) << sim_.error();
    }
    void TearDown() override {
        EXPECT_THAT(ReceiveEventsBeforeMarker(sim_), ::testing::IsEmpty()) << sim_.log();
    }

    static constexpr const char* kOpenFailLine =
        "tolvane: Please check that the USB cable and COM Port.\n";

    TempDir dir_;
    std::string image_;
    SimProcess sim_;
};

TEST_F(UploadPortTest, NoPortGiven) {
    const ChildResult run = RunTolvane({"upload", image_});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_THAT(run.err, StartsWith("Info: Please select COM port and baud rate.\n"));
    EXPECT_THAT(run.err, HasSubstr("--port"));
    EXPECT_EQ(run.out, "");
}

TEST_F(UploadPortTest, NoSuchDevice) {
    const std::string missing = (dir_.path() / "ttyUSB99").string();
    const ChildResult run = RunUpload(missing, Target::Sram, image_);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_THAT(run.err, StartsWith(kOpenFailLine));
    EXPECT_THAT(run.err, HasSubstr(missing + ": no such device"));
    EXPECT_EQ(run.out, "");
}

TEST_F(UploadPortTest, HeldByAnotherProgram) {
    platform::SerialDevice holder;
    ASSERT_TRUE(holder.open(sim_.slavePath(), 230400).ok());
    const ChildResult run = RunUpload(sim_.slavePath(), Target::Sram, image_);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_THAT(run.err, StartsWith(kOpenFailLine));
    EXPECT_THAT(run.err, HasSubstr("another program"));
    EXPECT_EQ(run.out, "");
}

// Baud 0 would hang up the line: the command line refuses it before opening anything.
TEST_F(UploadPortTest, BaudRateZeroIsAUsageError) {
    const ChildResult run = RunUpload(sim_.slavePath(), Target::Sram, image_,
                                      std::chrono::seconds(60), {"--baud", "0"});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_THAT(run.err, StartsWith("tolvane: --baud: '0' is not a baud rate"));
    EXPECT_EQ(run.out, "");
}

// A line sequence needs modem lines, which a pseudo-terminal does not have: refused at its first
// change, before anything is sent.
TEST_F(UploadPortTest, LineSequenceBeforeTheUploadThatTheLineRefuses) {
    const ChildResult run = RunUpload(sim_.slavePath(), Target::Sram, image_,
                                      std::chrono::seconds(60), {"--before", "wait=5,-dtr,dtr"});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "tolvane: the line sequence before the upload failed: modem lines " +
                           sim_.slavePath() +
                           ": Inappropriate ioctl for device; nothing was sent\n");
    EXPECT_EQ(run.out, "");
}

// A stop during a pause of the sequence ends the command at once: a minute of pauses would
// otherwise hold Ctrl-C up until the run's time limit kills it.
TEST_F(UploadPortTest, StopDuringALineSequencePauseEndsTheCommandAtOnce) {
    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    const std::string pauses = "wait=10000,wait=10000,wait=10000,wait=10000,wait=10000,wait=10000";
    std::thread stopper;
    ChildOptions options;
    options.onStart = [&](pid_t pid) {
        // The sequence runs once the port is open, before anything is sent.
        stopper = std::thread([this, pid] {
            if (sim_.waitForLog("host event=open", 1, std::chrono::seconds(20))) {
                ::kill(pid, SIGINT);
            }
        });
    };
    const ChildResult run =
        RunChild(binary, {binary, "upload", "-p", sim_.slavePath(), "--before", pauses, image_},
                 std::chrono::seconds(30), options);
    stopper.join();
    ASSERT_TRUE(run.exited()) << Describe(run) << sim_.log();
    EXPECT_EQ(run.exitCode, 130) << Describe(run);
    EXPECT_THAT(run.err, StartsWith("tolvane: stopped by SIGINT")) << Describe(run);
    EXPECT_EQ(run.out, "");
}

// The upload went through, but what was to follow it (a reset into the new firmware) did not.
TEST(UploadLineSequenceTest, AfterSequenceThatTheLineRefusesFailsTheUpload) {
    TempDir dir;
    const std::string image = (dir.path() / "after.img").string();
    const TestImage sram = SramImage(3000, 3000);
    sram.Write(image);
    // Served on after the upload, so that the line is still there for the sequence.
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunUpload(sim.slavePath(), Target::Sram, image,
                                      std::chrono::seconds(60), {"--after", "dtr,wait=5,-dtr"});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_THAT(run.err, StartsWith("Info: Firmware upload success !\n"));
    EXPECT_THAT(run.err,
                EndsWith("tolvane: the line sequence after the upload failed: modem lines " +
                         sim.slavePath() + ": Inappropriate ioctl for device\n"));
    ASSERT_TRUE(sim.waitForLog("upload done", 1, std::chrono::seconds(10))) << sim.log();
}

// --- Wrong command lines: exit status 64 before anything is opened.

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UploadUsageTest, ExitsWithUsageError) {
    const ChildResult run = RunTolvane(GetParam().args);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 64) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadUsageTest,
    ::testing::Values(UsageCase{"NoImage", {"upload", "--port", "ttyUSB0"}},
                      UsageCase{"UnknownTarget", {"upload", "--target", "flash", "x.img"}},
                      UsageCase{"UnknownOption", {"upload", "--speed", "9600", "x.img"}},
                      UsageCase{"TwoImages", {"upload", "a.img", "b.img"}},
                      UsageCase{"PortWithoutValue", {"upload", "x.img", "--port"}},
                      UsageCase{"PortsWithArgument", {"ports", "ttyUSB0"}},
                      UsageCase{"UnknownModemLine", {"upload", "--before", "dsr", "x.img"}},
                      UsageCase{"EmptyLineSequence", {"upload", "--after", "", "x.img"}},
                      UsageCase{"WaitTooLong", {"upload", "--before", "wait=10001", "x.img"}}),
    [](const ::testing::TestParamInfo<UsageCase>& param) { return param.param.name; });

// --- A reader of the trace that is gone does not stop the upload.

TEST(UploadTraceReaderTest, AClosedStandardOutputDoesNotStopTheUpload) {
    TempDir dir;
    const std::string image = (dir.path() / "unread.img").string();
    SramImage(5000, 5000).Write(image);
    SimProcess sim({"--exit-after-upload"});
    ASSERT_TRUE(sim.started()) << sim.error();

    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    ChildOptions options;
    options.stdoutClosed = true;
    const ChildResult run = RunChild(binary, {binary, "upload", "--port", sim.slavePath(), image},
                                     std::chrono::seconds(60), options);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.err, kSuccessLine);
    EXPECT_TRUE(sim.waitExit(std::chrono::seconds(10))) << sim.log();
}

// --- The progress bar: only on a terminal, fed by the upload's progress, gone before a box.

TEST(UploadProgressTest, ATerminalShowsTheBarAndThenTheResult) {
    TempDir dir;
    const std::string image = (dir.path() / "paced.img").string();
    // About 1.5 s on a line at 230400 baud: a dozen redraws at least.
    SramImage(32768, 32768).Write(image);
    SimProcess sim({"--pace", "230400"});
    ASSERT_TRUE(sim.started()) << sim.error();

    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    ChildOptions options;
    options.stderrTerminal = true;
    const ChildResult run = RunChild(binary, {binary, "upload", "--port", sim.slavePath(), image},
                                     std::chrono::seconds(60), options);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);

    // A bar part way: some cells filled, a percentage, the bytes, a rate and the time left.
    const std::regex partWay(
        R"(\[#+-+\] +[0-9]{1,2}% +[0-9.]+ KiB / 32\.0 KiB +[0-9.]+ KiB/s +[0-9]+:[0-9]{2} left\r)");
    EXPECT_TRUE(std::regex_search(run.err, partWay)) << run.err;
    // The bar is erased before the box's line, and nothing of it is left at the end.
    const std::string erase = "\r\x1b[J";
    EXPECT_THAT(run.err, HasSubstr(erase + "Info: Firmware upload success !\r\n"));
    // The summary comes last, after the bar is gone.
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex("success !\r\ntolvane: wrote 32,768 bytes to SRAM [^\r\n\x1b]* % of "
                            "line rate\r\n$")))
        << run.err;
    // The trace stays clean.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

} // namespace
} // namespace e2e
