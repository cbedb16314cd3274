/*
 * Turns the holders FindPortHolders reports for a path into one comma-separated line, skipping
 * this process itself.
 */
#include "diagnosis/PortHolderNames.h"

#include <unistd.h>

#include "diagnosis/EscapedText.h"
#include "platform/serial/PortHolders.h"

namespace cli {

std::string PortHolderNames(const std::string& path) {
    std::string names;
    for (const platform::PortHolder& holder : platform::FindPortHolders(path).holders) {
        if (holder.ownsTerminal || holder.process.pid == ::getpid()) {
            continue;
        }
        // A process name may hold control bytes, so it is escaped before it reaches a terminal.
        names += (names.empty() ? "" : ", ") + EscapeControlCharacters(holder.process.name) +
                 " (pid " + std::to_string(holder.process.pid) + ")";
    }
    return names;
}

} // namespace cli
