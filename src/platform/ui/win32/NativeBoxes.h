#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/win32/FileFilterString.h"

// The system's message box and open/save dialog, shown for the Win32 back end. These only show
// and return: each runs its own modal loop, so the back end wraps them to serve its queue
// meanwhile (timers, posted messages).
namespace platform::ui::win32 {

// MessageBoxW with `type` (MB_*) as given; the text goes as it is (the layer's lines end in
// \r\n, as the box wants them). The button chosen (IDOK...), or 0 when the box could not show.
int ShowNativeMessageBox(HWND owner, std::string_view textUtf8, std::string_view captionUtf8,
                         unsigned type);

struct NativeFileRequest {
    bool open = true;             // false: the save dialog
    std::string defaultExtension; // without the dot; appended to a name typed without one
    std::string initialFileName;  // the name field's first text, e.g. "*.img"
    std::vector<FileFilterPair> filters;
    int filterIndex = 1; // 1-based: the filter shown first
    unsigned flags = 0;  // OFN_*, passed as they are (with OFN_EXPLORER)
};

// GetOpenFileNameW or GetSaveFileNameW; the chosen path in UTF-8, or nothing when the user
// cancelled or the dialog failed.
std::optional<std::string> ShowNativeOpenFileDialog(HWND owner, const NativeFileRequest& request);

} // namespace platform::ui::win32
