#include "support/TempDir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

// A new name each time, made with create_directory (which fails on an existing one) so that it
// also builds where there is no mkdtemp (Windows).
TempDir::TempDir(std::string_view prefix) {
    std::random_device random;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && path_.empty() && !error; ++attempt) {
        const std::filesystem::path candidate =
            base / (std::string(prefix) + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
        }
        // An existing name is a reason to try another, nothing else is.
        if (error == std::errc::file_exists) {
            error.clear();
        }
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TempDir::Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

std::vector<std::uint8_t> TempDir::Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
