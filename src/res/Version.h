#pragma once

// The program's version block: the same values a desktop shows for the executable.
namespace res {

struct VersionInfo {
    const char* companyName;
    const char* fileDescription;
    const char* fileVersion;
    const char* internalName;
    const char* originalFilename;
    const char* productName;
    const char* productVersion;
};

const VersionInfo& Version();

} // namespace res
