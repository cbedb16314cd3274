#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Edits between two words: insertions, deletions, substitutions, and swaps of two neighbouring
// letters, each counting one ("uplaod" is one swap away from "upload"). Letters compare
// case-sensitively.
std::size_t EditDistance(std::string_view from, std::string_view to);

// The names a mistyped word was most likely meant to be: those nearest to it, in the order
// given, when they are near enough that the word reads as a typo of them (at most one edit in
// three letters of the name, and never more than two); empty when none is.
std::vector<std::string> ClosestNames(std::string_view typed, std::span<const std::string> names);

// "'a'", "'a' or 'b'", "'a', 'b' or 'c'": names quoted for a question.
std::string QuotedAlternatives(std::span<const std::string> names);

} // namespace cli
