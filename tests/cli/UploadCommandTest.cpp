/*
 * Checks two functions behind the upload command: the one that turns the outcome of an upload into
 * an exit status, and the one that works out from an image's header how many bytes will be sent.
 * The first is driven by a table of outcomes through one parameterised test. The second is given
 * small files in a temporary folder, and also paths that yield no header, for which the answer
 * must be 0.
 */
#include "cli/UploadCommand.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "transfer/ImageHeader.h"
#include "transfer/TempDir.h"

namespace {

struct StatusCase {
    const char* name;
    bool connected;
    // An empty value means that no upload procedure ran. On an open connection imageMissingShown
    // then decides: status 2 when it is set, 1 when it is not.
    std::optional<int> uploadResult;
    bool imageMissingShown;
    int status;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// StatusCase.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadExitStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(UploadExitStatusTest, FollowsTheDialogsOutcome) {
    const StatusCase& c = GetParam();
    UploadJobOutcome outcome;
    outcome.connected = c.connected;
    outcome.uploadResult = c.uploadResult;
    EXPECT_EQ(cli::UploadExitStatusFor(outcome, c.imageMissingShown), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UploadExitStatusTest,
    ::testing::Values(StatusCase{"NotConnected", false, std::nullopt, false, 3},
                      // A port that did not open wins over anything said later.
                      StatusCase{"NotConnectedDespiteResult", false, 1, false, 3},
                      StatusCase{"Success", true, 1, false, 0},
                      StatusCase{"AnyOtherResultIsSuccess", true, 2, false, 0},
                      StatusCase{"TransferFailed", true, 0, false, 1},
                      StatusCase{"ImageRefused", true, -1, false, 2},
                      StatusCase{"NoFileAtPath", true, std::nullopt, true, 2},
                      StatusCase{"NoProcedureRan", true, std::nullopt, false, 1}),
    [](const ::testing::TestParamInfo<StatusCase>& param) {
        return std::string(param.param.name);
    });

std::string WriteImage(const TempDir& dir, std::uint8_t type, std::uint8_t pka,
                       std::uint32_t appLength, std::uint32_t dwnLength) {
    ImageHeader header;
    header.magic = ImageHeader::kMagic;
    header.type = type;
    header.pka = pka;
    header.app_length = appLength;
    header.dwn_length = dwnLength;
    const auto bytes = header.Encode();
    return dir.Write("image.img", bytes);
}

TEST(PayloadBytesToSendTest, CountsWhatEachUploadSends) {
    TempDir dir;
    // Only the header is read; the payload need not be there.
    EXPECT_EQ(cli::PayloadBytesToSend(WriteImage(dir, 0x33, 1, 100, 5000), ImageTarget::Sram),
              5000u);
    // With pka 1 the whole dwn_length counts, 16,484 bytes here; with pka 2 in the next case
    // app_length does, 9,000 and not 9,500.
    EXPECT_EQ(cli::PayloadBytesToSend(WriteImage(dir, 0x66, 1, 100, 16484), ImageTarget::Qspi),
              16384u + 100u);
    EXPECT_EQ(cli::PayloadBytesToSend(WriteImage(dir, 0x66, 2, 9000, 9500), ImageTarget::Qspi),
              9000u);
}

TEST(PayloadBytesToSendTest, NothingWithoutAHeader) {
    TempDir dir;
    EXPECT_EQ(cli::PayloadBytesToSend((dir.path() / "missing.img").string(), ImageTarget::Sram),
              0u);
    // Magic and type are right, so it is the length alone, 5 bytes of a 14-byte header, that leads
    // to 0.
    const std::vector<std::uint8_t> shortFile{'Q', 'v', 'e', 'x', 0x33};
    EXPECT_EQ(cli::PayloadBytesToSend(dir.Write("short.img", shortFile), ImageTarget::Sram), 0u);
}

// A FIFO without a writer, or a terminal, would block a plain read of the header for ever.
TEST(PayloadBytesToSendTest, NothingFromASpecialFileAndNoWait) {
    TempDir dir;
    const std::string fifo = (dir.path() / "fifo.img").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cli::PayloadBytesToSend(fifo, ImageTarget::Sram), 0u);
    // This one is a character device, so a check that looked for FIFOs alone would not be enough.
    EXPECT_EQ(cli::PayloadBytesToSend("/dev/ptmx", ImageTarget::Qspi), 0u);
}

} // namespace
