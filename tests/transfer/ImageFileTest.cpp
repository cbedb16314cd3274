/*
 * Tests how an image file is opened, checked and loaded, and what the user is told when it is
 * refused. LoadImageFile reads the header, then tests extension, size, magic, type, length and
 * regions in that order, and reads the payload last; the first failure ends the load with one
 * message box. Most tests write a file to a temporary directory and compare the recorded box and
 * trace text. Others pass a CountingReader instead, which can claim huge sizes, fail at a chosen
 * offset and count the bytes asked for. The last suites test the extension and size rules on their
 * own, without a file.
 */
#include "transfer/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"
#include "transfer/ImageBytes.h"
#include "transfer/RecordingOwner.h"

namespace {

// The type byte that each target accepts; any other value, 0x00 included, is refused by both.
constexpr std::uint8_t kSram = 0x33;
constexpr std::uint8_t kQspi = 0x66;

const std::string kOpenFail = "Firmware binary(image) open fail. Please check the FW binary path.";
const std::string kNotSigned = "FW image not signed. Please check the FW image.";
// Used for files that are too small. It is also the beginning of the three texts below, so only a
// comparison of the full text tells these refusals apart.
const std::string kWarning = "Warning image.";
const std::string kCheckImage = "Warning image. Please check the FW image.";
const std::string kSelectQspi = "Warning image. Please select the QSPI.";
const std::string kSelectSram = "Warning image. Please select the SRAM.";

// Traced once the extension has been accepted, so its presence in the trace shows how far a load
// got. The blank and the newline at the end belong to the text.
const std::string kExtensionTrace = "FW_IMG file (.img) \n";

// Shared by the tests that load images: a directory for their files, an owner that records message
// boxes, and a capture of the trace. Each test gets a fresh set, so box counts and trace text
// start out empty.
class ImageFileTest : public testing::Test {
protected:
    std::optional<ImageFile> Load(const std::string& path, ImageTarget target) {
        return LoadImageFile(path, target, owner);
    }

    // Exactly one box, captioned "Error" with the warning icon and an OK button.
    void ExpectOneBox(const std::string& text) const {
        // Fatal, as the lines below index the first box. It only leaves this helper, though; the
        // calling test goes on.
        ASSERT_EQ(owner.boxes.size(), 1u);
        EXPECT_EQ(owner.boxes[0].text, text);
        EXPECT_EQ(owner.boxes[0].caption, "Error");
        EXPECT_EQ(owner.boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    }

    TempDir dir;
    RecordingOwner owner;
    TraceCapture trace;
};

// One file that must be refused, with the box and the complete trace it must leave behind. The
// trace is compared as a whole, so an additional line would fail the case as well.
struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* fileName;
    ImageTarget target;
    std::string message;
    std::string trace;
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedImage : public ImageFileTest, public testing::WithParamInterface<RefusedCase> {};

// Some files break two rules at once, and the expected message then pins the order of the checks.
// WrongMagicBeforeWrongType, for example, holds a QSPI type for the SRAM target but must be
// refused for its magic.
TEST_P(RefusedImage, ShowsTheMessageOfTheFirstFailedCheck) {
    const RefusedCase& c = GetParam();
    const std::string path = dir.Write(c.fileName, c.bytes);
    EXPECT_FALSE(Load(path, c.target).has_value());
    ExpectOneBox(c.message);
    EXPECT_EQ(trace.text, c.trace);
}

// Each differs from the real magic in one byte only, the last or the first, so a comparison that
// skips either end would let one of them pass.
const std::array<std::uint8_t, 4> kBadMagic{'Q', 'v', 'e', 'y'};
const std::array<std::uint8_t, 4> kLowerMagic{'q', 'v', 'e', 'x'};

// LengthFarBeyondTheFile claims 0xFFFFFFF3 payload bytes in a 15-byte file, and adding 14 in 32
// bits would wrap to 1. In QspiPkaRegionsLongerThanPayload the two blocks take 16384 bytes and the
// application 101, one more than the 16484 bytes present.
INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedImage,
    testing::Values(
        // Extension: exactly ".img", case-sensitive, tested before anything is traced.
        RefusedCase{"UpperCaseExtension", ValidImageBytes(kSram, 0, 4, 4), "a.IMG",
                    ImageTarget::Sram, kNotSigned, ""},
        RefusedCase{"MixedCaseExtension", ValidImageBytes(kSram, 0, 4, 4), "a.Img",
                    ImageTarget::Sram, kNotSigned, ""},
        RefusedCase{"OtherExtension", ValidImageBytes(kSram, 0, 4, 4), "a.bin", ImageTarget::Qspi,
                    kNotSigned, ""},
        RefusedCase{"ExtensionNotLast", ValidImageBytes(kSram, 0, 4, 4), "a.img.bak",
                    ImageTarget::Sram, kNotSigned, ""},
        RefusedCase{"NoDot", ValidImageBytes(kSram, 0, 4, 4), "aimg", ImageTarget::Sram, kNotSigned,
                    ""},
        // Size: 14 bytes or fewer, even with an otherwise valid header.
        RefusedCase{"FourteenBytes", ValidImageBytes(kSram, 0, 0, 0), "a.img", ImageTarget::Sram,
                    kWarning, kExtensionTrace + "Warning image."},
        RefusedCase{"Thirteenbytes", std::vector<std::uint8_t>(13, 0x51), "a.img",
                    ImageTarget::Qspi, kWarning, kExtensionTrace + "Warning image."},
        RefusedCase{"EmptyFile",
                    {},
                    "a.img",
                    ImageTarget::Sram,
                    kWarning,
                    kExtensionTrace + "Warning image."},
        // Magic, compared byte by byte, before the type and the length.
        RefusedCase{"WrongMagic", ValidImageBytes(kSram, 0, 4, 4, kBadMagic), "a.img",
                    ImageTarget::Sram, kCheckImage, kExtensionTrace},
        RefusedCase{"MagicCaseDiffers", ValidImageBytes(kSram, 0, 4, 4, kLowerMagic), "a.img",
                    ImageTarget::Sram, kCheckImage, kExtensionTrace},
        RefusedCase{"WrongMagicBeforeWrongType", ImageBytes(kQspi, 0, 4, 4, 4, kBadMagic), "a.img",
                    ImageTarget::Sram, kCheckImage, kExtensionTrace},
        // Type: each target asks for the other one, also for a type that is neither.
        RefusedCase{"QspiImageForSram", ValidImageBytes(kQspi, 0, 4, 4), "a.img", ImageTarget::Sram,
                    kSelectQspi, kExtensionTrace},
        RefusedCase{"SramImageForQspi", ValidImageBytes(kSram, 0, 4, 4), "a.img", ImageTarget::Qspi,
                    kSelectSram, kExtensionTrace},
        RefusedCase{"TypeZeroForSram", ValidImageBytes(0x00, 0, 4, 4), "a.img", ImageTarget::Sram,
                    kSelectQspi, kExtensionTrace},
        RefusedCase{"TypeZeroForQspi", ValidImageBytes(0x00, 0, 4, 4), "a.img", ImageTarget::Qspi,
                    kSelectSram, kExtensionTrace},
        RefusedCase{"WrongTypeBeforeWrongLength", ImageBytes(kQspi, 0, 4, 4, 9), "a.img",
                    ImageTarget::Sram, kSelectQspi, kExtensionTrace},
        // Length: dwn_length + 14 must be the file size exactly.
        RefusedCase{"OneByteMore", ImageBytes(kSram, 0, 4, 4, 5), "a.img", ImageTarget::Sram,
                    kCheckImage, kExtensionTrace},
        RefusedCase{"OneByteLess", ImageBytes(kQspi, 0, 4, 4, 3), "a.img", ImageTarget::Qspi,
                    kCheckImage, kExtensionTrace},
        RefusedCase{"LengthFarBeyondTheFile", ImageBytes(kSram, 0, 1, 0xFFFFFFF3u, 1), "a.img",
                    ImageTarget::Sram, kCheckImage, kExtensionTrace},
        // Regions that would run past the payload.
        RefusedCase{"SramAppLongerThanPayload", ValidImageBytes(kSram, 0, 5, 4), "a.img",
                    ImageTarget::Sram, kCheckImage, kExtensionTrace},
        RefusedCase{"QspiAppLongerThanPayload", ValidImageBytes(kQspi, 0, 5, 4), "a.img",
                    ImageTarget::Qspi, kCheckImage, kExtensionTrace},
        RefusedCase{"QspiPkaRegionsLongerThanPayload", ValidImageBytes(kQspi, 1, 101, 16384 + 100),
                    "a.img", ImageTarget::Qspi, kCheckImage, kExtensionTrace},
        RefusedCase{"QspiPkaWithoutRoomForBlocks", ValidImageBytes(kQspi, 1, 0, 16383), "a.img",
                    ImageTarget::Qspi, kCheckImage, kExtensionTrace}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST_F(ImageFileTest, MissingFileIsAnOpenFailure) {
    EXPECT_FALSE(Load((dir.path() / "missing.img").string(), ImageTarget::Sram).has_value());
    ExpectOneBox(kOpenFail);
    EXPECT_EQ(trace.text, "");
}

// The directory carries the right extension, so its name cannot be the cause of the refusal.
TEST_F(ImageFileTest, DirectoryIsAnOpenFailure) {
    std::filesystem::create_directory(dir.path() / "dir.img");
    EXPECT_FALSE(Load((dir.path() / "dir.img").string(), ImageTarget::Qspi).has_value());
    ExpectOneBox(kOpenFail);
}

// A C string ends at the first NUL, so opening this path through one would reach the valid image
// "a", while the extension test on the full string still sees ".img" at its end. The load must
// fail at the open instead.
TEST_F(ImageFileTest, PathWithEmbeddedNulIsNotOpenedShortened) {
    const std::vector<std::uint8_t> bytes = ValidImageBytes(kSram, 0, 4, 4);
    const std::string real = dir.Write("a", bytes);
    // The NUL is added as a counted string, because a literal converted from a char pointer would
    // end there.
    const std::string path = real + std::string(1, '\0') + ".img";
    EXPECT_FALSE(Load(path, ImageTarget::Sram).has_value());
    ExpectOneBox(kOpenFail);
}

TEST_F(ImageFileTest, FileOf4GiBOrMoreIsRefusedAfterReadingOnlyItsHeader) {
    // A sparse file: its header claims 6 payload bytes, which the low 32 bits of its size match.
    const std::string path = dir.Write("big.img", ValidImageBytes(kSram, 0, 6, 6));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The new size is 4 GiB + 20. Its low 32 bits are 20, which equals the 14 header bytes plus
    // the 6 claimed, so a size cut to 32 bits would pass the length check.
    const bool grown = ::ftruncate(fd, static_cast<off_t>((std::uint64_t{1} << 32) + 20)) == 0;
    ::close(fd);
    // Not every file system can hold such a file; the test is then skipped rather than failed.
    if (!grown) {
        GTEST_SKIP() << "the temporary file system does not take a 4 GiB sparse file";
    }
    EXPECT_FALSE(Load(path, ImageTarget::Sram).has_value());
    ExpectOneBox(kCheckImage);
    EXPECT_EQ(trace.text, kExtensionTrace);
}

// Special files named as an image: refused at the open without blocking, nothing read or traced;
// the caller hears that the file is no regular one.
TEST_F(ImageFileTest, FifoAndTerminalAreOpenFailures) {
    const std::string fifo = (dir.path() / "fifo.img").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/ptmx")}) {
        // A new recorder for each path, so that the count of one box applies to this path alone.
        RecordingOwner boxes;
        int readError = 0;
        EXPECT_FALSE(LoadImageFile(path, ImageTarget::Sram, boxes, readError).has_value()) << path;
        // ENODEV is the code for a file that is not a regular one, which sets it apart from read
        // errors such as EIO.
        EXPECT_EQ(readError, ENODEV) << path;
        ASSERT_EQ(boxes.boxes.size(), 1u) << path;
        EXPECT_EQ(boxes.boxes[0].text, kOpenFail) << path;
    }
    EXPECT_EQ(trace.text, "");
}

// Stands in for a file: serves bytes from memory and counts what the loader reads. A file may
// claim a size its bytes do not reach: the rest reads as zeros up to `readable`, and a read
// beyond that comes up short, as from a file that shrank after it was opened.
class CountingReader : public ImageReader {
public:
    // size is what Size() reports and readable is where reads begin to fail. With readable below
    // size the reader acts like a shrunken file; with both beyond the given bytes it acts like a
    // huge one without using the memory.
    CountingReader(std::vector<std::uint8_t> bytes, std::uint64_t size, std::uint64_t readable)
        : bytes_(std::move(bytes)), size_(size), readable_(readable) {}
    CountingReader(std::vector<std::uint8_t> bytes, std::uint64_t size)
        : CountingReader(bytes, size, size) {}

    std::uint64_t Size() const override { return size_; }
    int Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Counts what was asked for, before any failure, so an attempted read of the payload shows
        // even when it fails.
        bytesRead += out.size();
        // Tested before the range below, so an offset that meets both conditions gives EIO.
        if (failAt && offset >= *failAt) {
            return EIO;
        }
        // A read may end exactly at readable_. One that crosses it fails as a whole and leaves the
        // output untouched.
        if (offset + out.size() > readable_) {
            return ENODATA;
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = offset + i < bytes_.size() ? bytes_[offset + i] : 0;
        }
        return 0;
    }

    std::uint64_t bytesRead = 0;
    std::optional<std::uint64_t> failAt; // reads from this offset on fail with EIO

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t size_;
    std::uint64_t readable_;
};

// A header claiming dwnLength payload bytes, none of them present.
std::vector<std::uint8_t> Header(std::uint8_t type, std::uint8_t pka, std::uint32_t appLength,
                                 std::uint32_t dwnLength,
                                 std::array<std::uint8_t, 4> magic = ImageHeader::kMagic) {
    return ImageBytes(type, pka, appLength, dwnLength, 0, magic);
}

// Larger than 2 GiB but below 4 GiB, so kHugeSize - 14 still fits the 32-bit dwn_length and a
// header can claim a matching length.
constexpr std::uint64_t kHugeSize = 3500ull * 1000 * 1000; // 3.5 GB

// A header without its payload and the size the file pretends to have. In the cases that go on to
// the type or region check, the claimed length fits that size.
struct HeaderOnlyCase {
    const char* name;
    std::vector<std::uint8_t> header;
    std::uint64_t size;
    ImageTarget target;
    std::string message;
    friend void PrintTo(const HeaderOnlyCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedOnItsHeader : public ImageFileTest,
                           public testing::WithParamInterface<HeaderOnlyCase> {};

// However large the file, a refusal costs its header: nothing of the payload is read (nor
// allocated: a 3.5 GB buffer would be the first thing the address sanitizer reports).
TEST_P(RefusedOnItsHeader, ReadsNothingButTheHeader) {
    const HeaderOnlyCase& c = GetParam();
    // Reads up to the claimed size would succeed and give zeros, so a loader that touched the
    // payload too early would not fail here; the byte count is what reveals it.
    CountingReader reader(c.header, c.size);
    EXPECT_FALSE(LoadImageFile(reader, "huge.img", c.target, owner).has_value());
    ExpectOneBox(c.message);
    EXPECT_EQ(trace.text, kExtensionTrace);
    EXPECT_EQ(reader.bytesRead, ImageHeader::kSize);
}

// RegionsBeyondThePayload needs a sum wider than 32 bits: 0xFFFFFF00 plus the 16384 bytes of the
// two blocks would wrap to 0x3F00 (16128) and seem to fit the payload.
INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedOnItsHeader,
    testing::Values(HeaderOnlyCase{"NotAnImage", std::vector<std::uint8_t>(14, 0), kHugeSize,
                                   ImageTarget::Sram, kCheckImage},
                    HeaderOnlyCase{"WrongMagic", Header(kSram, 0, 4, 4, kBadMagic), kHugeSize,
                                   ImageTarget::Sram, kCheckImage},
                    HeaderOnlyCase{"WrongType", Header(kQspi, 0, 4, kHugeSize - 14), kHugeSize,
                                   ImageTarget::Sram, kSelectQspi},
                    HeaderOnlyCase{"WrongLength", Header(kSram, 0, 4, 4), kHugeSize,
                                   ImageTarget::Sram, kCheckImage},
                    HeaderOnlyCase{"LengthMatchesOnlyInThe32LowBits", Header(kSram, 0, 6, 6),
                                   (std::uint64_t{1} << 32) + 20, ImageTarget::Sram, kCheckImage},
                    HeaderOnlyCase{"RegionsBeyondThePayload",
                                   Header(kQspi, 1, 0xFFFFFF00u, kHugeSize - 14), kHugeSize,
                                   ImageTarget::Qspi, kCheckImage}),
    [](const testing::TestParamInfo<HeaderOnlyCase>& p) { return std::string(p.param.name); });

TEST_F(ImageFileTest, AcceptedImageIsReadOnceWhole) {
    const std::vector<std::uint8_t> bytes = ValidImageBytes(kSram, 0, 5000, 10000);
    CountingReader reader(bytes, bytes.size());
    // Starts at a value that is neither success nor an error code, so the 0 expected below must
    // have been set by the loader.
    int readError = -1;
    const auto image = LoadImageFile(reader, "fw.img", ImageTarget::Sram, owner, readError);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(readError, 0);
    // The count is 14 + 10000 = 10014 bytes. Reading the header a second time with the payload
    // would give 10028.
    EXPECT_EQ(reader.bytesRead, bytes.size());
    // The buffer holds the entire file, header included, and not just the payload.
    EXPECT_TRUE(std::equal(image->buffer.get(), image->buffer.get() + bytes.size(), bytes.begin(),
                           bytes.end()));
}

// A file that shrank after its header was tested: its tail is missing, not zero.
TEST_F(ImageFileTest, ShortPayloadReadIsAnOpenFailure) {
    const std::vector<std::uint8_t> bytes = ValidImageBytes(kSram, 0, 100, 100);
    // The reader claims 114 bytes but serves 113. The length check passes on the claimed size, and
    // the read that reaches the last byte then fails.
    CountingReader reader(bytes, bytes.size(), bytes.size() - 1);
    EXPECT_FALSE(LoadImageFile(reader, "fw.img", ImageTarget::Sram, owner).has_value());
    ExpectOneBox(kOpenFail);
    EXPECT_EQ(trace.text, kExtensionTrace);
}

// Ways in which reading the header can fail, with the error code to be handed back. HeaderShrank
// leaves 13 of the 14 header bytes.
struct ReadFailureCase {
    const char* name;
    std::uint64_t readable; // bytes the file still has
    std::optional<std::uint64_t> failAt;
    int error; // what the caller hears
    friend void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }
};

class ReadFailure : public ImageFileTest, public testing::WithParamInterface<ReadFailureCase> {};

// Before the extension test when the header cannot be read, after the checks for the payload.
TEST_P(ReadFailure, IsAnOpenFailure) {
    const std::vector<std::uint8_t> bytes = ValidImageBytes(kQspi, 1, 100, 16384 + 100);
    CountingReader reader(bytes, bytes.size(), GetParam().readable);
    reader.failAt = GetParam().failAt;
    int readError = 0;
    // The name ends in ".bin", which alone would bring the "not signed" message. The open failure
    // expected below, with an empty trace, shows that the header is read before the extension is
    // tested.
    EXPECT_FALSE(LoadImageFile(reader, "fw.bin", ImageTarget::Qspi, owner, readError).has_value());
    EXPECT_EQ(readError, GetParam().error);
    ExpectOneBox(kOpenFail);
    EXPECT_EQ(trace.text, "");
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFailure,
                         testing::Values(ReadFailureCase{"HeaderShrank", 13, std::nullopt, ENODATA},
                                         ReadFailureCase{"HeaderGone", 0, std::nullopt, ENODATA},
                                         ReadFailureCase{"HeaderReadError", 16384 + 114, 0, EIO}),
                         [](const testing::TestParamInfo<ReadFailureCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(ImageFileTest, PayloadReadErrorIsAnOpenFailureAfterTheChecks) {
    const std::vector<std::uint8_t> bytes = ValidImageBytes(kQspi, 1, 100, 16384 + 100);
    CountingReader reader(bytes, bytes.size());
    // The header read at offset 0 still succeeds; reads from the first payload byte on fail.
    reader.failAt = ImageHeader::kSize;
    int readError = 0;
    EXPECT_FALSE(LoadImageFile(reader, "fw.img", ImageTarget::Qspi, owner, readError).has_value());
    EXPECT_EQ(readError, EIO);
    ExpectOneBox(kOpenFail);
    // The extension line is in the trace here, unlike after a failed header read, because the
    // checks ran before the payload was read.
    EXPECT_EQ(trace.text, kExtensionTrace);
}

// The real file, cut short between the open and the read.
TEST_F(ImageFileTest, FileTruncatedAfterTheOpenIsAnOpenFailure) {
    const std::string path = dir.Write("fw.img", ValidImageBytes(kSram, 0, 4096, 4096));
    ImageFileReader reader(path);
    ASSERT_EQ(reader.Error(), 0);
    // The file had 14 + 4096 = 4110 bytes when it was opened. The expected box is the open failure
    // and not the length message, so the length check must go by the size known from the open.
    ASSERT_EQ(::truncate(path.c_str(), 2000), 0);
    EXPECT_FALSE(LoadImageFile(reader, path, ImageTarget::Sram, owner).has_value());
    ExpectOneBox(kOpenFail);
    EXPECT_EQ(trace.text, kExtensionTrace);
}

// ReadImageFileHeader only decodes the 14 bytes: extension, type and length may all be wrong. It
// gives no value if the file is not a regular one or is shorter than a header.
TEST_F(ImageFileTest, HeaderAloneIsReadWithoutChecks) {
    // A header with a wrong type and no payload behind its length: read all the same.
    const auto header = ReadImageFileHeader(dir.Write("a.bin", Header(0x00, 1, 7, 0x12345678)));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->type, 0x00);
    EXPECT_EQ(header->pka, 1);
    EXPECT_EQ(header->app_length, 7u);
    EXPECT_EQ(header->dwn_length, 0x12345678u);

    // Nobody writes to this FIFO, so an open that waited for a writer would hang the test.
    const std::string fifo = (dir.path() / "fifo.img").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadImageFileHeader(fifo).has_value());
    EXPECT_FALSE(ReadImageFileHeader("/dev/ptmx").has_value());
    std::vector<std::uint8_t> shortHeader = Header(kSram, 0, 1, 1);
    // Leaves 13 bytes, one too few for a header.
    shortHeader.pop_back();
    EXPECT_FALSE(ReadImageFileHeader(dir.Write("short.img", shortHeader)).has_value());
    EXPECT_TRUE(owner.boxes.empty());
    EXPECT_EQ(trace.text, "");
}

// The smallest file that can be loaded, one byte above the 14 that are refused as too small.
TEST_F(ImageFileTest, FifteenByteFileGivesOneBytePayload) {
    const std::string path = dir.Write("a.img", ValidImageBytes(kSram, 0, 1, 1));
    const auto image = Load(path, ImageTarget::Sram);
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(owner.boxes.empty());
    EXPECT_EQ(trace.text, kExtensionTrace);
    EXPECT_EQ(image->size, 15u);
    EXPECT_EQ(image->dwn_length, 1u);
    ASSERT_EQ(image->payload.size(), 1u);
    // The first pattern byte of ImageBytes: 0 * 7 + 3.
    EXPECT_EQ(image->payload[0], 3);
}

// The header fields all hold different values, so a mix-up between them would show.
TEST_F(ImageFileTest, HeaderFieldsAndPayloadOfALoadedImage) {
    const std::vector<std::uint8_t> bytes = ValidImageBytes(kSram, 0x77, 0x1234, 0x2000);
    const std::string path = dir.Write("fw.img", bytes);
    const auto image = Load(path, ImageTarget::Sram);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->type, kSram);
    EXPECT_FALSE(image->pka); // byte 5 is not examined for SRAM
    EXPECT_EQ(image->app_length, 0x1234u);
    EXPECT_EQ(image->dwn_length, 0x2000u);
    EXPECT_EQ(image->size, 0x2000u + 14);
    // The payload is a view into the image's own buffer, just behind the header, and not a second
    // copy. It is valid only as long as that buffer lives.
    EXPECT_EQ(image->payload.data(), image->buffer.get() + 14);
    EXPECT_TRUE(
        std::equal(image->payload.begin(), image->payload.end(), bytes.begin() + 14, bytes.end()));
}

// Moving an image must hand over the buffer at its old address, since the payload view keeps
// pointing there. Were the bytes to be stored inside the object itself, the view would be left
// pointing into the source.
TEST_F(ImageFileTest, PayloadStaysValidWhenTheImageMoves) {
    const std::vector<std::uint8_t> bytes = ValidImageBytes(kSram, 0, 100, 100);
    auto loaded = Load(dir.Write("fw.img", bytes), ImageTarget::Sram);
    ASSERT_TRUE(loaded.has_value());
    const ImageFile moved = std::move(*loaded);
    EXPECT_EQ(moved.payload.data(), moved.buffer.get() + 14);
    EXPECT_TRUE(
        std::equal(moved.payload.begin(), moved.payload.end(), bytes.begin() + 14, bytes.end()));
}

// The application may be shorter than the payload, down to a length of 0; only one that is longer
// than the payload is refused.
TEST_F(ImageFileTest, SramImageMayHoldBytesBeyondItsApplication) {
    const auto image =
        Load(dir.Write("fw.img", ValidImageBytes(kSram, 0, 4, 4)), ImageTarget::Sram);
    ASSERT_TRUE(image.has_value());
    const auto shorter =
        Load(dir.Write("fw2.img", ValidImageBytes(kSram, 0, 0, 4)), ImageTarget::Sram);
    ASSERT_TRUE(shorter.has_value());
    EXPECT_EQ(shorter->app_length, 0u);
}

struct PkaCase {
    std::uint8_t pkaByte;
    bool pka;
};

void PrintTo(const PkaCase& c, std::ostream* os) {
    *os << "pka byte " << static_cast<int>(c.pkaByte);
}

class QspiPkaByte : public ImageFileTest, public testing::WithParamInterface<PkaCase> {};

// Any other byte means an image without PKA blocks and is not an error. The payload then holds
// 16384 bytes more than the application's 100, so QSPI images may have bytes left over as well.
TEST_P(QspiPkaByte, OnlyOneMeansAPkaBlock) {
    const auto image =
        Load(dir.Write("fw.img", ValidImageBytes(kQspi, GetParam().pkaByte, 100, 16384 + 100)),
             ImageTarget::Qspi);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pka, GetParam().pka);
}

INSTANTIATE_TEST_SUITE_P(Values, QspiPkaByte,
                         testing::Values(PkaCase{1, true}, PkaCase{0, false}, PkaCase{2, false},
                                         PkaCase{0xFF, false}));

// The limits are inclusive. The last image has a payload of 16384 bytes, which the two PKA regions
// fill completely, leaving an application of length 0.
TEST_F(ImageFileTest, RegionsExactlyFillingThePayloadAreAccepted) {
    EXPECT_TRUE(
        Load(dir.Write("a.img", ValidImageBytes(kSram, 0, 50, 50)), ImageTarget::Sram).has_value());
    EXPECT_TRUE(
        Load(dir.Write("b.img", ValidImageBytes(kQspi, 0, 50, 50)), ImageTarget::Qspi).has_value());
    EXPECT_TRUE(Load(dir.Write("c.img", ValidImageBytes(kQspi, 1, 0, 16384)), ImageTarget::Qspi)
                    .has_value());
    EXPECT_TRUE(owner.boxes.empty());
}

// The path a user types may be shorter than the extension: the whole path is then compared.
TEST_F(ImageFileTest, PathShorterThanTheExtensionIsNotSigned) {
    // A bare three-letter path can only name an existing file relative to the working directory,
    // so the test moves into its own directory. The file must exist, or the load would end in an
    // open failure before the extension is tested.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    dir.Write("img", ValidImageBytes(kSram, 0, 4, 4));
    const bool loaded = Load("img", ImageTarget::Sram).has_value();
    // Restored before the checks, so the process is back in its old directory whatever they find
    // and before the temporary one goes away.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(loaded);
    ExpectOneBox(kNotSigned);
}

struct ExtensionCase {
    const char* path;
    bool accepted;
};

// Quoted, so that an empty path and trailing characters show.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class Extension : public testing::TestWithParam<ExtensionCase> {};

// The comparison is case-sensitive and covers the very end of the path, so a trailing blank or
// slash is refused. ".img" with nothing before it is accepted.
TEST_P(Extension, LastFourCharactersMustBeDotImg) {
    EXPECT_EQ(HasImageExtension(GetParam().path), GetParam().accepted) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, Extension,
                         testing::Values(ExtensionCase{"/x/fw.img", true},
                                         ExtensionCase{".img", true}, ExtensionCase{"a.img", true},
                                         ExtensionCase{"fw.IMG", false},
                                         ExtensionCase{"fw.Img", false},
                                         ExtensionCase{"fw.imG", false},
                                         ExtensionCase{"img", false}, ExtensionCase{"", false},
                                         ExtensionCase{"x", false}, ExtensionCase{"fw.img ", false},
                                         ExtensionCase{"fw.img/", false}));

struct SizeCase {
    std::uint64_t fileSize;
    std::uint32_t dwnLength;
    bool matches;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << "file " << c.fileSize << " dwn " << c.dwnLength;
}

// Tests the size rule alone: the file size must equal dwn_length + 14, summed without wrapping,
// and must stay below 4 GiB.
class SizeArithmetic : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeArithmetic, NeitherWrapsNorAcceptsFilesOf4GiB) {
    EXPECT_EQ(ImageSizeMatches(GetParam().fileSize, GetParam().dwnLength), GetParam().matches);
}

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// A file of 14 bytes with length 0 matches here, although the loader refuses it: its minimum size
// is a separate check. The largest image has 0xFFFFFFF1 + 14 = 0xFFFFFFFF bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeArithmetic,
    testing::Values(SizeCase{15, 1, true}, SizeCase{14, 0, true}, SizeCase{16, 1, false},
                    SizeCase{14, 1, false},
                    SizeCase{0xFFFFFFFFu, 0xFFFFFFF1u, true}, // the largest image
                    SizeCase{k4GiB, 0xFFFFFFF2u, false},      // 14 + dwn_length is 4 GiB exactly
                    SizeCase{k4GiB + 13, 0xFFFFFFFFu, false}, // matches in 64 bits, but too large
                    SizeCase{k4GiB + 20, 6, false},           // matches in the low 32 bits only
                    SizeCase{13, 0xFFFFFFFFu, false}));       // wraps to 13 in 32 bits

} // namespace
