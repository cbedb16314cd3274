/*
 * Formats the text before taking the lock, then hands it to the installed sink or, when none is
 * set, writes it to standard output and flushes.
 */
#include "platform/Trace.h"

#include "platform/Format.h"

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
    const std::string text = FormatV(format, args);
    va_end(args);

    // Held while the sink runs, so output from several threads does not interleave. The mutex is
    // not recursive: a sink must not call TracePrintf or SetTraceSink.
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
