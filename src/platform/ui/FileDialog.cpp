#include "platform/ui/FileDialog.h"

#include <filesystem>
#include <system_error>

#include "platform/ui/Backend.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/WinApp.h"

namespace platform::ui {

namespace {

bool isExistingFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

} // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
    // "Desc|*.ext||" splits into "Desc", "*.ext" and an empty part. The loop below takes parts in
    // pairs, so the lone empty part is ignored.
    std::vector<std::string_view> parts;
    while (!filter.empty()) {
        const auto bar = filter.find('|');
        parts.push_back(filter.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        filter.remove_prefix(bar + 1);
    }
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() || parts[i + 1].empty()) {
            break; // "||" ends the list
        }
        filters.push_back(FileFilter{std::string(parts[i]), std::string(parts[i + 1])});
    }
    return filters;
}

FileDialog::FileDialog(bool openFileDialog, std::string_view defaultExtension,
                       std::string_view fileName, unsigned flags, std::string_view filter,
                       Window* parent)
    : open_(openFileDialog), defaultExtension_(defaultExtension), fileName_(fileName),
      flags_(flags), filters_(ParseFileFilter(filter)), parent_(parent) {}

int FileDialog::DoModal() {
    path_.clear();
    WindowHandle owner = parent_ != nullptr ? parent_->GetSafeHwnd() : WindowHandle();
    if (!owner) {
        if (const Window* main = AfxGetMainWnd()) {
            owner = main->GetSafeHwnd();
        }
    }
    if (!IsWindow(owner)) {
        owner = WindowHandle();
    }
    const bool disabledOwner = owner && !Window(owner).EnableWindow(false);
    const std::optional<std::string> answer = CurrentBackend().showFileDialog(FileDialogRequest{
        owner, open_, defaultExtension_, fileName_, filters_, 1, flags_, initialDirectory_});
    if (disabledOwner) {
        Window(owner).EnableWindow(true);
    }
    if (!answer || answer->empty()) {
        return IDCANCEL;
    }
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(*answer, ec).lexically_normal();
    if (ec) {
        return IDCANCEL;
    }
    const bool mustExist = (flags_ & OFN_FILEMUSTEXIST) != 0;
    if (!path.has_extension() && !defaultExtension_.empty()) {
        std::filesystem::path withExtension = path;
        withExtension += "." + defaultExtension_;
        if (!mustExist || isExistingFile(withExtension)) {
            path = withExtension;
        }
    }
    if (mustExist && !isExistingFile(path)) {
        return IDCANCEL;
    }
    path_ = path.string();
    return IDOK;
}

} // namespace platform::ui
