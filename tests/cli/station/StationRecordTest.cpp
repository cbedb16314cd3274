// The flashing station's record: one JSON line per board, and the file it is appended to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/station/StationLog.h"
#include "cli/station/StationRecord.h"
#include "support/TempDir.h"

namespace cli {
namespace {

// A complete record of a successful upload, which the tests change where they need to. The status
// is left as the type sets it, and the expected line shows it as 0.
StationRecord Flashed() {
    StationRecord record;
    // 2027-01-04 11:58:00.123 UTC
    record.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1799063880123));
    record.adapter.devNode = "/dev/ttyUSB0";
    record.adapter.byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_LAB0017-if00-port0";
    record.adapter.usb = platform::UsbIdentity{0x0403, 0x6001, "LAB0017", "FTDI", "FT232R"};
    record.image = "fw/app.img";
    record.imageSha256 = std::string(64, 'a');
    record.target = "qspi";
    record.baud = 921600;
    // Bytes and seconds give the rate in the line: 49152 / 0.5 = 98304 bytes per second.
    record.bytes = 49152;
    record.seconds = 0.5;
    record.reason = "success";
    return record;
}

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty string, which then fails the comparison in the caller.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StationRecordTest, IsOneJsonLineWithEveryField) {
    // An exact comparison, so it also fixes the order of the keys, the rate written as 98304.0 and
    // the newline that ends the record.
    EXPECT_EQ(FormatStationRecord(Flashed()),
              R"({"time":"2027-01-04T11:58:00.123Z","vid":"0403","pid":"6001","serial":"LAB0017",)"
              R"("by_id":"/dev/serial/by-id/usb-FTDI_FT232R_LAB0017-if00-port0",)"
              R"("node":"/dev/ttyUSB0","image":"fw/app.img","sha256":")" +
                  std::string(64, 'a') +
                  R"(","target":"qspi","baud":921600,"bytes":49152,"seconds":0.5,)"
                  R"("bytes_per_second":98304.0,"result":"flashed","reason":"success","status":0})"
                  "\n");
}

TEST(StationRecordTest, AFailureWithoutIdentityOrTimeStillParses) {
    StationRecord record = Flashed();
    record.adapter.usb->serial.clear();
    record.adapter.byIdPath.clear();
    // With no time passed the rate cannot be a division: 0 / 0 is not a number, which JSON cannot
    // hold. The record is expected to give 0.0.
    record.seconds = 0;
    record.bytes = 0;
    record.reason = "port-gone";
    record.status = 1;
    // A name that is no UTF-8 is written all the same.
    record.image = "fw/\xff.img";
    const std::string line = FormatStationRecord(record);
    // The first newline must be the last character, so the record stays one line; a missing
    // newline fails as well.
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    const nlohmann::json parsed = nlohmann::json::parse(line);
    // Empty strings turn into null and do not drop their keys. Since parsed is const, [] cannot
    // add a missing key as null and so hide its absence.
    EXPECT_TRUE(parsed["serial"].is_null());
    EXPECT_TRUE(parsed["by_id"].is_null());
    EXPECT_EQ(parsed["bytes_per_second"], 0.0);
    EXPECT_EQ(parsed["result"], "failed");
    EXPECT_EQ(parsed["reason"], "port-gone");
    EXPECT_EQ(parsed["status"], 1);
    EXPECT_EQ(parsed["image"], "fw/\xEF\xBF\xBD.img");

    // Without a USB identity the ids and the serial all turn null, and the line must still parse.
    record.adapter.usb.reset();
    const nlohmann::json offUsb = nlohmann::json::parse(FormatStationRecord(record));
    EXPECT_TRUE(offUsb["vid"].is_null() && offUsb["pid"].is_null() && offUsb["serial"].is_null());
}

TEST(StationLogTest, AppendsWholeLinesAfterWhatIsThere) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "boards.jsonl";
    // The temporary stream is closed at the end of this statement, so the line is in the file
    // before the log opens it.
    std::ofstream(path) << "{\"earlier\":1}\n";
    StationLog log;
    ASSERT_EQ(log.open(path.string()), 0);
    // A second writer in between: O_APPEND puts each line at the end, none over another.
    StationLog other;
    ASSERT_EQ(other.open(path.string()), 0);
    EXPECT_EQ(log.append("{\"board\":1}\n"), 0);
    EXPECT_EQ(other.append("{\"board\":2}\n"), 0);
    EXPECT_EQ(log.append("{\"board\":3}\n"), 0);
    EXPECT_EQ(ReadFile(path), "{\"earlier\":1}\n{\"board\":1}\n{\"board\":2}\n{\"board\":3}\n");
}

TEST(StationLogTest, SaysWhyALineCannotBeWritten) {
    TempDir dir;
    StationLog full;
    // Linux lets this device be opened and fails writes to it with ENOSPC, so the error has to
    // come from append and not from open.
    ASSERT_EQ(full.open("/dev/full"), 0);
    EXPECT_EQ(full.append("{\"board\":1}\n"), ENOSPC);
    StationLog missing;
    EXPECT_EQ(missing.open((dir.path() / "no-such-folder" / "boards.jsonl").string()), ENOENT);
    // After a failed open the log holds no file, and append answers with an error code of its own.
    EXPECT_EQ(missing.append("{\"board\":1}\n"), EBADF);
    StationLog folder;
    EXPECT_EQ(folder.open(dir.path().string()), EISDIR);
}

TEST(StationLogTest, ReservesRoomWithoutGrowingTheFile) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "boards.jsonl";
    StationLog log;
    ASSERT_EQ(log.open(path.string()), 0);
    ASSERT_EQ(log.append("{\"board\":1}\n"), 0);
    EXPECT_EQ(log.reserve(4096), 0);
    // The line is 12 bytes with its newline. Reserving 4096 must not change the size: appends go
    // to the end of the file, so a grown file would leave a gap before the next record.
    EXPECT_EQ(std::filesystem::file_size(path), 12U);
    ASSERT_EQ(log.append("{\"board\":2}\n"), 0);
    EXPECT_EQ(ReadFile(path), "{\"board\":1}\n{\"board\":2}\n");
    // Nothing to reserve on a device: its record is known to fail only when written.
    StationLog full;
    ASSERT_EQ(full.open("/dev/full"), 0);
    EXPECT_EQ(full.reserve(4096), 0);
    StationLog closed;
    // A log that was never opened reports EBADF, unlike the device above, where having nothing to
    // reserve counts as success.
    EXPECT_EQ(closed.reserve(4096), EBADF);
}

} // namespace
} // namespace cli
