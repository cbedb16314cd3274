#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/win32/NativeInput.h"

// The system's message box and file dialogs (NativeBoxes.h), reached with plain types from the
// back end's half that cannot include <windows.h> (see NativeInput.h). They run their own
// modal loops: call them inside NativePump::runNativeModal.
namespace platform::ui::win32 {

// MessageBoxW; the button chosen (IDOK...), or 0 when the box could not show.
int ShowBox(NativeWindow owner, std::string_view text, std::string_view caption, unsigned type);

struct FileBoxRequest {
    bool open = true;
    std::string defaultExtension;
    std::string initialFileName;
    std::vector<std::pair<std::string, std::string>> filters; // (description, pattern)
    int filterIndex = 1;
    unsigned flags = 0; // OFN_*
};
// The open or save dialog; the chosen path, or nothing when cancelled.
std::optional<std::string> ShowFileBox(NativeWindow owner, const FileBoxRequest& request);

// Puts a path into the open file dialog's name field and confirms it (a test's hand).
void ChooseInFileBox(NativeWindow box, std::string_view path);

} // namespace platform::ui::win32
