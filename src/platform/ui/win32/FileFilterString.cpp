/*
 * Joins the filter pairs into one NUL-separated list, closed by an extra NUL that is left out when
 * there are no pairs.
 */
#include "platform/ui/win32/FileFilterString.h"

namespace platform::ui::win32 {

std::string FileFilterString(std::span<const FileFilterPair> filters) {
    std::string joined;
    for (const auto& [description, pattern] : filters) {
        joined += description;
        joined += '\0';
        joined += pattern;
        joined += '\0';
    }
    if (!joined.empty()) {
        joined += '\0';
    }
    return joined;
}

} // namespace platform::ui::win32
