// `tolvane upload` given files that cannot be an image: special files that would block a read,
// a file that shrinks while it is read, huge sparse files. Each is refused with its message and
// exit status 2, without a hang, before a byte reaches the device; and the next upload to the
// same device succeeds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/ShrinkingImageRun.h"
#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

constexpr const char* kOpenFail =
    "Firmware binary(image) open fail. Please check the FW binary path.";
constexpr const char* kCheckImage = "Warning image. Please check the FW image.";
constexpr std::string_view kLoaderTraceLine = "FW_IMG file (.img) \n";

// A file that claims size bytes, of which only head is on disk.
bool WriteSparse(const std::string& path, const std::vector<std::uint8_t>& head, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

constexpr off_t kHugeSize = 3'500'000'000;

struct BadFile {
    std::string name;
    // Puts the file in place and returns its path; descriptors to close after the test go to held.
    std::function<std::string(const std::filesystem::path& dir, std::vector<int>& held)> make;
    std::string message;
    bool headerTested = false; // the loader got as far as its trace line
    bool shrinks = false;      // the file is cut after its header was tested
    std::string cause; // the line naming why the file could not be read ({} for its path), if any
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BadFile> BadFiles() {
    return {
        {"FifoWithoutWriter",
         [](const std::filesystem::path& dir, std::vector<int>&) {
             const std::string path = (dir / "fifo.img").string();
             return ::mkfifo(path.c_str(), 0600) == 0 ? path : "";
         },
         kOpenFail, false, false, "tolvane: cannot open {}: not a regular file\n"},
        {"PseudoTerminalMaster",
         [](const std::filesystem::path&, std::vector<int>&) { return std::string("/dev/ptmx"); },
         kOpenFail, false, false, "tolvane: cannot open {}: not a regular file\n"},
        {"Terminal",
         [](const std::filesystem::path&, std::vector<int>& held) {
             const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
             if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
                 return std::string();
             }
             held.push_back(master);
             return std::string(::ptsname(master));
         },
         kOpenFail, false, false, "tolvane: cannot open {}: not a regular file\n"},
        {"ShrinksWhileRead",
         [](const std::filesystem::path& dir, std::vector<int>&) {
             const std::string path = (dir / "shrinks.img").string();
             SramImage(20000, 20000).Write(path);
             return path;
         },
         kOpenFail, true, true, "tolvane: cannot read {}: it shrank while it was read\n"},
        {"HugeSparseNotAnImage",
         [](const std::filesystem::path& dir, std::vector<int>&) {
             const std::string path = (dir / "huge.img").string();
             return WriteSparse(path, {}, kHugeSize) ? path : "";
         },
         kCheckImage, true, false, ""},
        {"HugeSparseWithAnImageHeader",
         [](const std::filesystem::path& dir, std::vector<int>&) {
             const std::string path = (dir / "huge.img").string();
             return WriteSparse(path, SramImage(0, 0).Bytes(), kHugeSize) ? path : "";
         },
         kCheckImage, true, false, ""},
    };
}

class BadImageFileTest : public ::testing::TestWithParam<BadFile> {
protected:
    void TearDown() override {
        for (const int fd : held_) {
            ::close(fd);
        }
    }

    TempDir dir_;
    std::vector<int> held_;
    SimProcess sim_;
};

TEST_P(BadImageFileTest, IsRefusedAtOnceAndTheNextUploadWorks) {
    const BadFile& c = GetParam();
    ASSERT_TRUE(sim_.started()) << sim_.error();
    const std::string image = c.make(dir_.path(), held_);
    if (image.empty()) {
        GTEST_SKIP() << "this system cannot make the file";
    }

    ChildResult run;
    if (c.shrinks) {
        const std::vector<std::string> args{"upload", "--port", sim_.slavePath(), image};
        const ShrinkingImageRun shrinking = RunTolvaneShrinkingImage(args, image, 10000);
        if (!shrinking.traceAvailable) {
            GTEST_SKIP() << "this system does not let a test trace its child";
        }
        EXPECT_TRUE(shrinking.shrunk) << Describe(shrinking.result);
        run = shrinking.result;
    } else {
        run = RunUpload(sim_.slavePath(), Target::Sram, image);
    }
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    std::string cause = c.cause;
    if (const auto at = cause.find("{}"); at != std::string::npos) {
        cause.replace(at, 2, image);
    }
    EXPECT_EQ(run.err, "Error: " + c.message + "\n" + cause);
    EXPECT_EQ(run.out.find(kLoaderTraceLine) != std::string::npos, c.headerTested) << Describe(run);
    EXPECT_TRUE(run.out.ends_with("----- SRAM upload file fail \n")) << Describe(run);
    EXPECT_THAT(ReceiveEventsSoFar(sim_), ::testing::IsEmpty()) << sim_.log();

    const TestImage good = SramImage(5000, 5000);
    const std::string goodPath = (dir_.path() / "good.img").string();
    good.Write(goodPath);
    const ChildResult next = RunUpload(sim_.slavePath(), Target::Sram, goodPath);
    ASSERT_TRUE(next.exited()) << Describe(next);
    EXPECT_EQ(next.exitCode, 0) << Describe(next);
    EXPECT_EQ(next.err, kSuccessLine);
    ASSERT_EQ(SendMarker(sim_.slavePath()), "");
    const std::vector<std::string> log = sim_.logLines();
    EXPECT_TRUE(FindLine(log, "upload done target=sram")) << sim_.log();
    const std::vector<unsigned char> dumped = sim_.readFile("dump/sram.bin");
    EXPECT_EQ(std::vector<std::uint8_t>(dumped.begin(), dumped.end()), good.payload);
}

INSTANTIATE_TEST_SUITE_P(Files, BadImageFileTest, ::testing::ValuesIn(BadFiles()),
                         [](const ::testing::TestParamInfo<BadFile>& param) {
                             return param.param.name;
                         });

// The image is read once, so whatever the upload reports is what it sent: a file replaced after
// the command has begun but before the upload opened it is sent and reported as the new file,
// never reported as the old one (the summary, the JSON and the progress once came from an
// earlier read of the header; the JSON takes the same figures as the summary).
TEST(ImageReadOnceTest, AFileReplacedBeforeTheUploadOpensItIsTheOneSentAndReported) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    TempDir dir;
    const std::string path = (dir.path() / "app.img").string();
    SramImage(4000, 4000).Write(path);
    const TestImage replacement = SramImage(9000, 9000);
    const std::string next = (dir.path() / "next.img").string();
    replacement.Write(next);
    const ShrinkingImageRun run = RunTolvaneChangingFiles(
        {"upload", "--port", sim.slavePath(), path}, "SRAM Upload Mode! \n", [&] {
            std::error_code error;
            std::filesystem::rename(next, path, error);
            return !error;
        });
    if (!run.traceAvailable) {
        GTEST_SKIP() << "this system does not let a test trace its child";
    }
    ASSERT_TRUE(run.shrunk) << Describe(run.result);
    ASSERT_TRUE(run.result.exited()) << Describe(run.result);
    EXPECT_EQ(run.result.exitCode, 0) << Describe(run.result);
    EXPECT_NE(run.result.out.find("dwn_length : 9000\n"), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.err, kSuccessLine);
    // The summary (and the progress before it) count the bytes sent, not the file as it was.
    EXPECT_NE(run.result.report.find("tolvane: wrote 9,000 bytes to SRAM 0x20000000-0x20002327 "),
              std::string::npos)
        << run.result.report;
    EXPECT_EQ(run.result.report.find("4,000"), std::string::npos) << run.result.report;
    ASSERT_EQ(SendMarker(sim.slavePath()), "");
    const std::vector<unsigned char> dumped = sim.readFile("dump/sram.bin");
    ASSERT_GE(dumped.size(), replacement.payload.size());
    EXPECT_TRUE(std::equal(replacement.payload.begin(), replacement.payload.end(), dumped.begin()));
}

// Address space and descriptor limits need the program itself under them: a shell sets the
// limit, then becomes tolvane. A sanitizer's runtime reserves far more address space than any
// such limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

ChildResult RunTolvaneLimited(const std::string& limit, const std::vector<std::string>& args) {
    const char* binary = std::getenv("TOLVANE_BIN");
    std::vector<std::string> argv{"sh", "-c", limit + " && exec \"$0\" \"$@\"",
                                  binary != nullptr ? binary : "tolvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild("/bin/sh", argv, std::chrono::seconds(60));
}

// A QSPI image of 1,014 bytes whose application claims 4 GiB: refused by its header before any
// size from it is used, in the memory a program of its size needs, not a plan of 4 GiB.
TEST(HugeLengthImageTest, IsRefusedByItsHeaderUnderATightMemoryLimit) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer's runtime cannot start under an address space limit";
    }
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    TempDir dir;
    TestImage image = QspiImage(0);
    image.payload.assign(1000, 0);
    image.dwnLength = 1000;
    image.appLength = 0xFFFFFFFFu;
    const std::string path = (dir.path() / "huge-app.img").string();
    image.Write(path);
    ASSERT_EQ(std::filesystem::file_size(path), 1014u);
    for (const bool json : {false, true}) {
        std::vector<std::string> args{"upload", "--port", sim.slavePath(), "--target", "qspi"};
        if (json) {
            args.push_back("--json");
        }
        args.push_back(path);
        const ChildResult run = RunTolvaneLimited("ulimit -v 65536", args);
        ASSERT_TRUE(run.exited()) << Describe(run);
        EXPECT_EQ(run.exitCode, 2) << Describe(run);
        EXPECT_EQ(run.err, "Error: " + std::string(kCheckImage) + "\n");
        if (!json) {
            EXPECT_TRUE(run.out.ends_with(std::string(kLoaderTraceLine) +
                                          "----- Flash upload file fail \n"))
                << run.out;
        } else {
            // Nothing was planned from the refused header.
            EXPECT_TRUE(run.out.starts_with("{\"baud\":230400,\"bytes\":0,\"event\":\"start\","
                                            "\"exchanges\":0,"))
                << run.out;
            EXPECT_NE(run.out.find("\"ranges\":[]"), std::string::npos) << run.out;
        }
    }
    EXPECT_THAT(ReceiveEventsSoFar(sim), ::testing::IsEmpty()) << sim.log();
}

// Out of descriptors when the image is opened: the loader's box as it is, then the cause. The
// port opens first, so the limit that leaves it a descriptor but none for the image is searched.
TEST(ImageOpenCauseTest, TooManyOpenFilesIsNamedBelowTheOpenFailBox) {
    if (kSanitized) {
        // Its runtime opens descriptors of its own (when a thread starts, among others), so no
        // limit leaves the port one and the image none.
        GTEST_SKIP() << "a sanitizer's runtime takes descriptors of its own";
    }
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    TempDir dir;
    const std::string path = (dir.path() / "app.img").string();
    SramImage(5000, 5000).Write(path);
    bool reached = false;
    for (int limit = 4; limit <= 32 && !reached; ++limit) {
        const ChildResult run = RunTolvaneLimited("ulimit -n " + std::to_string(limit),
                                                  {"upload", "--port", sim.slavePath(), path});
        ASSERT_TRUE(run.exited()) << Describe(run);
        if (run.exitCode != 2) {
            continue; // the port, or something before it, took the last descriptor
        }
        reached = true;
        EXPECT_EQ(run.err, "Error: " + std::string(kOpenFail) + "\ntolvane: cannot open " + path +
                               ": Too many open files\n")
            << "limit " << limit;
    }
    EXPECT_TRUE(reached) << "no descriptor limit let the port open but not the image";
    EXPECT_THAT(ReceiveEventsSoFar(sim), ::testing::IsEmpty()) << sim.log();
}

} // namespace
} // namespace e2e
