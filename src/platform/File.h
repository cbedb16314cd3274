#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/UniqueFd.h"

// The file calls that differ by system, for the files the program reads and writes itself (an
// image, a file it creates): binary mode, 64-bit sizes and offsets, UTF-8 paths on every system.
// Each call returns 0 or an errno value.
namespace platform {

// What the status of an open file says.
struct FileFacts {
    bool regular = false;
    std::uint64_t size = 0;
};

// An open file, closed with the object.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file to read. The open never blocks, so a FIFO or a terminal named as a
    // file cannot hang it.
    int openToRead(const std::string& path);
    // Creates path to write; an existing path is left as it is (EEXIST).
    int createNew(const std::string& path);
    bool isOpen() const { return fd_.valid(); }

    int facts(FileFacts& facts) const;
    // Fills out from offset; got falls short of out.size() only where the file ends.
    int readAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got);
    // All of bytes, after what was written before.
    int writeAll(std::span<const std::uint8_t> bytes);
    // What was written, on the disk.
    int sync();
    // Gives this file the owner, group and permission bits of the regular file at path, when
    // there is one (a file this one replaces keeps them); EPERM when this process may not give
    // it that owner or group. Windows has neither: there the folder's rights apply.
    int keepOwnerAndPermissionsOf(const std::string& path);
    // Closes now; the result matters after writing, where a close may report a deferred error.
    int close();

private:
    UniqueFd fd_;
};

// Moves from to to, durably: the new name is on the disk when it returns (a folder that cannot be
// synced is no failure; the file is in place either way). Without replace, an existing to stays
// and the move fails with EEXIST, with no moment in which another program could take the name.
int RenameFile(const std::string& from, const std::string& to, bool replace);
int RemoveFile(const std::string& path);
// The process's id, for names no other process picks.
std::uint32_t ProcessId();

} // namespace platform
