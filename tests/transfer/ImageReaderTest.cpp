#include "transfer/ImageReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

struct NotOpenedCase {
    const char* name;
    int error;
};

void PrintTo(const NotOpenedCase& c, std::ostream* os) {
    *os << c.name;
}

class NotOpened : public testing::TestWithParam<NotOpenedCase> {
protected:
    // The path of each kind of thing that is not an image file to read.
    std::string PathFor(const std::string& name) const {
        if (name == "Fifo") {
            const std::string fifo = (dir.path() / "fifo.img").string();
            // ASSERT_EQ needs a function that returns void, so a failed mkfifo is recorded here
            // and the path is still returned.
            EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            return fifo;
        }
        if (name == "Folder") {
            std::filesystem::create_directory(dir.path() / "folder.img");
            return (dir.path() / "folder.img").string();
        }
        if (name == "PseudoTerminalMaster") {
            return "/dev/ptmx";
        }
        // Nothing is created at this path, which is what makes the expected error ENOENT.
        return (dir.path() / "missing.img").string();
    }

    TempDir dir;
};

// A FIFO without a writer or a terminal would block a plain open or read for ever.
TEST_P(NotOpened, SaysWhyAtOnce) {
    const ImageFileReader reader(PathFor(GetParam().name));
    EXPECT_EQ(reader.Error(), GetParam().error);
    EXPECT_EQ(reader.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, NotOpened,
                         testing::Values(NotOpenedCase{"Fifo", ENODEV},
                                         NotOpenedCase{"Folder", ENODEV},
                                         NotOpenedCase{"PseudoTerminalMaster", ENODEV},
                                         NotOpenedCase{"Missing", ENOENT}),
                         [](const testing::TestParamInfo<NotOpenedCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(ImageFileReaderTest, ReadsByPosition) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
    ImageFileReader reader(dir.Write("a.img", bytes));
    ASSERT_EQ(reader.Error(), 0);
    EXPECT_EQ(reader.Size(), 9u);
    std::array<std::uint8_t, 3> out{};
    EXPECT_EQ(reader.Read(6, out), 0);
    EXPECT_EQ(out, (std::array<std::uint8_t, 3>{7, 8, 9}));
    EXPECT_EQ(reader.Read(0, out), 0);
    EXPECT_EQ(out, (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST(ImageFileReaderTest, ReadPastTheEndOfAFileThatShrankIsShort) {
    TempDir dir;
    const std::string path = dir.Write("a.img", std::vector<std::uint8_t>(100, 0x5A));
    ImageFileReader reader(path);
    ASSERT_EQ(reader.Error(), 0);
    ASSERT_EQ(::truncate(path.c_str(), 60), 0);
    std::array<std::uint8_t, 50> out{};
    EXPECT_EQ(reader.Read(20, out), ENODATA);
    EXPECT_EQ(reader.Read(10, out), 0); // what is still there reads as before
    EXPECT_EQ(reader.Size(), 100u);     // the size it had when opened
}

TEST(ImageFileReaderTest, PathWithEmbeddedNulIsNotOpenedShortened) {
    TempDir dir;
    const std::string real = dir.Write("a", std::vector<std::uint8_t>(20, 1));
    const ImageFileReader reader(real + std::string(1, '\0') + ".img");
    EXPECT_NE(reader.Error(), 0);
}

} // namespace
