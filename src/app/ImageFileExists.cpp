#include "app/ImageFileExists.h"

#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

bool ImageFileExists(std::string_view path) {
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::error_code error;
    // From UTF-8 explicitly: Windows would read a narrow string in its code page.
    const std::u8string name(path.begin(), path.end());
    const auto status = std::filesystem::symlink_status(std::filesystem::path(name), error);
    return !error && std::filesystem::exists(status);
}
