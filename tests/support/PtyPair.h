#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test_support {

// How a pseudo-terminal pair starts.
struct PtyOptions {
    // The line starts raw, as the program under test sets it anyway; otherwise it has the
    // kernel's cooked defaults (echo, CR/LF mapping, XON/XOFF) until someone configures it.
    bool raw = false;
    // The pair keeps the slave open too, so that the line stays up while the program closes
    // and reopens it; otherwise the master reads as hung up whenever no one holds the slave.
    bool holdSlave = false;
};

// A pseudo-terminal whose far end the test plays itself: the code under test opens the slave by
// its path as its serial port, the test reads what was written and writes the answers through
// the master, which passes bytes unchanged.
class PtyPair {
public:
    explicit PtyPair(PtyOptions options = {});
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }

    // Writes all of data to the master; false if the slave side stops taking it within limit.
    bool writeAll(std::span<const std::uint8_t> data,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads from the master until count bytes came or limit ran out; returns what came.
    std::vector<std::uint8_t>
    readExactly(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Everything that arrives until `quiet` passes without a byte.
    std::vector<std::uint8_t>
    drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));
    // The line speed the program set, in bit/s; 0 when it cannot be read.
    std::uint32_t baud() const;
    // Hangs up the slave side.
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace test_support
