/*
 * Turns scenario data into text and condenses the emulator's log into the short list that a
 * scenario's expected outcome is compared with. SummariseWire passes each event through WireEntry,
 * drops those that give no entry, and folds what repeats in the remaining sequence. The PrintTo
 * overloads let GoogleTest show scenarios and outcomes readably when a comparison fails.
 */
#include "Scenario.h"

#include <algorithm>

void PrintTo(const ScenarioOutcome& outcome, std::ostream* out) {
    const auto list = [out](const std::vector<std::string>& items) {
        *out << "[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            *out << (i == 0 ? "" : " | ") << items[i];
        }
        *out << "]";
    };
    *out << "\n  boxes: ";
    list(outcome.boxes);
    *out << "\n  wire: ";
    list(outcome.wire);
    *out << "\n  dialog " << (outcome.dialogEnded ? "ended" : "stays") << ", result "
         << outcome.result << ", Connect caption \"" << outcome.connectCaption << "\", bar "
         << outcome.barPosition << ", port " << (outcome.portHeld ? "held" : "released")
         << ", image " << (outcome.imageOnDevice ? "on" : "not on") << " the device\n";
}

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Looks at the actions alone, so a list opened during the upload would count as well.
bool Scenario::OpensAList() const {
    return std::any_of(steps.begin(), steps.end(), [](const ScenarioStep& step) {
        return step.action == UserAction::OpenComList || step.action == UserAction::OpenBaudList;
    });
}

namespace {

// The short entry for one event line of what the host sent; empty for everything else.
std::string WireEntry(const test_support::SimEvent& event) {
    // Gives "key=value", or "key=?" when the event lacks the field, so an incomplete log line
    // shows up as a mismatch in the comparison.
    const auto field = [&event](const char* key) {
        const auto found = event.fields.find(key);
        return std::string(key) + "=" + (found == event.fields.end() ? "?" : found->second);
    };
    if (event.name == "update") {
        return "update " + field("keep");
    }
    if (event.name == "data") {
        return "data " + field("n");
    }
    if (event.name == "verify") {
        return "verify " + field("result");
    }
    if (event.name == "reject" || event.name == "warn") {
        return event.name + " " + field("reason");
    }
    if (event.name == "upload" || event.name == "partial-packet" || event.name == "bad-packet" ||
        event.name == "junk" || event.name == "idle-reset") {
        return event.line;
    }
    // Dropped before folding, so an event of no interest between two equal entries does not break
    // their run.
    return {};
}

} // namespace

std::vector<std::string> SummariseWire(const std::vector<test_support::SimEvent>& events) {
    std::vector<std::string> entries;
    for (const test_support::SimEvent& event : events) {
        if (std::string entry = WireEntry(event); !entry.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    // Greedy folding from left to right: a, b, a, b, a becomes "a; b x2" and then "a".
    std::vector<std::string> summary;
    std::size_t at = 0;
    while (at < entries.size()) {
        // The group length whose repeats cover the most entries from here.
        std::size_t bestLength = 1;
        std::size_t bestRepeats = 1;
        for (std::size_t length = 1; length <= 3 && at + length <= entries.size(); ++length) {
            std::size_t repeats = 1;
            // The length test must come first, because std::equal reads a full group from its
            // third iterator.
            while (
                at + (repeats + 1) * length <= entries.size() &&
                std::equal(entries.begin() + static_cast<std::ptrdiff_t>(at),
                           entries.begin() + static_cast<std::ptrdiff_t>(at + length),
                           entries.begin() + static_cast<std::ptrdiff_t>(at + repeats * length))) {
                ++repeats;
            }
            // A group that occurs once must not win by its length alone. On a tie the shorter
            // group stays: six equal entries read "a x6", not "a; a x3".
            if (repeats > 1 && repeats * length > bestRepeats * bestLength) {
                bestLength = length;
                bestRepeats = repeats;
            }
        }
        std::string item;
        for (std::size_t i = 0; i < bestLength; ++i) {
            item += (i == 0 ? "" : "; ") + entries[at + i];
        }
        if (bestRepeats > 1) {
            item += " x" + std::to_string(bestRepeats);
        }
        summary.push_back(std::move(item));
        // Moves on by at least one entry, so the loop ends.
        at += bestLength * bestRepeats;
    }
    return summary;
}
