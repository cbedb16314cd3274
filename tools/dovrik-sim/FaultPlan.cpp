#include "dovrik-sim/FaultPlan.h"

#include <charconv>

namespace sim {

namespace {

template <typename T>
bool parseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string_view faultKindName(Fault::Kind kind) {
    switch (kind) {
    case Fault::Kind::Nak: return "nak";
    case Fault::Kind::Silent: return "silent";
    case Fault::Kind::Partial: return "partial";
    case Fault::Kind::Garbage: return "garbage";
    case Fault::Kind::Extra: return "extra";
    case Fault::Kind::Twice: return "twice";
    case Fault::Kind::Delay: return "delay";
    case Fault::Kind::Hangup: return "hangup";
    }
    return "unknown";
}

std::string FaultPlan::add(std::string_view faultArg) {
    const std::size_t colon = faultArg.find(':');
    if (colon == std::string_view::npos) return "expected INDEX:KIND, got '" + std::string(faultArg) + "'";
    std::uint64_t index = 0;
    if (!parseNumber(faultArg.substr(0, colon), index)) {
        return "exchange index must be a number, got '" + std::string(faultArg.substr(0, colon)) + "'";
    }

    std::string_view kindText = faultArg.substr(colon + 1);
    std::string_view valueText;
    const std::size_t equals = kindText.find('=');
    const bool hasValue = equals != std::string_view::npos;
    if (hasValue) {
        valueText = kindText.substr(equals + 1);
        kindText = kindText.substr(0, equals);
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
        if (!hasValue) return "delay needs a time: delay=MS";
    } else {
        return "unknown fault kind '" + std::string(kindText) +
               "' (nak, silent, partial, garbage, extra[=N], twice, delay=MS, hangup)";
    }

    if (hasValue) {
        if (!takesValue) return "fault kind '" + std::string(kindText) + "' takes no value";
        if (!parseNumber(valueText, fault.value)) {
            return "fault value must be a number, got '" + std::string(valueText) + "'";
        }
        if (fault.kind == Fault::Kind::Extra && (fault.value == 0 || fault.value > kMaxExtraBytes)) {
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
    if (it == faults_.end()) return std::nullopt;
    return it->second;
}

} // namespace sim
