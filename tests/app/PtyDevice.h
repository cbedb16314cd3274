#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A pseudo-terminal whose far end the test plays itself: the program opens path() as its
// serial port, the test reads what was written and writes the answers.
class PtyDevice {
public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }

    // Reads exactly `count` bytes; fewer when the timeout passes first.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything that arrives within `quiet` of silence.
    std::vector<std::uint8_t> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));
    void Write(const std::vector<std::uint8_t>& bytes);
    // The line speed the program set, in bit/s.
    std::uint32_t Baud() const;

private:
    int master_ = -1;
    int slave_ = -1; // kept open so the far end stays up while the program closes and reopens
    std::string path_;
};
