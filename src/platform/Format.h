#pragma once

#include <cstdarg>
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

} // namespace platform
