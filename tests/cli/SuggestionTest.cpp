/*
 * Checks the three functions behind the "did you mean" texts: the edit distance between two words,
 * the choice of near names for a mistyped word, and the joining of names into a phrase. Two
 * parameterised suites run tables of cases, and a plain test covers the joining. The functions are
 * called directly and keep nothing between calls that a case relies on, so a new case is one more
 * row in a table.
 */
#include "cli/Suggestion.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct DistanceCase {
    const char* from;
    const char* to;
    std::size_t distance;
};

void PrintTo(const DistanceCase& c, std::ostream* os) {
    *os << "'" << c.from << "' -> '" << c.to << "'";
}

class EditDistanceTest : public testing::TestWithParam<DistanceCase> {};

TEST_P(EditDistanceTest, CountsTheFewestEdits) {
    const DistanceCase& c = GetParam();
    EXPECT_EQ(cli::EditDistance(c.from, c.to), c.distance);
    // Each pair runs both ways, so the row from '' to 'port' also checks that four removals cost
    // as much as four insertions.
    EXPECT_EQ(cli::EditDistance(c.to, c.from), c.distance) << "not symmetric";
}

// A swap of neighbours is one edit, so 'tragte' becomes 'target' in two swaps. 'abc' and 'ca' are
// 3 apart, not 2 by swapping 'ca' to 'ac' and then putting 'b' in between: a pair once swapped is
// not edited again.
INSTANTIATE_TEST_SUITE_P(
    Words, EditDistanceTest,
    testing::Values(DistanceCase{"", "", 0}, DistanceCase{"", "port", 4},
                    DistanceCase{"port", "port", 0},
                    DistanceCase{"prot", "port", 1},     // neighbours swapped
                    DistanceCase{"uplaod", "upload", 1}, // neighbours swapped
                    DistanceCase{"uplod", "upload", 1},  // one left out
                    DistanceCase{"uploadd", "upload", 1}, DistanceCase{"bayd", "baud", 1},
                    DistanceCase{"Upload", "upload", 1}, // letters compare case-sensitively
                    DistanceCase{"tagret", "target", 1}, DistanceCase{"tragte", "target", 2},
                    DistanceCase{"ab", "ba", 1}, DistanceCase{"abc", "ca", 3},
                    DistanceCase{"kitten", "sitting", 3}, DistanceCase{"flash", "info", 5}));

struct ClosestCase {
    const char* name;
    const char* typed;
    std::vector<std::string> names;
    std::vector<std::string> closest;
};

void PrintTo(const ClosestCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> kCommands{"info", "image", "ports", "upload"};
const std::vector<std::string> kOptions{"help", "port", "baud", "target"};

class ClosestNamesTest : public testing::TestWithParam<ClosestCase> {};

TEST_P(ClosestNamesTest, SuggestsOnlyLikelyTypos) {
    const ClosestCase& c = GetParam();
    EXPECT_EQ(cli::ClosestNames(c.typed, c.names), c.closest);
}

// The number of edits allowed depends on length: 'uplaodd' is two from 'upload' and is taken,
// while 'prt' is two from 'ports' and is not. 'baut' is one edit from each of its three names, so
// all come back in the order given. The first field becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Words, ClosestNamesTest,
    testing::Values(
        ClosestCase{"SwappedCommand", "uplaod", kCommands, {"upload"}},
        ClosestCase{"TwoEditsInALongName", "uplaodd", kCommands, {"upload"}},
        ClosestCase{"ThreeEditsAreTooMany", "uuplaodd", kCommands, {}},
        ClosestCase{"ShortNameTakesOneEdit", "prts", kCommands, {"ports"}},
        ClosestCase{"ShortNameRefusesTwo", "prt", kCommands, {}},
        ClosestCase{"SingularOfACommand", "port", kCommands, {"ports"}},
        ClosestCase{"UpperCase", "INFO", kCommands, {}},
        ClosestCase{"OtherWord", "flash", kCommands, {}},
        ClosestCase{"SwappedOption", "prot", kOptions, {"port"}},
        ClosestCase{"PluralOfAnOption", "ports", kOptions, {"port"}},
        ClosestCase{"NearestWins", "bort", kOptions, {"port"}},
        ClosestCase{"TiesKeepTheirOrder", "baut", {"bout", "baud", "bat"}, {"bout", "baud", "bat"}},
        ClosestCase{"ExactNameIsNoTypo", "port", kOptions, {}},
        ClosestCase{"EmptyWord", "", kOptions, {}}, ClosestCase{"NoNames", "port", {}, {}}),
    [](const testing::TestParamInfo<ClosestCase>& p) { return std::string(p.param.name); });

TEST(QuotedAlternativesTest, JoinsAsAQuestionWould) {
    EXPECT_EQ(cli::QuotedAlternatives(std::vector<std::string>{}), "");
    EXPECT_EQ(cli::QuotedAlternatives(std::vector<std::string>{"a"}), "'a'");
    EXPECT_EQ(cli::QuotedAlternatives(std::vector<std::string>{"a", "b"}), "'a' or 'b'");
    EXPECT_EQ(cli::QuotedAlternatives(std::vector<std::string>{"a", "b", "c"}), "'a', 'b' or 'c'");
}

} // namespace
