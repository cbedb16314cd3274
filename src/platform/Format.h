#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace platform {

// printf-style formatting into a string.
std::string FormatV(const char* format, va_list args);

#if defined(__MINGW32__)
// MinGW's printf archetype is Microsoft's, which knows no %zu; the C runtime used is GNU-style.
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...);

// "100,014": digits grouped by three, as every figure the programs print.
std::string WithThousands(std::uint64_t value);

} // namespace platform
