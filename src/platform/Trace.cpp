#include "platform/Trace.h"

#include <cstdarg>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

namespace {
std::mutex g_sinkMutex;
TraceSink g_sink;
} // namespace

void TracePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0u, '\0');
    if (length > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);

    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
        g_sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

TraceSink SetTraceSink(TraceSink sink) {
    std::lock_guard lock(g_sinkMutex);
    return std::exchange(g_sink, std::move(sink));
}

} // namespace platform
