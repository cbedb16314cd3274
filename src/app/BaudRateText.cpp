/*
 * Reads the rate in one pass over the text, accumulating in 64 bits so that a value beyond 32 bits
 * is detected rather than wrapped.
 */
#include "app/BaudRateText.h"

#include <limits>

namespace {

bool IsSpace(char c) {
    // The characters isspace accepts in the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::uint32_t ParseBaudRateText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Once past the limit the value stops growing, so it never exceeds 42949672959 and cannot
        // overflow 64 bits.
        if (!overflow) {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            overflow = value > kMax;
        }
    }
    // "-5" and "4294967296" end here, while "-0" passes as 0.
    if (overflow || (negative && value != 0)) {
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}
