#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

namespace platform::ui {

struct FileFilter {
    std::string description; // "Image Files (*.img)"
    std::string pattern;     // "*.img" (several patterns separated by ';')
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// "Desc|*.ext|Desc2|*.*||" -> {{"Desc", "*.ext"}, {"Desc2", "*.*"}}. A description without a
// pattern is dropped.
std::vector<FileFilter> ParseFileFilter(std::string_view filter);

// The file-open (or save) dialog, run modally by the back end.
class FileDialog {
public:
    FileDialog(bool openFileDialog, std::string_view defaultExtension = {},
               std::string_view fileName = {}, unsigned flags = OFN_HIDEREADONLY,
               std::string_view filter = {}, Window* parent = nullptr);

    // IDOK with a chosen file, IDCANCEL otherwise. The calling thread's queue keeps being
    // served meanwhile. With OFN_FILEMUSTEXIST an answer naming no existing file counts as a
    // cancel. A name without an extension gets the default extension when that names an
    // existing file or the file need not exist.
    int DoModal();
    // The folder the dialog shows first (OPENFILENAME's lpstrInitialDir); by default the
    // desktop's choice.
    void SetInitialDirectory(std::string_view folder) { initialDirectory_ = folder; }
    // The chosen file's full path; empty before DoModal or after a cancel.
    std::string GetPathName() const { return path_; }

private:
    bool open_;
    std::string defaultExtension_;
    std::string fileName_;
    std::string initialDirectory_;
    unsigned flags_;
    std::vector<FileFilter> filters_;
    Window* parent_;
    std::string path_;
};

} // namespace platform::ui
