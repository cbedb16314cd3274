/*
 * Reads a port's device node into a PortNode and answers questions about it. InspectPort takes
 * ids, mode and device numbers from one stat(), then looks up names and group membership by those
 * ids and access by the path. The member functions work on the stored fields, so their answers
 * hold for the moment of inspection. A lookup that fails yields a number for a name or false for a
 * membership, not an error.
 */
#include "diagnosis/PortNode.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/serial/PseudoTerminal.h"

namespace cli {

namespace {

std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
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
    // Tested by itself, because getgroups() need not list the effective group.
    if (::getegid() == gid) {
        return true;
    }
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

// The groups the group database gives the caller's account, which a new log-in would have.
bool AccountInGroup(gid_t gid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the array is too small, getgrouplist() fails and sets count to the number needed: for
    // an account in 100 groups the 64 slots do not do, count becomes 100, and the second call
    // fits.
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    // Drops the slots that were not filled. They hold 0, so keeping them would make every account
    // look like a member of gid 0.
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

} // namespace

bool PortNode::isPseudoTerminalMaster() const {
    // Device numbers mean something only for a device node, so the character device test comes
    // first.
    return characterDevice && platform::IsPseudoTerminalMaster(major, minor);
}

bool PortNode::isPseudoTerminalSlave() const {
    return characterDevice && platform::IsPseudoTerminalSlave(major);
}

bool PortNode::groupIsPrivileged() const {
    // Each of these opens the way to root or to every disk, memory or log of the machine.
    constexpr std::array<std::string_view, 11> kPrivileged{
        "root", "wheel", "sudo", "admin", "adm", "disk", "kmem", "mem", "shadow", "docker", "lxd"};
    return group == 0 ||
           std::find(kPrivileged.begin(), kPrivileged.end(), groupName) != kPrivileged.end();
}

bool PortNode::groupWouldHelp() const {
    constexpr unsigned kGroupReadWrite = S_IRGRP | S_IWGRP;
    // Both group bits must be set: 0660 passes, while 0640 leaves 0040 after the mask and fails,
    // since its group may not write.
    return found && characterDevice && !isPseudoTerminalSlave() &&
           (mode & kGroupReadWrite) == kGroupReadWrite && !callerInGroup && !groupIsPrivileged();
}

PortNode InspectPort(const std::string& path) {
    PortNode node;
    struct stat st {};
    // A failed stat() gives the default node, whose found is false; the other fields then say
    // nothing about the port.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return node;
    }
    node.found = true;
    node.characterDevice = S_ISCHR(st.st_mode);
    node.major = ::major(st.st_rdev);
    node.minor = ::minor(st.st_rdev);
    node.owner = st.st_uid;
    node.group = st.st_gid;
    // Drops the file type bits: 020660 becomes 0660.
    node.mode = st.st_mode & 07777;
    node.ownerName = UserName(st.st_uid);
    node.groupName = GroupName(st.st_gid);
    node.callerInGroup = CallerInGroup(st.st_gid);
    node.accountInGroup = AccountInGroup(st.st_gid);
    // AT_EACCESS checks with the effective ids, as open() does; without it the real ids would
    // count.
    node.callerMayOpen = ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
    return node;
}

} // namespace cli
