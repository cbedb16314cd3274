#pragma once

#include <cstdarg>
#include <string>

namespace platform {

// printf-style formatting into a string.
std::string FormatV(const char* format, va_list args);

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string Format(const char* format, ...);

} // namespace platform
