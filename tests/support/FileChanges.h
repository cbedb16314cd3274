#pragma once

#include <chrono>
#include <filesystem>

namespace test_support {

// The wake-up of a wait (see Eventually) on files that another process writes: it blocks until
// something is created, written or moved in `folder`, or the deadline comes, on an inotify
// watch made by the constructor. Make it before the first look at the files, so that no write
// between that look and the wait goes unseen.
class FileChanges {
public:
    explicit FileChanges(const std::filesystem::path& folder);
    ~FileChanges();
    FileChanges(FileChanges&& other) noexcept;
    FileChanges(const FileChanges&) = delete;
    FileChanges& operator=(const FileChanges&) = delete;
    FileChanges& operator=(FileChanges&&) = delete;

    void operator()(std::chrono::steady_clock::time_point deadline);

private:
    int fd_ = -1;
};

} // namespace test_support
