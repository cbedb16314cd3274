/*
 * Answers two questions about a USB device from udev's text files, without talking to the daemon.
 * One path walks the rule folders in order of precedence, keeps the first file of each name and
 * scans those named for the program, line by line, for the device's ids. The other reads a
 * character device's database entry into a map. A folder or file that can't be opened adds nothing
 * and raises no error.
 */
#include "platform/serial/Udev.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/Format.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether a rule line (comments excluded) matches the device. udev's PRODUCT value is
// "vid/pid/bcdDevice" in hex without leading zeros.
bool LineClaims(const std::string& line, std::uint16_t vendorId, std::uint16_t productId) {
    // The patterns below are lower case, as %x prints hex that way. Ids 0x0403 and 0x6001 become
    // "403/6001/ in the first and the padded "0403" and "6001" in the second. The slash after the
    // product id keeps 0x600 from matching 6001.
    const std::string text = Lower(line);
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') {
        return false;
    }
    if (text.find(Format("env{product}==\"%x/%x/", vendorId, productId)) != std::string::npos) {
        return true;
    }
    return text.find(Format("attrs{idvendor}==\"%04x\"", vendorId)) != std::string::npos &&
           text.find(Format("attrs{idproduct}==\"%04x\"", productId)) != std::string::npos;
}

bool FileClaims(const fs::path& file, std::uint16_t vendorId, std::uint16_t productId) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (LineClaims(line, vendorId, productId)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> UdevRulesClaiming(const std::string& program, std::uint16_t vendorId,
                                           std::uint16_t productId, const UdevRoots& roots) {
    // udev reads each file name once, from the first folder that has it.
    std::set<std::string> seen;
    std::vector<std::string> claiming;
    for (const std::string& dir : roots.ruleDirs) {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The name is recorded before program and ids are checked, so a file that doesn't
            // match still hides its namesakes in later folders.
            if (!name.ends_with(".rules") || !seen.insert(name).second) {
                continue;
            }
            if (name.find(program) != std::string::npos &&
                FileClaims(it->path(), vendorId, productId)) {
                claiming.push_back(it->path().string());
            }
        }
    }
    std::sort(claiming.begin(), claiming.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename() < fs::path(b).filename();
    });
    return claiming;
}

std::map<std::string, std::string> UdevProperties(unsigned major, unsigned minor,
                                                  const UdevRoots& roots) {
    std::map<std::string, std::string> properties;
    std::ifstream in(fs::path(roots.data) / Format("c%u:%u", major, minor));
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("E:")) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            // The prefix puts equals at 2 or later, so the length can't wrap: in E:ID_BUS=usb it
            // is 8, which gives the key ID_BUS.
            properties[line.substr(2, equals - 2)] = line.substr(equals + 1);
        }
    }
    return properties;
}

} // namespace platform
