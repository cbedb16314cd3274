/*
 * Reads a regular file into memory up to a size limit, and writes one so that its path changes
 * only through a final rename. Both work through platform::File and pass on errno values;
 * ReadResult adds states that are not errno errors. WriteFileAtomically keeps a strict order:
 * create a temporary file, take over the owner, write, sync, close, rename. Once the temporary
 * file exists, an error skips the remaining work but still closes and removes it.
 */
#include "cli/image/WholeFile.h"

#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace cli {

ReadResult ReadWholeFile(const std::string& path, std::uint64_t maxSize,
                         std::vector<std::uint8_t>& bytes) {
    ReadResult result;
    platform::File file;
    platform::FileFacts facts;
    result.error = file.openToRead(path);
    if (result.error == 0) {
        result.error = file.facts(facts);
    }
    if (result.error != 0) {
        result.status = ReadResult::Status::Failed;
        return result;
    }
    if (!facts.regular) {
        result.status = ReadResult::Status::NotRegularFile;
        return result;
    }
    result.size = facts.size;
    // Tested before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly maxSize bytes is accepted.
    if (result.size > maxSize) {
        result.status = ReadResult::Status::TooLarge;
        return result;
    }
    bytes.assign(static_cast<std::size_t>(result.size), 0);
    std::size_t got = 0;
    result.error = file.readAt(0, bytes, got);
    if (result.error != 0) {
        result.status = ReadResult::Status::Failed;
        return result;
    }
    // A file that shrank since its size was taken: what it holds now.
    bytes.resize(got);
    return result;
}

std::string ReadResult::describe() const {
    switch (status) {
    case Status::Ok:
        return "no error";
    case Status::Failed:
        return std::strerror(error);
    case Status::NotRegularFile:
        return "not a regular file";
    case Status::TooLarge:
        return "too large (" + std::to_string(size) + " bytes)";
    }
    return "unknown error";
}

namespace {

std::filesystem::path FromUtf8(const std::string& text) {
    // Going through u8string makes the path take the bytes as UTF-8; a plain std::string would be
    // read in the platform's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

int WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, bool replace,
                        const std::atomic<bool>* stop) {
    const std::filesystem::path target = FromUtf8(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Hidden (on Linux), and named after the target, so a leftover from a killed run is
    // recognisable.
    const std::string stem = ToUtf8(folder / (u8"." + target.filename().u8string() + u8".tmp-"));

    platform::File file;
    std::string temporary;
    int error = EEXIST;
    // Only a name that is already taken leads to another try: process 42 tries the endings 42-0,
    // 42-1 and so on to 42-99, then gives up with EEXIST.
    for (unsigned attempt = 0; error == EEXIST && attempt < 100; ++attempt) {
        temporary = stem + std::to_string(platform::ProcessId()) + "-" + std::to_string(attempt);
        error = file.createNew(temporary);
    }
    if (error != 0) {
        return error;
    }
    // A replaced file keeps its owner and permissions; a new one gets the usual ones.
    if (replace) {
        error = file.keepOwnerAndPermissionsOf(path);
    }
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    // A piece at a time, so that a stop is seen while a large image is written.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t at = 0; error == 0 && at < bytes.size(); at += kPiece) {
        // 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB. Empty input skips the loop and yields an
        // empty file.
        error = stopped() ? ECANCELED
                          : file.writeAll(bytes.subspan(at, std::min(kPiece, bytes.size() - at)));
    }
    if (error == 0) {
        error = file.sync();
    }
    // Closes even after a failure, but an earlier error is kept as the one to report.
    if (const int closed = file.close(); error == 0) {
        error = closed;
    }
    if (error == 0 && stopped()) {
        error = ECANCELED;
    }
    if (error == 0) {
        error = platform::RenameFile(temporary, path, replace);
    }
    if (error != 0) {
        platform::RemoveFile(temporary);
    }
    return error;
}

} // namespace cli
