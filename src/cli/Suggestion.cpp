/*
 * Finds what a mistyped word may have meant. ClosestNames measures the word against each candidate
 * with EditDistance and keeps the nearest; QuotedAlternatives joins a list of names into text for
 * a question. The functions share no state, and both lists keep the order they were given.
 */
#include "cli/Suggestion.h"

#include <algorithm>
#include <limits>

namespace cli {

std::size_t EditDistance(std::string_view from, std::string_view to) {
    // Three rows of the table: the row before last is needed for a swap.
    std::vector<std::size_t> older(to.size() + 1);
    std::vector<std::size_t> previous(to.size() + 1);
    std::vector<std::size_t> current(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t substitution = from[i - 1] == to[j - 1] ? 0 : 1;
            current[j] =
                std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + substitution});
            // Turning "ab" into "ba" reaches older[0] + 1 = 1 here, where two substitutions would
            // cost 2.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                current[j] = std::min(current[j], older[j - 2] + 1);
            }
        }
        // After both swaps previous holds the row just filled; current gets a stale one,
        // overwritten in the next pass.
        std::swap(older, previous);
        std::swap(previous, current);
    }
    return previous[to.size()];
}

std::vector<std::string> ClosestNames(std::string_view typed, std::span<const std::string> names) {
    std::size_t best = std::numeric_limits<std::size_t>::max();
    std::vector<std::string> closest;
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(typed, name);
        // "ports" for "port" is a typo; "info" for "flash" is a different word.
        const std::size_t allowed =
            std::min<std::size_t>(2, std::max<std::size_t>(1, name.size() / 3));
        // Names of up to five letters allow one edit, longer ones two. An exact match is skipped,
        // and ties with best are kept.
        if (distance == 0 || distance > allowed || distance > best) {
            continue;
        }
        if (distance < best) {
            best = distance;
            closest.clear();
        }
        closest.push_back(name);
    }
    return closest;
}

std::string QuotedAlternatives(std::span<const std::string> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " or " : ", ";
        }
        text += "'" + names[i] + "'";
    }
    return text;
}

} // namespace cli
