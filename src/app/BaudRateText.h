#pragma once

#include <cstdint>
#include <string_view>

// The rate typed into the baud combo box, read the way strtol reads a decimal: leading white
// space, an optional sign, then digits up to the first other character. Text without digits
// gives 0. A value outside 0..4294967295 (a negative number, or one too large for 32 bits)
// also gives 0, which the serial port refuses, instead of wrapping around to some other rate.
std::uint32_t ParseBaudRateText(std::string_view text);
