/*
 * Hands plain-typed box calls on to NativeBoxes, turning the opaque handles back into HWNDs, while
 * ChooseInFileBox drives a file dialog that is already open.
 */
#include "platform/ui/win32/BoxCalls.h"

#include <windows.h>

#include <dlgs.h>

#include "platform/ui/win32/NativeBoxes.h"
#include "platform/win32/WideText.h"

namespace platform::ui::win32 {

int ShowBox(NativeWindow owner, std::string_view text, std::string_view caption, unsigned type) {
    return ShowNativeMessageBox(static_cast<HWND>(owner), text, caption, type);
}

std::optional<std::string> ShowFileBox(NativeWindow owner, const FileBoxRequest& request) {
    NativeFileRequest native;
    native.open = request.open;
    native.defaultExtension = request.defaultExtension;
    native.initialFileName = request.initialFileName;
    native.filters = request.filters;
    native.filterIndex = request.filterIndex;
    native.flags = request.flags;
    return ShowNativeOpenFileDialog(static_cast<HWND>(owner), native);
}

// The text is set at once but the OK click is only posted, so the path is in the field by the time
// the dialog's loop handles the click, and this returns before the dialog closes.
void ChooseInFileBox(NativeWindow box, std::string_view path) {
    const HWND dialog = static_cast<HWND>(box);
    // The explorer-style dialog names its file field cmb13 (a combo box), the older one edt1.
    HWND field = ::GetDlgItem(dialog, cmb13);
    if (field == nullptr) {
        field = ::GetDlgItem(dialog, edt1);
    }
    ::SetWindowTextW(field, WidenUtf8(path).c_str());
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
}

} // namespace platform::ui::win32
