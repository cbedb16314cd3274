#include "app/ImageFolder.h"

#include <filesystem>
#include <system_error>

std::string ImageFolder(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return {};
    }
    namespace fs = std::filesystem;
    // From UTF-8 explicitly: Windows would read a narrow string in its code page.
    const fs::path name(std::u8string(path.begin(), path.end()));
    std::error_code error;
    fs::path folder = fs::is_directory(name, error) ? name : name.parent_path();
    if (folder.empty() || !fs::is_directory(folder, error)) {
        return {};
    }
    folder = fs::absolute(folder, error).lexically_normal();
    if (error) {
        return {};
    }
    if (!folder.has_filename() && folder.has_relative_path()) {
        folder = folder.parent_path(); // no trailing separator ("builds/." is "builds/")
    }
    const std::u8string utf8 = folder.u8string();
    return std::string(utf8.begin(), utf8.end());
}
