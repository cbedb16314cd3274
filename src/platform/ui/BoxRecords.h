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
    // As the box showed it, where the back end reads that back (wx); empty elsewhere.
    std::string icon;                 // the icon's name (wxART_WARNING, ...); "" for none
    std::vector<std::string> buttons; // the labels of its buttons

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
    // As the dialog showed it, where the back end reads that back (wx); empty elsewhere.
    std::string title;        // "Open", "Save As"
    std::string nativeFilter; // the filters in the toolkit's form: "Image Files (*.img)|*.img|..."

    static FileDialogRecord Of(const FileDialogRequest& request);
};

} // namespace platform::ui
