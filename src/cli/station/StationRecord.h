#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/serial/PortIdentity.h"

namespace cli {

// What a flashing station records of one board's upload.
struct StationRecord {
    std::chrono::system_clock::time_point time; // when the upload ended
    platform::PortIdentity adapter;
    std::string image;       // the image's path as given
    std::string imageSha256; // its SHA-256, 64 lowercase hex digits
    std::string target;      // "sram" or "qspi"
    std::uint32_t baud = 0;
    std::uint64_t bytes = 0; // the bytes the board confirmed
    double seconds = 0;      // from the port's open to the upload's end
    std::string reason;      // the upload's result reason: "success", "port-gone", ...
    int status = 0;          // the upload's exit status
};

// The record as one line of JSON, ending in a line feed, its keys in this order: "time" (UTC,
// "2027-01-04T11:58:00.123Z"), "vid", "pid" (4 hex digits; null off USB), "serial", "by_id",
// "node", "image", "sha256", "target", "baud", "bytes", "seconds", "bytes_per_second" (0 for no
// time), "result" ("flashed" or "failed"), "reason", "status".
std::string FormatStationRecord(const StationRecord& record);

} // namespace cli
