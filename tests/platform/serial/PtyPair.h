#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::test {

// A pseudo-terminal pair: the code under test opens the slave by its path, the test talks to it
// through the master. The master passes bytes unchanged; the slave's settings are the kernel's
// cooked defaults until someone configures it.
class PtyPair {
public:
    PtyPair();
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
    std::vector<std::uint8_t> readExactly(std::size_t count,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Hangs up the slave side.
    void closeMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

} // namespace platform::test
