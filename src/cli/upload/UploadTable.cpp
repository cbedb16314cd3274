#include "cli/upload/UploadTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/upload/UploadSummary.h"
#include "diagnosis/EscapedText.h"

namespace cli {

namespace {

constexpr std::size_t kColumns = 6;
using Row = std::array<std::string, kColumns>;

std::string Fixed1(double value, const char* unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

Row RowFor(const PortResult& result) {
    const std::string port = EscapeControlCharacters(result.port);
    // Without a result event the process ended before it could say anything about the board.
    if (result.reason.empty()) {
        return {port, std::to_string(result.exitCode), "no result", "-", "-", "-"};
    }
    const bool ran = result.total > 0 && result.seconds > 0.0;
    // A run that ended before its image was loaded planned nothing: there is no total to give.
    const bool planned = result.total > 0 || result.exitCode == 0;
    return {port,
            std::to_string(result.exitCode),
            result.reason,
            planned ? WithThousands(result.confirmed) + " of " + WithThousands(result.total) : "-",
            ran ? Fixed1(result.seconds, "s") : "-",
            ran ? FormatRate(result.bytesPerSecond) : "-"};
}

} // namespace

int WorstStatus(const std::vector<PortResult>& results) {
    int worst = 0;
    for (const PortResult& result : results) {
        worst = std::max(worst, result.exitCode);
    }
    return worst;
}

std::string FormatUploadTable(const std::vector<PortResult>& results) {
    std::vector<Row> rows{{"port", "status", "result", "bytes", "time", "rate"}};
    for (const PortResult& result : results) {
        rows.push_back(RowFor(result));
    }
    std::array<std::size_t, kColumns> widths{};
    for (const Row& row : rows) {
        for (std::size_t column = 0; column < kColumns; ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    // Text columns to the left, figures to the right; no blanks at a line's end.
    constexpr std::array<bool, kColumns> kRightAligned{false, true, false, true, true, true};
    std::string text;
    for (const Row& row : rows) {
        std::string line = "tolvane:";
        for (std::size_t column = 0; column < kColumns; ++column) {
            const std::string pad(widths[column] - row[column].size(), ' ');
            line += column == 0 ? " " : "  ";
            line += kRightAligned[column] ? pad + row[column] : row[column] + pad;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

} // namespace cli
