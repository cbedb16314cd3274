#pragma once

#include "platform/Format.h"

#include <cstdint>
#include <optional>
#include <string>

#include "cli/upload/UploadPlan.h"
#include "cli/upload/UploadTally.h"

namespace cli {

using platform::WithThousands;

// An amount as the progress gives it: "512 B", "20.2 KiB", "1.1 MiB".
std::string FormatBytes(double bytes);
// A rate as every line gives it: "512 B/s", "20.2 KiB/s", "1.1 MiB/s".
std::string FormatRate(double bytesPerSecond);

// The figures of one upload once it has ended, from its tally.
struct UploadFigures {
    std::uint64_t confirmed = 0; // payload bytes the board took
    std::uint64_t total = 0;
    double seconds = 0.0;        // first write to last write or answer
    double bytesPerSecond = 0.0; // confirmed bytes over those seconds
    int lineRatePercent = 0;     // that rate against baud / 10 (above 100 on a faster line)
};

UploadFigures FiguresOf(const UploadTally::Snapshot& shot, std::uint32_t baud);

// "SRAM 0x20000000-0x2001876D", "QSPI 0x30010000-0x30011FFF, 0x30020000-0x30041FFF".
std::string DescribeRanges(const UploadPlan& plan);

// The one line after an upload, e.g. "tolvane: wrote 100,014 bytes to SRAM
// 0x20000000-0x2001876D in 9.3 s, 10.5 KiB/s, 97 % of line rate", or for a failure what the
// board had confirmed and that it failed.
std::string FormatUploadSummary(const UploadPlan& plan, const UploadFigures& figures,
                                bool succeeded);

} // namespace cli
