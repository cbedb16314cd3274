#include "transfer/ImageReader.h"

#include <cerrno>

ImageFileReader::ImageFileReader(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        error_ = ENOENT; // the system would open a shorter path than the one the caller tests
        return;
    }
    platform::FileFacts facts;
    error_ = file_.openToRead(path);
    if (error_ == 0) {
        // The facts come from the open file, not from the path, so they describe the very file
        // that is read.
        error_ = file_.facts(facts);
    }
    if (error_ == 0 && !facts.regular) {
        error_ = ENODEV;
    }
    if (error_ != 0) {
        // Closing makes isOpen false, so read returns the stored error.
        file_.close();
        return;
    }
    size_ = facts.size;
}

int ImageFileReader::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!file_.isOpen()) {
        return error_;
    }
    std::size_t got = 0;
    if (const int err = file_.readAt(offset, out, got); err != 0) {
        return err;
    }
    return got == out.size() ? 0 : ENODATA;
}
