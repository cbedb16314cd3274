/*
 * Turns the result of one upload into a line of JSON. The ordered JSON type keeps keys in the
 * order they are first assigned, so the order of the statements in FormatStationRecord() is the
 * order in the file.
 */
#include "cli/station/StationRecord.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/Format.h"

namespace cli {

namespace {

std::string UtcTime(std::chrono::system_clock::time_point time) {
    // Seconds and milliseconds come from one count, so they cannot disagree: 1500 ms after the
    // epoch gives second 1 and ".500".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t whole = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    ::gmtime_r(&whole, &parts);
    return platform::Format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                            parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                            parts.tm_sec, static_cast<int>(millis % 1000));
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    // A default-built JSON value is null, so an absent text reads as null and not as an empty
    // string.
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

} // namespace

std::string FormatStationRecord(const StationRecord& record) {
    nlohmann::ordered_json line;
    const auto& usb = record.adapter.usb;
    line["time"] = UtcTime(record.time);
    // Written as text to keep the leading zeros: 0x403 becomes "0403".
    line["vid"] = usb ? nlohmann::ordered_json(platform::Format("%04x", usb->vendorId))
                      : nlohmann::ordered_json();
    line["pid"] = usb ? nlohmann::ordered_json(platform::Format("%04x", usb->productId))
                      : nlohmann::ordered_json();
    line["serial"] = usb ? TextOrNull(usb->serial) : nlohmann::ordered_json();
    line["by_id"] = TextOrNull(record.adapter.byIdPath);
    line["node"] = record.adapter.devNode;
    line["image"] = record.image;
    line["sha256"] = record.imageSha256;
    line["target"] = record.target;
    line["baud"] = record.baud;
    line["bytes"] = record.bytes;
    line["seconds"] = record.seconds;
    // Without the test, zero seconds would divide to infinity or NaN, which JSON cannot express as
    // a number.
    line["bytes_per_second"] =
        record.seconds > 0 ? static_cast<double>(record.bytes) / record.seconds : 0.0;
    line["result"] = record.status == 0 ? "flashed" : "failed";
    line["reason"] = record.reason;
    line["status"] = record.status;
    // Replaced, not refused: a serial number or a path need not be UTF-8, and the line must be
    // written whatever it holds.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace cli
