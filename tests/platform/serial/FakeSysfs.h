#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial/PortList.h"
#include "support/TempDir.h"

namespace platform::test {

// A small sysfs and /dev laid out as the kernel does: /sys/class/tty/<name> links to
// /sys/devices/<device>/tty/<name>, whose "device" link points back up to <device>; devices
// carry a "driver" link; virtual ttys have no "device" link. USB devices carry their descriptor
// attributes; udev's links live under /dev/serial/by-id. A fake /proc sits beside them.
class FakeTree {
public:
    FakeTree() {
        std::filesystem::create_directories(root_ / "sys/class/tty");
        std::filesystem::create_directories(root_ / "dev");
        std::filesystem::create_directories(root_ / "proc");
    }
    FakeTree(const FakeTree&) = delete;
    FakeTree& operator=(const FakeTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    PortListRoots roots() const {
        return {(root_ / "sys/class/tty").string(), (root_ / "dev").string()};
    }
    std::string node(const std::string& name) const { return (root_ / "dev" / name).string(); }
    std::string proc() const { return (root_ / "proc").string(); }

    // A device at sys/devices/<path> bound to driver of bus (none when empty).
    void device(const std::string& path, const std::string& driver,
                const std::string& bus = "platform") {
        const std::filesystem::path dir = root_ / "sys/devices" / path;
        std::filesystem::create_directories(dir);
        if (!driver.empty()) {
            const std::filesystem::path bound = root_ / "sys/bus" / bus / "drivers" / driver;
            std::filesystem::create_directories(bound);
            std::filesystem::create_directory_symlink(bound, dir / "driver");
        }
    }

    // A sysfs attribute file of the device at sys/devices/<path>, with the kernel's line feed.
    void attribute(const std::string& path, const std::string& name, const std::string& value) {
        std::ofstream(root_ / "sys/devices" / path / name) << value << '\n';
    }

    // A tty below the device at sys/devices/<devicePath>; with devNode, /dev/<name> exists.
    void tty(const std::string& name, const std::string& devicePath, bool devNode = true) {
        const std::filesystem::path dir = root_ / "sys/devices" / devicePath / "tty" / name;
        std::filesystem::create_directories(dir);
        std::filesystem::create_directory_symlink("../..", dir / "device");
        std::filesystem::create_directory_symlink(
            std::filesystem::relative(dir, root_ / "sys/class/tty"),
            root_ / "sys/class/tty" / name);
        if (devNode) {
            std::ofstream(root_ / "dev" / name).put('\n');
        }
    }

    void virtualTty(const std::string& name) {
        const std::filesystem::path dir = root_ / "sys/devices/virtual/tty" / name;
        std::filesystem::create_directories(dir);
        std::filesystem::create_directory_symlink(
            std::filesystem::relative(dir, root_ / "sys/class/tty"),
            root_ / "sys/class/tty" / name);
        std::ofstream(root_ / "dev" / name).put('\n');
    }

    // /dev/serial/by-id/<link> -> ../../<name>, as udev makes it.
    void byId(const std::string& link, const std::string& name) {
        std::filesystem::create_directories(root_ / "dev/serial/by-id");
        std::filesystem::create_symlink("../../" + name, root_ / "dev/serial/by-id" / link);
    }

    // A process in the fake /proc with its command name.
    void process(int pid, const std::string& comm) {
        const std::filesystem::path dir = root_ / "proc" / std::to_string(pid);
        std::filesystem::create_directories(dir / "fd");
        std::ofstream(dir / "comm") << comm << '\n';
    }

    // Descriptor fd of process pid, open on target (an absolute path).
    void openFile(int pid, int fd, const std::filesystem::path& target) {
        std::filesystem::create_symlink(target, root_ / "proc" / std::to_string(pid) / "fd" /
                                                    std::to_string(fd));
    }

private:
    ::TempDir temp_{"portlist"};
    const std::filesystem::path& root_ = temp_.path();
};

} // namespace platform::test
