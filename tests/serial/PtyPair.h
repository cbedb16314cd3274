#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A pseudo-terminal pair for tests: the code under test opens the slave path as its serial
// line; the test plays the device on the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }

    // Sends bytes to the line's reader.
    void Send(std::span<const std::uint8_t> bytes);
    // Receives what the line wrote: exactly `count` bytes, or fewer when `timeout` runs out.
    std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout);
    // Hangs up, as a USB adapter does when it is pulled out.
    void CloseMaster();

private:
    int m_master = -1;
    std::string m_slavePath;
};
