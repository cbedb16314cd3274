// What the upload does to the files and readers it writes to: the --trace file is never the
// image or the port and is left alone until the trace begins, a FIFO without a reader does not
// hang the open, an output that cannot be written is said and fails the command while the
// upload itself still ends, and a reader that stops reading holds up neither the upload nor
// the stop signals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using nlohmann::json;
using test_support::SimProcess;
namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Binary() {
    const char* binary = std::getenv("TOLVANE_BIN");
    return binary == nullptr ? std::string() : binary;
}

// Nothing of an upload reached the device.
void ExpectNothingSent(SimProcess& sim) {
    EXPECT_EQ(SendMarker(sim.slavePath()), "");
    EXPECT_EQ(CountEvents(ReceiveEventsSoFar(sim), "update"), 0u) << sim.log();
}

// The whole SRAM image reached the device.
void ExpectImageUploaded(SimProcess& sim, const TestImage& image) {
    ASSERT_TRUE(sim.waitForHostsGone(std::chrono::seconds(10))) << sim.log();
    EXPECT_TRUE(FindLine(sim.logLines(), "upload done target=sram")) << sim.log();
    const std::vector<unsigned char> dumped = sim.readFile("dump/sram.bin");
    ASSERT_GE(dumped.size(), image.payload.size());
    EXPECT_TRUE(std::equal(image.payload.begin(), image.payload.end(), dumped.begin()));
}

// --- The --trace file: never the image or the port, by whatever name.

struct SameFileCase {
    std::string name;
    // Makes the name given to --trace, in folder, for the image and the emulator's port.
    std::function<std::string(const fs::path& folder, const std::string& image,
                              const std::string& port)>
        make;
    bool port; // the name leads to the port, else to the image
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TraceSameFileTest : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(TraceSameFileTest, IsAUsageErrorAndNothingIsSentOrOverwritten) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    const TestImage bytes = SramImage(5000, 5000);
    bytes.Write(image);
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string trace = GetParam().make(dir.path(), image, sim.slavePath());

    const ChildResult run = RunUpload(sim.slavePath(), Target::Sram, image,
                                      std::chrono::seconds(30), {"--trace", trace});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.err, GetParam().port
                           ? "tolvane: --trace " + trace + " is the port " + sim.slavePath() +
                                 ": the trace would go down the line to the board\n"
                           : "tolvane: --trace " + trace + " is the image " + image +
                                 ": the trace would overwrite it\n");
    EXPECT_EQ(run.out, "");
    const std::vector<std::uint8_t> expected = bytes.Bytes();
    EXPECT_EQ(ReadFile(image), std::string(expected.begin(), expected.end()));
    ExpectNothingSent(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TraceSameFileTest,
    ::testing::Values(
        SameFileCase{
            "TheImage",
            [](const fs::path&, const std::string& image, const std::string&) { return image; },
            false},
        SameFileCase{"ALinkToTheImage",
                     [](const fs::path& folder, const std::string& image, const std::string&) {
                         fs::create_symlink(image, folder / "link.trace");
                         return (folder / "link.trace").string();
                     },
                     false},
        SameFileCase{"AHardLinkOfTheImage",
                     [](const fs::path& folder, const std::string& image, const std::string&) {
                         fs::create_hard_link(image, folder / "hard.trace");
                         return (folder / "hard.trace").string();
                     },
                     false},
        SameFileCase{
            "ThePort",
            [](const fs::path&, const std::string&, const std::string& port) { return port; },
            true},
        SameFileCase{"ALinkToThePort",
                     [](const fs::path& folder, const std::string&, const std::string& port) {
                         fs::create_symlink(port, folder / "port.trace");
                         return (folder / "port.trace").string();
                     },
                     true}),
    [](const ::testing::TestParamInfo<SameFileCase>& p) { return p.param.name; });

// The open does not wait for a reader that never comes, and the stop signals stay free.
TEST(TraceFileTest, AFifoThatNoProgramReadsFailsAtOnce) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(5000, 5000).Write(image);
    const std::string fifo = (dir.path() / "trace.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunUpload(sim.slavePath(), Target::Sram, image,
                                      std::chrono::seconds(20), {"--trace", fifo});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tolvane: cannot write the trace to " + fifo +
                           ": it is a FIFO that no program reads\n");
    ExpectNothingSent(sim);
}

// An upload that ends before its trace begins leaves an existing trace file as it was.
TEST(TraceFileTest, IsKeptWhenThePortOrTheImageIsMissing) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(5000, 5000).Write(image);
    const std::string trace = (dir.path() / "old.trace").string();
    std::ofstream(trace) << "yesterday's trace\n";

    const ChildResult noPort = RunUpload("/dev/tolvane-no-such-port", Target::Sram, image,
                                         std::chrono::seconds(20), {"--trace", trace});
    EXPECT_EQ(noPort.exitCode, 3) << Describe(noPort);
    EXPECT_EQ(ReadFile(trace), "yesterday's trace\n");

    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult noImage =
        RunUpload(sim.slavePath(), Target::Sram, (dir.path() / "missing.img").string(),
                  std::chrono::seconds(20), {"--trace", trace});
    EXPECT_EQ(noImage.exitCode, 2) << Describe(noImage);
    EXPECT_EQ(ReadFile(trace), "yesterday's trace\n");
    ExpectNothingSent(sim);
}

// --- An output that cannot be written: the upload ends, the loss is said, the status is 1.

struct LostCase {
    std::string name;
    std::vector<std::string> extra; // options before the image
    std::string stdoutPath;         // standard output, when not a pipe
    std::string lostLine;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostOutputTest : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostOutputTest, TheUploadEndsAndTheCommandSaysWhatWasLost) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    const TestImage bytes = SramImage(20000, 20000);
    bytes.Write(image);
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string binary = Binary();
    // "DIR/" stands for the test's folder.
    const auto inFolder = [&dir](std::string text) {
        if (const std::size_t at = text.find("DIR/"); at != std::string::npos) {
            text.replace(at, 4, dir.path().string() + "/");
        }
        return text;
    };
    std::vector<std::string> args{binary, "upload", "--port", sim.slavePath()};
    for (const std::string& arg : GetParam().extra) {
        args.push_back(inFolder(arg));
    }
    args.push_back(image);
    ChildOptions options;
    options.stdoutPath = GetParam().stdoutPath;
    // The child inherits the limit; this process writes no file while it holds.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = GetParam().fileSizeLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const ChildResult run = RunChild(binary, args, std::chrono::seconds(60), options);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);

    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string(kSuccessLine) + inFolder(GetParam().lostLine) + "\n");
    ExpectImageUploaded(sim, bytes);
    if (GetParam().stdoutPath.empty()) {
        // With --json: the result still says it, with the upload's own reason.
        const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
        const json result = json::parse(last);
        EXPECT_EQ(result["event"], "result");
        EXPECT_EQ(result["ok"], false);
        EXPECT_EQ(result["exit_code"], 1);
        EXPECT_EQ(result["reason"], "success");
        EXPECT_EQ(result["lost_output"], json::array({"trace"}));
        EXPECT_EQ(result["confirmed"], 20000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LostOutputTest,
    ::testing::Values(
        LostCase{"TraceOnStandardOutput",
                 {},
                 "/dev/full",
                 "tolvane: the trace could not be written to standard output: No space left on "
                 "device"},
        LostCase{"JsonOnStandardOutput",
                 {"--json"},
                 "/dev/full",
                 "tolvane: the JSON events could not be written to standard output: No space "
                 "left on device"},
        LostCase{"TraceFile",
                 {"--trace", "/dev/full"},
                 "/dev/null",
                 "tolvane: the trace could not be written to /dev/full: No space left on device"},
        LostCase{"TraceFileTooLarge",
                 {"--trace", "DIR/big.trace"},
                 "/dev/null",
                 "tolvane: the trace could not be written to DIR/big.trace: File too large",
                 300},
        LostCase{"TraceFileBesideJson",
                 {"--json", "--trace", "/dev/full"},
                 "",
                 "tolvane: the trace could not be written to /dev/full: No space left on device"}),
    [](const ::testing::TestParamInfo<LostCase>& p) { return p.param.name; });

// --- A reader that stops reading.

// Standard output is a pipe of one page that nobody reads, far smaller than the trace: the upload
// still runs to its end (the final packet reaches the board), and a stop then ends the command
// at once, saying that the rest of the output was cut. (The boxes wait for the trace before
// them, so the command holds at the result's box until the stop.)
TEST(StalledReaderTest, NeitherHoldsUpTheUploadNorTheStopSignal) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    const TestImage bytes = SramImage(600000, 600000); // 5 KB of trace, far more JSON
    bytes.Write(image);
    for (const bool events : {false, true}) {
        SimProcess sim;
        ASSERT_TRUE(sim.started()) << sim.error();
        const std::string binary = Binary();
        std::vector<std::string> args{binary, "upload", "--port", sim.slavePath(), image};
        if (events) {
            args.insert(args.end() - 1, "--json");
        }
        ChildOptions options;
        options.stdoutUnread = true;
        std::thread stopper;
        options.onStart = [&](pid_t pid) {
            stopper = std::thread([&sim, pid] {
                if (sim.waitForLog("upload done", 1, std::chrono::seconds(50))) {
                    ::kill(pid, SIGINT);
                }
            });
        };
        const ChildResult run = RunChild(binary, args, std::chrono::seconds(60), options);
        stopper.join();

        ASSERT_TRUE(run.exited()) << Describe(run);
        EXPECT_EQ(run.exitCode, 130);
        EXPECT_THAT(run.err, ::testing::HasSubstr(
                                 "tolvane: stopped by SIGINT after the upload had ended\n"));
        EXPECT_THAT(run.err,
                    ::testing::EndsWith(std::string("\ntolvane: the ") +
                                        (events ? "JSON events" : "trace") +
                                        " could not be written to standard output: its reader took "
                                        "nothing more after the stop; the rest was dropped\n"));
        ExpectImageUploaded(sim, bytes);
    }
}

} // namespace
} // namespace e2e
