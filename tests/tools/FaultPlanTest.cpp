/*
 * Exercises FaultPlan, which is built up by add() from text specs of the form index:kind or
 * index:kind=value. An accepted spec makes add() return an empty string, and any other result is
 * the reason for refusal. Afterwards at() finds the fault by its index, while stray bytes are kept
 * apart and come back through strayAt(). The two parameterized suites feed in single specs, and
 * the plain tests cover how several specs in one plan affect each other.
 */
#include <gtest/gtest.h>
#include <ostream>

#include "dovrik-sim/FaultPlan.h"

namespace sim {
namespace {

// One accepted spec and the fault it must produce. A kind written without a value still has an
// expected one: 2 for extra, 0 for the others listed.
struct ValidCase {
    const char* faultArg;
    std::uint64_t index;
    Fault::Kind kind;
    std::uint32_t value;
};

void PrintTo(const ValidCase& c, std::ostream* os) {
    *os << c.faultArg;
}

class DovrikSimFaultPlanValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(DovrikSimFaultPlanValid, ParsesIndexKindAndValue) {
    const ValidCase& c = GetParam();
    FaultPlan plan;
    ASSERT_EQ(plan.add(c.faultArg), "");
    const auto fault = plan.at(c.index);
    // Fatal on purpose: the next lines dereference the optional.
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, c.kind);
    EXPECT_EQ(fault->value, c.value);
    // The fault belongs to its one index and does not carry on to the following one.
    EXPECT_FALSE(plan.at(c.index + 1).has_value());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DovrikSimFaultPlanValid,
                         ::testing::Values(ValidCase{"0:nak", 0, Fault::Kind::Nak, 0},
                                           ValidCase{"3:silent", 3, Fault::Kind::Silent, 0},
                                           ValidCase{"12:partial", 12, Fault::Kind::Partial, 0},
                                           ValidCase{"1:garbage", 1, Fault::Kind::Garbage, 0},
                                           ValidCase{"2:extra", 2, Fault::Kind::Extra, 2},
                                           ValidCase{"2:extra=7", 2, Fault::Kind::Extra, 7},
                                           ValidCase{"6:twice", 6, Fault::Kind::Twice, 0},
                                           ValidCase{"5:delay=1500", 5, Fault::Kind::Delay, 1500},
                                           ValidCase{"4:hangup", 4, Fault::Kind::Hangup, 0}));

class DovrikSimFaultPlanInvalid : public ::testing::TestWithParam<const char*> {};

// A refused spec must leave no trace in the plan, neither a fault nor stray bytes, so a caller can
// report the reason and keep the plan as it was.
TEST_P(DovrikSimFaultPlanInvalid, IsRefusedWithAReason) {
    FaultPlan plan;
    EXPECT_NE(plan.add(GetParam()), "");
    EXPECT_FALSE(plan.at(0).has_value());
    EXPECT_FALSE(plan.at(1).has_value());
    EXPECT_TRUE(plan.strayAt(1).empty());
}

// The last spec holds 17 bytes, one more than the 16 accepted further down. Odd digit counts, a 0x
// prefix, upper-case kinds and a space before the colon are refused too.
INSTANTIATE_TEST_SUITE_P(Specs, DovrikSimFaultPlanInvalid,
                         ::testing::Values("nak", "1", ":nak", "x:nak", "-1:nak", "1:", "1:boom",
                                           "1:NAK", "1:delay", "1:delay=", "1:delay=abc", "1:nak=3",
                                           "1:extra=0", "1:extra=99999", "1 :nak", "1:twice=2",
                                           "1:stray", "1:stray=", "1:stray=1", "1:stray=zz",
                                           "1:stray=0x01",
                                           "1:stray=000102030405060708090a0b0c0d0e0f10"));

TEST(DovrikSimFaultPlan, RefusesASecondFaultAtTheSameIndex) {
    FaultPlan plan;
    ASSERT_EQ(plan.add("1:nak"), "");
    EXPECT_NE(plan.add("1:silent"), "");
    // The first fault stays; the refused one does not replace it.
    EXPECT_EQ(plan.at(1)->kind, Fault::Kind::Nak);
}

// A stray is noise before the answer, so an exchange may have one besides a fault of its answer.
TEST(DovrikSimFaultPlan, StrayBytesGoBesideTheAnswerFault) {
    FaultPlan plan;
    ASSERT_EQ(plan.add("1:stray=01eE"), "");
    ASSERT_EQ(plan.add("1:nak"), "");
    ASSERT_EQ(plan.add("2:stray=000102030405060708090a0b0c0d0e0f"), "");
    EXPECT_NE(plan.add("1:stray=02"), "");
    // Hex digits of either case are read, and the refused 02 was not appended.
    EXPECT_EQ(plan.strayAt(1), (std::vector<std::uint8_t>{0x01, 0xEE}));
    EXPECT_EQ(plan.strayAt(2).size(), FaultPlan::kMaxStrayBytes);
    EXPECT_TRUE(plan.strayAt(0).empty());
    EXPECT_EQ(plan.at(1)->kind, Fault::Kind::Nak);
    EXPECT_FALSE(plan.at(2).has_value());
}

TEST(DovrikSimFaultPlan, OnlyExtraAndDelayLetTheRealAnswerThrough) {
    // The outer parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_TRUE((Fault{Fault::Kind::Extra, 2}.keepsAnswer()));
    EXPECT_TRUE((Fault{Fault::Kind::Delay, 10}.keepsAnswer()));
    for (Fault::Kind k : {Fault::Kind::Nak, Fault::Kind::Silent, Fault::Kind::Partial,
                          Fault::Kind::Garbage, Fault::Kind::Hangup}) {
        EXPECT_FALSE(Fault{k}.keepsAnswer()) << faultKindName(k);
    }
}

} // namespace
} // namespace sim
