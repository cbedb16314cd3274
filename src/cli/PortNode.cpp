#include "cli/PortNode.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

namespace cli {

namespace {

// Device majors of Linux's pseudo-terminals (Documentation/admin-guide/devices.txt).
constexpr unsigned kTtyAuxMajor = 5; // minor 2 is /dev/ptmx
constexpr unsigned kPtmxMinor = 2;
constexpr unsigned kBsdMasterMajor = 2;
constexpr unsigned kBsdSlaveMajor = 3;
constexpr unsigned kUnix98MasterFirst = 128;
constexpr unsigned kUnix98SlaveFirst = 136;
constexpr unsigned kUnix98Majors = 8;

std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        // The name points into buffer, so it has to be copied into the returned string before
        // buffer goes away.
        return found->pw_name;
    }
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

bool CallerInGroup(gid_t gid) {
    if (::getegid() == gid) {
        return true;
    }
    // A size of 0 asks only for the count. The effective group was tested first because POSIX does
    // not promise that this list contains it.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

} // namespace

bool PortNode::IsPseudoTerminalMaster() const {
    if (!characterDevice) {
        return false;
    }
    return (major == kTtyAuxMajor && minor == kPtmxMinor) || major == kBsdMasterMajor ||
           (major >= kUnix98MasterFirst && major < kUnix98MasterFirst + kUnix98Majors);
}

bool PortNode::IsPseudoTerminalSlave() const {
    return characterDevice &&
           (major == kBsdSlaveMajor ||
            (major >= kUnix98SlaveFirst && major < kUnix98SlaveFirst + kUnix98Majors));
}

bool PortNode::GroupWouldHelp() const {
    constexpr unsigned kGroupReadWrite = S_IRGRP | S_IWGRP;
    return found && characterDevice && !IsPseudoTerminalSlave() &&
           (mode & kGroupReadWrite) == kGroupReadWrite && !callerInGroup;
}

PortNode InspectPort(const std::string& path) {
    PortNode node;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return node;
    }
    node.found = true;
    node.characterDevice = S_ISCHR(st.st_mode);
    node.major = ::major(st.st_rdev);
    node.minor = ::minor(st.st_rdev);
    node.owner = st.st_uid;
    node.group = st.st_gid;
    node.mode = st.st_mode & 07777;
    node.ownerName = UserName(st.st_uid);
    node.groupName = GroupName(st.st_gid);
    node.callerInGroup = CallerInGroup(st.st_gid);
    return node;
}

} // namespace cli
