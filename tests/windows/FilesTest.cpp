// Image and whole-file access on Windows: binary mode, 64-bit sizes, UTF-8 names, no-replace.
#include "app/ImageFileExists.h"
#include "cli/image/WholeFile.h"
#include "support/TempDir.h"
#include "transfer/ImageReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bytes a text-mode read would stop at (0x1A) or change (CR LF, a lone LF).
std::vector<std::uint8_t> TextTraps() {
    std::vector<std::uint8_t> bytes;
    // Each round adds five bytes, 25,000 in all. The cast keeps the low eight bits of i, so the
    // fifth byte runs through every value and starts again at 0 when i is 256.
    for (int i = 0; i < 5000; ++i) {
        bytes.insert(bytes.end(), {0x1A, '\r', '\n', '\n', static_cast<std::uint8_t>(i)});
    }
    return bytes;
}

// A UTF-8 name outside every single-byte code page.
const std::string kName = "fïrmwäre ✓ Ω.img";

// path::string() would convert to the narrow encoding and could lose characters; u8string() is
// UTF-8 whatever the code page. Its char8_t units are copied one by one into a plain string, the
// form the functions under test take.
std::string Utf8Path(const fs::path& dir, const std::string& name) {
    const std::u8string folder = dir.u8string();
    return std::string(folder.begin(), folder.end()) + "\\" + name;
}

// The way back from Utf8Path: a path built from a u8string is decoded as UTF-8, while one built
// from a plain string would be read in the narrow encoding.
fs::path WidePath(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// GoogleTest builds a new fixture for each test, so every test has its own directory and two of
// them can use kName without meeting.
class FilesWin32Test : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(FilesWin32Test, ImageReaderReadsEveryByteAsItIs) {
    const std::vector<std::uint8_t> bytes = TextTraps();
    const std::string path = dir_.Write("traps.img", bytes);
    ImageFileReader reader(path);
    ASSERT_EQ(reader.Error(), 0);
    ASSERT_EQ(reader.Size(), bytes.size());
    std::vector<std::uint8_t> read(bytes.size());
    ASSERT_EQ(reader.Read(0, read), 0);
    EXPECT_EQ(read, bytes);
    // By position, also after a read of the whole.
    std::vector<std::uint8_t> tail(3);
    ASSERT_EQ(reader.Read(bytes.size() - 3, tail), 0);
    EXPECT_EQ(tail, std::vector<std::uint8_t>(bytes.end() - 3, bytes.end()));
    // Only two bytes remain from this position and three are asked for: the read must fail with
    // ENODATA, not pass as a short one.
    EXPECT_EQ(reader.Read(bytes.size() - 2, tail), ENODATA);
}

TEST_F(FilesWin32Test, ImageReaderGivesSizesAbove4GiBWhole) {
    // 4 GiB + 20,019 bytes, sparse: a 32-bit size would read as 20,019.
    constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 20019;
    const fs::path file = dir_.path() / "huge.img";
    const int fd = ::_wopen(file.wstring().c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0666);
    ASSERT_GE(fd, 0);
    // Writing one byte at offset kSize - 1 (4,294,987,314) makes the file exactly kSize long
    // without writing the bytes before it.
    ASSERT_EQ(::_lseeki64(fd, static_cast<__int64>(kSize - 1), SEEK_SET),
              static_cast<__int64>(kSize - 1));
    const std::uint8_t last = 0x5A;
    ASSERT_EQ(::_write(fd, &last, 1), 1);
    ::_close(fd);

    ImageFileReader reader(file.string());
    ASSERT_EQ(reader.Error(), 0);
    EXPECT_EQ(reader.Size(), kSize);
    std::vector<std::uint8_t> byte(1);
    // An offset cut to 32 bits would land at 20,018, in the stretch that was never written, and so
    // miss the 0x5A.
    ASSERT_EQ(reader.Read(kSize - 1, byte), 0);
    EXPECT_EQ(byte[0], last);
}

TEST_F(FilesWin32Test, Utf8NamesAreWrittenFoundAndReadBack) {
    const std::string path = Utf8Path(dir_.path(), kName);
    const std::vector<std::uint8_t> bytes = TextTraps();
    ASSERT_EQ(cli::WriteFileAtomically(path, bytes, false), 0);

    // The name on disk is the wide form of the UTF-8 one, not its code-page reading.
    EXPECT_TRUE(fs::exists(WidePath(path)));
    EXPECT_TRUE(ImageFileExists(path));
    std::vector<std::uint8_t> read;
    // The limit equals the file's size, which must still be accepted; only a larger file is
    // refused.
    const cli::ReadResult result = cli::ReadWholeFile(path, bytes.size(), read);
    ASSERT_TRUE(result.ok()) << result.describe();
    EXPECT_EQ(read, bytes);
    ImageFileReader reader(path);
    EXPECT_EQ(reader.Error(), 0);
    EXPECT_EQ(reader.Size(), bytes.size());
}

TEST_F(FilesWin32Test, WriteKeepsAnExistingFileUnlessToldToReplaceIt) {
    const std::string path = Utf8Path(dir_.path(), kName);
    const std::vector<std::uint8_t> first{1, 2, 3};
    // Shorter than the first content, so bytes left over from it would show after the replacement.
    const std::vector<std::uint8_t> second{0x1A, '\n'};
    ASSERT_EQ(cli::WriteFileAtomically(path, first, false), 0);

    EXPECT_EQ(cli::WriteFileAtomically(path, second, false), EEXIST);
    // The error code alone would not show that the old bytes survived the refused write.
    EXPECT_EQ(TempDir::Read(WidePath(path)), first);

    EXPECT_EQ(cli::WriteFileAtomically(path, second, true), 0);
    EXPECT_EQ(TempDir::Read(WidePath(path)), second);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(FilesWin32Test, ReadWholeFileRefusesWhatIsTooLargeUnread) {
    const std::vector<std::uint8_t> bytes(100, 0x1A);
    const std::string path = dir_.Write("block.bin", bytes);
    std::vector<std::uint8_t> read;
    // One byte below the file's 100: the result still reports the full size, but the buffer stays
    // empty.
    const cli::ReadResult result = cli::ReadWholeFile(path, 99, read);
    EXPECT_EQ(result.status, cli::ReadResult::Status::TooLarge);
    EXPECT_EQ(result.size, 100u);
    EXPECT_TRUE(read.empty());
}

TEST_F(FilesWin32Test, MissingFilesSaySo) {
    const std::string path = Utf8Path(dir_.path(), "absent ✓.img");
    EXPECT_FALSE(ImageFileExists(path));
    // The constructor doesn't throw for a missing file; it keeps the errno value for Error().
    EXPECT_EQ(ImageFileReader(path).Error(), ENOENT);
    std::vector<std::uint8_t> read;
    const cli::ReadResult result = cli::ReadWholeFile(path, 100, read);
    EXPECT_EQ(result.status, cli::ReadResult::Status::Failed);
    EXPECT_EQ(result.error, ENOENT);
}

} // namespace
