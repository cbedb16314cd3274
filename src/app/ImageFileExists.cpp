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
    const auto status = std::filesystem::symlink_status(std::filesystem::path(std::string(path)), error);
    return !error && std::filesystem::exists(status);
}
