/*
 * Runs `tolvane info` on images made in the test folder and checks its report, first as text and
 * then as JSON. Accepted images are assembled with BuildImage, and the CRCs expected in the report
 * are computed here from the same bytes, so the numbers are not simply copied from the command's
 * output. Refused and unreadable files go through two parameterised suites that fix the messages
 * and the exit status. The JSON tests pass each document to one schema check before they look at
 * its values.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliFixture.h"
#include "protocol/Crc32.h"
#include "support/JsonSchema.h"
#include "transfer/ImageBuilder.h"
#include "transfer/ImageBytes.h"

namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    // The text takes 10 characters and its terminator, which fits the 16 bytes; the zero padding
    // keeps eight digits for small values too.
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

class InfoTest : public CliTest {
protected:
    std::vector<std::uint8_t> Build(const ImageParts& parts) {
        std::vector<std::uint8_t> image;
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that
        // returns void. After a failed build the test goes on with whatever image holds.
        EXPECT_EQ(BuildImage(parts, image), ImageBuildError::None);
        return image;
    }
    // CRC of size bytes from offset, counted from the start of bytes. The range is not checked, so
    // offset + size must stay within the vector.
    std::uint32_t CrcOf(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                        std::size_t size) const {
        return Crc32{}.Update(0, bytes.data() + offset, static_cast<std::uint32_t>(size));
    }
};

TEST_F(InfoTest, SramImage) {
    const std::vector<std::uint8_t> app = Pattern(10000, 7);
    // app_length is set to 9,000, below the 10,000 bytes of the application, so that the two CRCs
    // in the report cover different ranges: the region's takes the whole payload, the verify
    // line's the first 9,000 bytes.
    Write("fw.img", Build({ImageTarget::Sram, app, std::nullopt, 9000}));
    const TolvaneRun run = Run({"info", "fw.img"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The spacing is part of the expected text. Pieces are rounded up: 10,000 bytes make two full
    // pieces of 4,096 and one of 1,808, so 3.
    EXPECT_EQ(run.out, "file:        fw.img\n"
                       "size:        10,014 bytes\n"
                       "magic:       51 76 65 78 \"Qvex\"\n"
                       "type:        0x33 (SRAM image)\n"
                       "pka:         0x00 (not examined)\n"
                       "app_length:  9000\n"
                       "dwn_length:  10000\n"
                       "target:      SRAM\n"
                       "check:       SRAM passed\n"
                       "region:      SRAM, addr 0x20000000, size 10000, pieces 3 of 4096, crc32 " +
                           Hex(CrcOf(app, 0, 10000)) +
                           "\n"
                           "verify:      " +
                           Hex(CrcOf(app, 0, 9000)) + " (crc32 of the first 9,000 bytes)\n");
}

TEST_F(InfoTest, QspiImageWithPkaBlock) {
    const std::vector<std::uint8_t> pka = Pattern(8192, 1);
    const std::vector<std::uint8_t> header = Pattern(8192, 2);
    // One byte more than a block, to make the last block of the second region a partial one:
    // header and application are 8,192 + 8,193 = 16,385 bytes, two full blocks and a single byte,
    // so 3.
    const std::vector<std::uint8_t> app = Pattern(8193, 3);
    // With no app_length given, the report shows the size of the application, 8193. dwn_length is
    // 8,192 + 8,192 + 8,193 = 24,577, and the file is 14 bytes longer.
    const std::vector<std::uint8_t> image =
        Build({ImageTarget::Qspi, app, ImageParts::PkaBlocks{pka, header}, std::nullopt});
    Write("fw.img", image);
    const TolvaneRun run = Run({"info", "fw.img"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        run.out,
        "file:        fw.img\n"
        "size:        24,591 bytes\n"
        "magic:       51 76 65 78 \"Qvex\"\n"
        "type:        0x66 (QSPI image)\n"
        "pka:         0x01 (PKA block present)\n"
        "app_length:  8193\n"
        "dwn_length:  24577\n"
        "target:      QSPI\n"
        "check:       QSPI passed\n"
        "region:      PKA, addr 0x30010000, size 8192, blocks 1 of 8192, crc32 " +
            Hex(CrcOf(pka, 0, 8192)) +
            "\n"
            "region:      header + App, addr 0x30020000, size 16385, blocks 3 of 8192, crc32 " +
            Hex(CrcOf(image, 14 + 8192, 16385)) + "\n");
}

TEST_F(InfoTest, QspiImageWithoutPkaBlock) {
    const std::vector<std::uint8_t> app = Pattern(100, 3);
    // Without the blocks there is one region, and it starts at 0x30022000. That is 0x2000, or
    // 8,192 bytes, past the start of "header + App" in the test above, just where the application
    // follows its header there.
    Write("fw.img", Build({ImageTarget::Qspi, app, std::nullopt, std::nullopt}));
    const TolvaneRun run = Run({"info", "fw.img"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("pka:         0x00 (no PKA block)\n"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("region:      Only App, addr 0x30022000, size 100, blocks 1 of 8192, crc32 " +
                     Hex(CrcOf(app, 0, 100)) + "\n"),
        std::string::npos)
        << run.out;
}

struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* fileName;
    std::vector<std::string> checkLines; // in order
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class InfoRefused : public InfoTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(InfoRefused, ShowsTheUploadsMessageAndExits2) {
    Write(GetParam().fileName, GetParam().bytes);
    const TolvaneRun run = Run({"info", GetParam().fileName});
    EXPECT_EQ(run.exitCode, 2);
    // A refusal is a finding and belongs to the report on standard output; standard error stays
    // empty although the exit status is 2.
    EXPECT_EQ(run.err, "");
    std::string checks;
    std::size_t at = 0;
    // Collects each check line with its newline, so that the comparison below covers their number
    // and order as well as their text. Every round goes on from the newline just reached and so
    // moves forward.
    while ((at = run.out.find("check:", at)) != std::string::npos) {
        const std::size_t end = run.out.find('\n', at);
        checks += run.out.substr(at, end - at + 1);
        at = end;
    }
    std::string expected;
    for (const std::string& line : GetParam().checkLines) {
        expected += "check:       " + line + "\n";
    }
    EXPECT_EQ(checks, expected) << run.out;
    // No region is listed for an image that would not be sent.
    EXPECT_EQ(run.out.find("region:"), std::string::npos);
    EXPECT_EQ(run.out.find("FW_IMG"), std::string::npos); // the upload trace stays out
}

// The type decides which checks are expected. With 0x33 or 0x66 only the matching target is tried;
// with another type, or a file too short to hold one, both are, SRAM first. NotSigned has
// well-formed bytes and is refused for its name, fw.bin. Fourteen is a header with no payload
// after it.
INSTANTIATE_TEST_SUITE_P(
    Images, InfoRefused,
    testing::Values(
        RefusedCase{"NotSigned",
                    ValidImageBytes(0x33, 0, 4, 4),
                    "fw.bin",
                    {"SRAM refused: \"FW image not signed. Please check the FW image.\""}},
        RefusedCase{"WrongLength",
                    ImageBytes(0x66, 0, 4, 4, 5),
                    "fw.img",
                    {"QSPI refused: \"Warning image. Please check the FW image.\""}},
        RefusedCase{"AppBeyondPayload",
                    ValidImageBytes(0x33, 0, 5, 4),
                    "fw.img",
                    {"SRAM refused: \"Warning image. Please check the FW image.\""}},
        RefusedCase{"NeitherType",
                    ValidImageBytes(0x00, 0, 4, 4),
                    "fw.img",
                    {"SRAM refused: \"Warning image. Please select the QSPI.\"",
                     "QSPI refused: \"Warning image. Please select the SRAM.\""}},
        RefusedCase{"Fourteen",
                    ValidImageBytes(0x33, 0, 0, 0),
                    "fw.img",
                    {"SRAM refused: \"Warning image.\""}},
        RefusedCase{"Short",
                    std::vector<std::uint8_t>(5, 0x51),
                    "fw.img",
                    {"SRAM refused: \"Warning image.\"", "QSPI refused: \"Warning image.\""}}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST_F(InfoTest, ShortFileHasNoHeaderFields) {
    Write("fw.img", {0x51, 0x76});
    const TolvaneRun run = Run({"info", "fw.img"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("header:      incomplete, 2 of 14 bytes\ntarget:      none\n"),
              std::string::npos)
        << run.out;
    // Two bytes of the magic are there, but an incomplete header must not be shown field by field.
    EXPECT_EQ(run.out.find("magic:"), std::string::npos);
}

TEST_F(InfoTest, WrongMagicIsShownAsBytes) {
    // 0x00 and 0xFF are not printable: they appear as dots in the quoted text, while the hex
    // digits keep their values.
    Write("fw.img", ValidImageBytes(0x33, 0, 4, 4, {'Q', 0x00, 'e', 0xFF}));
    const TolvaneRun run = Run({"info", "fw.img"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("magic:       51 00 65 ff \"Q.e.\"\n"), std::string::npos) << run.out;
}

struct UnreadableCase {
    const char* name;
    std::string reason;
    // The default suits the special files; the missing file sets 2 instead.
    int exitCode = 1;
};
// Its name, not a dump of its bytes, in test lists and failure messages.
void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoUnreadable : public InfoTest, public testing::WithParamInterface<UnreadableCase> {};

// A special file named as the image is refused at once: reading it could block for ever. A
// missing one exits 2, as the upload of a missing image does.
TEST_P(InfoUnreadable, ExitsWithTheReason) {
    // The path follows from the case's name, and /dev/ptmx serves for each name not handled below.
    // A renamed or added case would therefore use that device without notice.
    std::string path = "/dev/ptmx";
    if (std::string(GetParam().name) == "Fifo") {
        path = "fifo.img";
        ASSERT_EQ(::mkfifo(PathOf(path).c_str(), 0600), 0);
    } else if (std::string(GetParam().name) == "Missing") {
        path = "missing.img";
    }
    const TolvaneRun run = Run({"info", path});
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.out, "");
    // The message repeats the path as it was given on the command line, not the full path of the
    // test folder.
    EXPECT_EQ(run.err, "tolvane info: cannot read '" + path + "': " + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InfoUnreadable,
    testing::Values(UnreadableCase{"Missing", "No such file or directory", 2},
                    UnreadableCase{"Fifo", "not a regular file"},
                    UnreadableCase{"PseudoTerminalMaster", "not a regular file"}),
    [](const testing::TestParamInfo<UnreadableCase>& p) { return std::string(p.param.name); });

// A report lost on the way is a failure, whatever the image's verdict.
TEST_F(InfoTest, UnwritableStandardOutputExits1) {
    Write("good.img", Build({ImageTarget::Sram, Pattern(100, 1), std::nullopt, std::nullopt}));
    Write("bad.img", ValidImageBytes(0x00, 0, 4, 4));
    // With a working output these two would exit with 0 and 2; the failed write must turn both
    // into 1.
    for (const char* name : {"good.img", "bad.img"}) {
        const TolvaneRun run = Run({"info", name}, "/dev/full");
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_EQ(run.err, "tolvane info: cannot write standard output: No space left on device\n")
            << name;
    }
}

TEST_F(InfoTest, NoImageIsAUsageError) {
    const TolvaneRun run = Run({"info"});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_NE(run.err.find("IMAGE"), std::string::npos) << run.err;
}

// What the main job shows: a fresh SRAM image passes info.
TEST_F(InfoTest, CreatedImagePassesInfo) {
    Write("app.bin", Pattern(30000, 9));
    ASSERT_EQ(Run({"image", "create", "--target", "sram", "app.bin", "-o", "sample.img"}).exitCode,
              0);
    const TolvaneRun run = Run({"info", "sample.img"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("check:       SRAM passed\n"), std::string::npos);
    // 30,000 bytes fill seven pieces of 4,096, and the remaining 1,328 bytes need an eighth.
    EXPECT_NE(run.out.find("pieces 8 of 4096"), std::string::npos);
}

// --- JSON: the README's schema, with the same facts as the text.

using nlohmann::json;

// The schema the README documents: every key present, with these types.
void ExpectInfoSchema(const json& doc) {
    // The installed schema's account of it, and the stricter one here.
    EXPECT_EQ(test_support::JsonSchema::Installed().check(doc, "info"), "") << doc;
    // Here the document is checked without naming a definition, so the schema as a whole must
    // accept it too.
    EXPECT_EQ(test_support::JsonSchema::Installed().check(doc), "") << doc;
    // A fatal failure leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(doc.is_object()) << doc;
    // The count catches an extra key, while at() throws on a missing one, which GoogleTest reports
    // as a failure. Together they pin the exact set of keys; the counts further down do the same
    // for the nested objects.
    EXPECT_EQ(doc.size(), 6u) << doc;
    EXPECT_TRUE(doc.at("file").is_string());
    EXPECT_TRUE(doc.at("size").is_number_unsigned());
    EXPECT_TRUE(doc.at("header_bytes").is_number_unsigned());
    const json& header = doc.at("header");
    // The header is null exactly when fewer than its 14 bytes could be read.
    EXPECT_EQ(header.is_null(), doc.at("header_bytes") != 14);
    if (!header.is_null()) {
        EXPECT_EQ(header.size(), 5u);
        EXPECT_TRUE(header.at("magic").is_string());
        // Two hex digits for each of the four bytes of the magic.
        EXPECT_EQ(header.at("magic").get<std::string>().size(), 8u);
        for (const char* key : {"type", "pka", "app_length", "dwn_length"}) {
            EXPECT_TRUE(header.at(key).is_number_unsigned()) << key;
        }
    }
    EXPECT_TRUE(doc.at("target").is_null() || doc.at("target") == "sram" ||
                doc.at("target") == "qspi");
    ASSERT_TRUE(doc.at("checks").is_array());
    for (const json& check : doc.at("checks")) {
        EXPECT_EQ(check.size(), 5u) << check;
        EXPECT_TRUE(check.at("target") == "sram" || check.at("target") == "qspi");
        const bool passed = check.at("passed").get<bool>();
        // A message comes with a refusal and regions come with a pass, so a check has one or the
        // other and never both.
        EXPECT_EQ(check.at("message").is_string(), !passed);
        EXPECT_EQ(check.at("regions").empty(), !passed);
        for (const json& region : check.at("regions")) {
            EXPECT_EQ(region.size(), 6u);
            EXPECT_TRUE(region.at("name").is_string());
            for (const char* key : {"address", "size", "blocks", "block_size", "crc32"}) {
                EXPECT_TRUE(region.at(key).is_number_unsigned()) << key;
            }
        }
        // Only an SRAM image that passed has a verify object. The key is there in the other cases
        // too, since each check must have five.
        EXPECT_EQ(check.at("verify").is_object(), passed && check.at("target") == "sram");
    }
}

TEST_F(InfoTest, JsonSramImage) {
    const std::vector<std::uint8_t> app = Pattern(10000, 7);
    Write("fw.img", Build({ImageTarget::Sram, app, std::nullopt, 9000}));
    const TolvaneRun run = Run({"info", "--json", "fw.img"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const json doc = json::parse(run.out);
    ExpectInfoSchema(doc);
    EXPECT_EQ(doc.at("file"), "fw.img");
    EXPECT_EQ(doc.at("size"), 10014);
    // The same four bytes that the text report prints as 51 76 65 78, here without spaces.
    EXPECT_EQ(doc.at("header").at("magic"), "51766578");
    EXPECT_EQ(doc.at("header").at("type"), 0x33);
    EXPECT_EQ(doc.at("header").at("app_length"), 9000);
    EXPECT_EQ(doc.at("header").at("dwn_length"), 10000);
    EXPECT_EQ(doc.at("target"), "sram");
    // Fatal, because the next line indexes a const array, for which the JSON library does no
    // bounds check.
    ASSERT_EQ(doc.at("checks").size(), 1u);
    const json& check = doc.at("checks")[0];
    EXPECT_EQ(check.at("passed"), true);
    // JSON has no hex numbers, so the address 0x20000000 is written as 536870912. Comparing the
    // whole array also fixes the number of regions, which is one.
    EXPECT_EQ(check.at("regions"),
              json::parse(R"([{"name": "SRAM", "address": 536870912, "size": 10000,
                               "blocks": 3, "block_size": 4096, "crc32": )" +
                          std::to_string(CrcOf(app, 0, 10000)) + "}]"));
    EXPECT_EQ(check.at("verify").at("crc32"), CrcOf(app, 0, 9000));
    EXPECT_EQ(check.at("verify").at("length"), 9000);
}

TEST_F(InfoTest, JsonQspiImageWithPkaBlockListsBothRegions) {
    const std::vector<std::uint8_t> pka = Pattern(8192, 1);
    const std::vector<std::uint8_t> header = Pattern(8192, 2);
    const std::vector<std::uint8_t> app = Pattern(8193, 3);
    // The same image as in the text test, so both reports must give the same addresses, sizes and
    // CRCs.
    const std::vector<std::uint8_t> image =
        Build({ImageTarget::Qspi, app, ImageParts::PkaBlocks{pka, header}, std::nullopt});
    Write("fw.img", image);
    const TolvaneRun run = Run({"info", "--json", "fw.img"});
    EXPECT_EQ(run.exitCode, 0);
    const json doc = json::parse(run.out);
    ExpectInfoSchema(doc);
    EXPECT_EQ(doc.at("target"), "qspi");
    EXPECT_EQ(doc.at("header").at("pka"), 1);
    const json& regions = doc.at("checks")[0].at("regions");
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].at("name"), "PKA");
    EXPECT_EQ(regions[0].at("address"), 0x30010000u);
    EXPECT_EQ(regions[0].at("crc32"), CrcOf(pka, 0, 8192));
    EXPECT_EQ(regions[1].at("name"), "header + App");
    EXPECT_EQ(regions[1].at("address"), 0x30020000u);
    EXPECT_EQ(regions[1].at("size"), 16385);
    EXPECT_EQ(regions[1].at("blocks"), 3);
    EXPECT_EQ(regions[1].at("block_size"), 8192);
    // The offset skips the 14-byte image header and the PKA block, so the CRC starts at the header
    // block.
    EXPECT_EQ(regions[1].at("crc32"), CrcOf(image, 14 + 8192, 16385));
}

// Refused: the upload's own message for each target tried, and exit 2 as in text.
TEST_F(InfoTest, JsonRefusedImageCarriesTheMessages) {
    Write("fw.img", ValidImageBytes(0x00, 0, 4, 4));
    const TolvaneRun run = Run({"info", "--json", "fw.img"});
    EXPECT_EQ(run.exitCode, 2);
    const json doc = json::parse(run.out);
    ExpectInfoSchema(doc);
    EXPECT_TRUE(doc.at("target").is_null());
    // Type 0x00 fits neither target, so each is tried and each message names the other one. The
    // order, SRAM before QSPI, is that of the text report.
    ASSERT_EQ(doc.at("checks").size(), 2u);
    EXPECT_EQ(doc.at("checks")[0].at("target"), "sram");
    EXPECT_EQ(doc.at("checks")[0].at("message"), "Warning image. Please select the QSPI.");
    EXPECT_EQ(doc.at("checks")[1].at("target"), "qspi");
    EXPECT_EQ(doc.at("checks")[1].at("message"), "Warning image. Please select the SRAM.");
}

TEST_F(InfoTest, JsonShortFileHasNoHeader) {
    Write("fw.img", {0x51, 0x76});
    const TolvaneRun run = Run({"info", "--json", "fw.img"});
    EXPECT_EQ(run.exitCode, 2);
    const json doc = json::parse(run.out);
    ExpectInfoSchema(doc);
    EXPECT_TRUE(doc.at("header").is_null());
    // The count of bytes found stays in the document, so a reader can tell how short the file is
    // although the header is null.
    EXPECT_EQ(doc.at("header_bytes"), 2);
}

// A file that cannot be read gives no document at all: the message and exit 1, as in text.
TEST_F(InfoTest, JsonMissingFileWritesNothing) {
    const TolvaneRun run = Run({"info", "--json", "missing.img"});
    EXPECT_EQ(run.exitCode, 2); // missing, as the upload says
    // Standard output must stay empty, so that a program reading it is not handed half a document.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tolvane info: cannot read 'missing.img': No such file or directory\n");
}

} // namespace
