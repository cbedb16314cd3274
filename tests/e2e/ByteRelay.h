#pragma once

#include <cstddef>
#include <string>
#include <thread>

namespace e2e {

// A host-side relay between two serial lines, as a USB adapter or a program in the middle would
// be: a pseudo-terminal of its own whose slave the program under test opens, copied to a port it
// opens as a host (the emulator's), at most `writeSize` bytes a write; what comes back is copied
// back as it comes. A thread of its own blocks in poll() until bytes come or the relay is
// destroyed.
class ByteRelay {
public:
    ByteRelay(const std::string& farPort, std::size_t writeSize);
    ~ByteRelay();
    ByteRelay(const ByteRelay&) = delete;
    ByteRelay& operator=(const ByteRelay&) = delete;

    // Empty once both sides are open; else what failed.
    const std::string& error() const { return error_; }
    // The port the program under test opens.
    const std::string& port() const { return port_; }

private:
    void run(std::size_t writeSize);

    int master_ = -1;
    int near_ = -1;
    int far_ = -1;
    int stop_ = -1;
    std::string port_;
    std::string error_;
    std::thread thread_;
};

} // namespace e2e
