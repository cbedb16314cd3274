#pragma once

#include <span>
#include <string>
#include <utility>

// The filter list of the Win32 file dialogs. Plain text, no Win32 types: built and tested on
// every system.
namespace platform::ui::win32 {

// (description, pattern) pairs, UTF-8.
using FileFilterPair = std::pair<std::string, std::string>;

// "Desc\0*.img\0All\0*.*\0\0" as lpstrFilter wants it, in UTF-8 (the dialog's caller widens it:
// the NULs convert as they are). Empty when there are no filters: the dialog then takes a null
// lpstrFilter and shows every file.
std::string FileFilterString(std::span<const FileFilterPair> filters);

} // namespace platform::ui::win32
