#include "platform/ui/win32/NativeBoxes.h"

#include <commdlg.h>

#include "platform/win32/WideText.h"

namespace platform::ui::win32 {
namespace {

// Room for the longest path Windows knows (\\?\ paths of 32,767 characters) and its NUL: one
// selected file always fits, so the dialog never has to be shown again for a larger buffer.
constexpr std::size_t kPathCapacity = 32768;

} // namespace

int ShowNativeMessageBox(HWND owner, std::string_view textUtf8, std::string_view captionUtf8,
                         unsigned type) {
    const std::wstring text = WidenUtf8(textUtf8);
    const std::wstring caption = WidenUtf8(captionUtf8);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

std::optional<std::string> ShowNativeOpenFileDialog(HWND owner, const NativeFileRequest& request) {
    const std::wstring filter = WidenUtf8(FileFilterString(request.filters));
    const std::wstring extension = WidenUtf8(request.defaultExtension);
    std::wstring path = WidenUtf8(request.initialFileName);
    if (path.size() >= kPathCapacity) {
        path.clear(); // no room for its NUL: the field starts empty instead
    }
    path.resize(kPathCapacity, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = request.filterIndex > 0 ? static_cast<DWORD>(request.filterIndex) : 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = request.flags | OFN_EXPLORER;

    const BOOL chosen = request.open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
    if (!chosen) {
        return std::nullopt; // cancelled (CommDlgExtendedError() == 0) or failed
    }
    path.resize(path.find(L'\0'));
    return NarrowToUtf8(path);
}

} // namespace platform::ui::win32
