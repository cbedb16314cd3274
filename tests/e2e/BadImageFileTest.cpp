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

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/ShrinkingImageRun.h"
#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/SimProcess.h"
#include "transfer/TempDir.h"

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
         kOpenFail},
        {"PseudoTerminalMaster",
         [](const std::filesystem::path&, std::vector<int>&) { return std::string("/dev/ptmx"); },
         kOpenFail},
        {"Terminal",
         [](const std::filesystem::path&, std::vector<int>& held) {
             const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
             if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
                 return std::string();
             }
             held.push_back(master);
             return std::string(::ptsname(master));
         },
         kOpenFail},
        {"ShrinksWhileRead",
         [](const std::filesystem::path& dir, std::vector<int>&) {
             const std::string path = (dir / "shrinks.img").string();
             SramImage(20000, 20000).Write(path);
             return path;
         },
         kOpenFail, true, true},
        {"HugeSparseNotAnImage",
         [](const std::filesystem::path& dir, std::vector<int>&) {
             const std::string path = (dir / "huge.img").string();
             return WriteSparse(path, {}, kHugeSize) ? path : "";
         },
         kCheckImage, true},
        {"HugeSparseWithAnImageHeader",
         [](const std::filesystem::path& dir, std::vector<int>&) {
             const std::string path = (dir / "huge.img").string();
             return WriteSparse(path, SramImage(0, 0).Bytes(), kHugeSize) ? path : "";
         },
         kCheckImage, true},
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
    EXPECT_EQ(run.err, "Error: " + c.message + "\n");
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

} // namespace
} // namespace e2e
