#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"

// What a back end keeps of each message box and file dialog it showed, for its tests: the
// request as owned strings, and how it ended.
namespace platform::ui {

struct MessageBoxRecord {
    WindowHandle owner;
    std::string text;
    std::string caption;
    UINT type = 0;
    int result = 0; // the button that closed it; 0 while it is open

    static MessageBoxRecord Of(const MessageBoxRequest& request);
};

struct FileDialogRecord {
    WindowHandle owner;
    bool open = true;
    std::string defaultExtension;
    std::string initialFileName;
    std::vector<FileFilter> filters;
    int filterIndex = 1;
    unsigned flags = 0;
    std::optional<std::string> answer; // the path chosen; nothing while open or when cancelled
    std::string initialDirectory;

    static FileDialogRecord Of(const FileDialogRequest& request);
};

// What a test's script does with an open native file dialog.
struct FileDialogAction {
    enum class Kind { Wait, Cancel, Choose };
    Kind kind = Kind::Wait;
    std::string path; // Choose: the file to pick and confirm
};

} // namespace platform::ui
