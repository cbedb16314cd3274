#include "dovrik-sim/FaultPlan.h"

#include <charconv>

namespace sim {

namespace {

template <typename T> bool parseNumber(std::string_view text, T& value) {
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// "01ee" -> {0x01, 0xEE}; false unless the text is pairs of hex digits.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    if (text.empty() || text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (ec != std::errc() || end != text.data() + i + 2)
            return false;
        bytes.push_back(byte);
    }
    return true;
}

} // namespace

std::string_view faultKindName(Fault::Kind kind) {
    switch (kind) {
    case Fault::Kind::Nak:
        return "nak";
    case Fault::Kind::Silent:
        return "silent";
    case Fault::Kind::Partial:
        return "partial";
    case Fault::Kind::Garbage:
        return "garbage";
    case Fault::Kind::Extra:
        return "extra";
    case Fault::Kind::Twice:
        return "twice";
    case Fault::Kind::Delay:
        return "delay";
    case Fault::Kind::Hangup:
        return "hangup";
    }
    return "unknown";
}

std::string FaultPlan::add(std::string_view faultArg) {
    const std::size_t colon = faultArg.find(':');
    if (colon == std::string_view::npos)
        return "expected INDEX:KIND, got '" + std::string(faultArg) + "'";
    std::uint64_t index = 0;
    if (!parseNumber(faultArg.substr(0, colon), index)) {
        return "exchange index must be a number, got '" + std::string(faultArg.substr(0, colon)) +
               "'";
    }

    std::string_view kindText = faultArg.substr(colon + 1);
    std::string_view valueText;
    const std::size_t equals = kindText.find('=');
    const bool hasValue = equals != std::string_view::npos;
    if (hasValue) {
        valueText = kindText.substr(equals + 1);
        kindText = kindText.substr(0, equals);
    }

    if (kindText == "stray") {
        std::vector<std::uint8_t> bytes;
        if (!hasValue || !parseHexBytes(valueText, bytes) || bytes.size() > kMaxStrayBytes) {
            return "stray needs 1 to " + std::to_string(kMaxStrayBytes) +
                   " bytes in hex: stray=01ee";
        }
        if (!strays_.emplace(index, std::move(bytes)).second) {
            return "exchange " + std::to_string(index) + " already has a stray";
        }
        return {};
    }

    Fault fault;
    bool takesValue = false;
    if (kindText == "nak") {
        fault.kind = Fault::Kind::Nak;
    } else if (kindText == "silent") {
        fault.kind = Fault::Kind::Silent;
    } else if (kindText == "partial") {
        fault.kind = Fault::Kind::Partial;
    } else if (kindText == "garbage") {
        fault.kind = Fault::Kind::Garbage;
    } else if (kindText == "twice") {
        fault.kind = Fault::Kind::Twice;
    } else if (kindText == "hangup") {
        fault.kind = Fault::Kind::Hangup;
    } else if (kindText == "extra") {
        fault.kind = Fault::Kind::Extra;
        fault.value = kDefaultExtraBytes;
        takesValue = true;
    } else if (kindText == "delay") {
        fault.kind = Fault::Kind::Delay;
        takesValue = true;
        if (!hasValue)
            return "delay needs a time: delay=MS";
    } else {
        return "unknown fault kind '" + std::string(kindText) +
               "' (nak, silent, partial, garbage, extra[=N], twice, delay=MS, hangup, stray=HEX)";
    }

    if (hasValue) {
        if (!takesValue)
            return "fault kind '" + std::string(kindText) + "' takes no value";
        if (!parseNumber(valueText, fault.value)) {
            return "fault value must be a number, got '" + std::string(valueText) + "'";
        }
        if (fault.kind == Fault::Kind::Extra &&
            (fault.value == 0 || fault.value > kMaxExtraBytes)) {
            return "extra=N needs 1 <= N <= " + std::to_string(kMaxExtraBytes);
        }
    }

    if (!faults_.emplace(index, fault).second) {
        return "exchange " + std::to_string(index) + " already has a fault";
    }
    return {};
}

std::optional<Fault> FaultPlan::at(std::uint64_t index) const {
    const auto it = faults_.find(index);
    if (it == faults_.end())
        return std::nullopt;
    return it->second;
}

// Returns a copy. Empty can only mean that nothing is planned, because add() refuses a stray
// without bytes.
std::vector<std::uint8_t> FaultPlan::strayAt(std::uint64_t index) const {
    const auto it = strays_.find(index);
    return it == strays_.end() ? std::vector<std::uint8_t>{} : it->second;
}

} // namespace sim
