// The image's digest in the station's record, against the published test vectors, fed whole
// and in pieces that cross the 64-byte blocks.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

#include "cli/station/Sha256.h"
#include "support/TempDir.h"

namespace cli {
namespace {

struct Vector {
    std::string input;
    const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // 55 and 56 bytes: the padding just fits in the last block, or takes one of its own.
    {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
};

TEST(Sha256Test, GivesThePublishedDigests) {
    for (std::size_t i = 0; i < std::size(kVectors); ++i) {
        Sha256 whole;
        whole.add(kVectors[i].input);
        EXPECT_EQ(whole.hex(), kVectors[i].digest) << "vector " << i;
        Sha256 pieces;
        for (std::size_t at = 0; at < kVectors[i].input.size(); at += 37) {
            pieces.add(std::string_view(kVectors[i].input).substr(at, 37));
        }
        EXPECT_EQ(pieces.hex(), kVectors[i].digest) << "vector " << i << " in pieces";
    }
}

TEST(Sha256Test, PaddingAtTheBlockEdgesMatchesFeedingInPieces) {
    for (const std::size_t size : {55U, 56U, 63U, 64U, 65U, 119U, 120U}) {
        const std::string input(size, 'q');
        Sha256 whole;
        whole.add(input);
        Sha256 bytes;
        for (const char byte : input) {
            bytes.add(std::string_view(&byte, 1));
        }
        EXPECT_EQ(whole.hex(), bytes.hex()) << size;
    }
}

TEST(Sha256Test, HashesAFileOrSaysWhyNot) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "app.img";
    std::ofstream(path, std::ios::binary) << "abc";
    std::string hex;
    ASSERT_EQ(FileSha256(path.string(), hex), 0);
    EXPECT_EQ(hex, kVectors[1].digest);
    EXPECT_EQ(FileSha256((dir.path() / "missing.img").string(), hex), ENOENT);
    EXPECT_EQ(FileSha256(dir.path().string(), hex), EISDIR);
}

// A FIFO named as the image has no writer: opening it to read must not wait for one (the station
// would hang before its first board), and a FIFO is no file to hash.
TEST(Sha256Test, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = (dir.path() / "app.img").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string hex;
    EXPECT_EQ(FileSha256(fifo, hex), ESPIPE);
    EXPECT_EQ(hex, "");
}

} // namespace
} // namespace cli
