#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/TolvaneProcess.h"
#include "support/TempDir.h"

// A folder of input files in which the executable runs.
class CliTest : public testing::Test {
protected:
    TolvaneRun Run(const std::vector<std::string>& args, const std::filesystem::path& stdoutTo = {},
                   int pendingSignal = 0, uid_t user = 0) const {
        return RunTolvane(dir.path(), args, stdoutTo, pendingSignal, user);
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return dir.Write(name, bytes);
    }

    std::filesystem::path PathOf(const std::string& name) const { return dir.path() / name; }

    // Names in the folder, to see that nothing but the expected files is left behind.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no defined order, so the names are sorted to compare equal to a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Without the last term the bytes would repeat every 256, as 31 * 256 is a multiple of
            // 256. With seed 5, byte 0 is 5 and byte 256 is 6.
            bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
        }
        return bytes;
    }

    TempDir dir;
};
