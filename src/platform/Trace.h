#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace platform {

// The upload trace: formatted lines on standard output, exactly as the format strings give them.
// Tests and tools may send it elsewhere.
#if defined(__MINGW32__)
// MinGW's printf archetype is Microsoft's, which knows no %zu; the C runtime used is GNU-style.
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void TracePrintf(const char* format, ...);

using TraceSink = std::function<void(std::string_view)>;
// Replaces where the trace goes; an empty sink restores standard output. Returns the previous sink.
TraceSink SetTraceSink(TraceSink sink);

} // namespace platform
