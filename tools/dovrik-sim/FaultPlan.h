#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A deliberate misbehaviour of the device at one exchange.
struct Fault {
    enum class Kind {
        Nak,     // a negative answer instead of the real one
        Silent,  // no answer at all
        Partial, // only the first two bytes of the answer
        Garbage, // four random bytes whose first byte is never 1
        Extra,   // the answer followed by `value` bytes 0xEE
        Twice,   // the answer, then the same four bytes again
        Delay,   // the answer, `value` milliseconds late
        Hangup,  // the line goes away instead of the answer
    };

    Kind kind = Kind::Nak;
    std::uint32_t value = 0;

    // Whether the host still receives the device's real answer in full, so both sides go on.
    bool keepsAnswer() const {
        return kind == Kind::Extra || kind == Kind::Twice || kind == Kind::Delay;
    }
};

std::string_view faultKindName(Fault::Kind kind);

// Faults keyed by exchange index (the running count of answers the device gives, from 0). An
// exchange has at most one fault of its answer and, besides, at most one stray: bytes the line
// carries to the host while the device takes the block that exchange answers.
class FaultPlan {
public:
    static constexpr std::uint32_t kDefaultExtraBytes = 2;
    static constexpr std::uint32_t kMaxExtraBytes = 4096;
    static constexpr std::size_t kMaxStrayBytes = 16;

    // Adds one "INDEX:KIND" entry, KIND being nak, silent, partial, garbage, extra, extra=N,
    // twice, delay=MS, hangup or stray=HEX. Returns an empty string, or why the entry was refused.
    std::string add(std::string_view faultArg);

    std::optional<Fault> at(std::uint64_t index) const;
    // The stray bytes planned for the block that exchange `index` answers; empty: none.
    std::vector<std::uint8_t> strayAt(std::uint64_t index) const;

private:
    std::map<std::uint64_t, Fault> faults_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> strays_;
};

} // namespace sim
