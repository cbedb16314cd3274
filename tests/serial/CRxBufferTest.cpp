/*
 * Exercises the receive ring buffer in two ways. Scripted cases run a list of put, take and clear
 * steps on one thread, then check the count and drain what is left. The concurrent test puts from
 * one thread while another takes, optionally with clears mixed in, and checks order instead of an
 * exact result. Both rest on the same rule: the buffer holds at most fifteen bytes and overflow
 * discards the oldest.
 */
#include "serial/CRxBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// One operation on the buffer. A Take carries the byte it must deliver, or nothing when
// the buffer must be empty at that point.
struct Step {
    enum Kind { Put, Take, Clear } kind;
    std::uint8_t value = 0;
    std::optional<std::uint8_t> expected{};
};

// Both ends are included. The counter is an int, so a range ending at 255 would still terminate,
// where a byte counter would wrap to 0.
std::vector<Step> PutRange(int from, int to) {
    std::vector<Step> steps;
    for (int v = from; v <= to; ++v) {
        steps.push_back({Step::Put, static_cast<std::uint8_t>(v)});
    }
    return steps;
}

std::vector<Step> TakeRange(int from, int to) {
    std::vector<Step> steps;
    for (int v = from; v <= to; ++v) {
        // The middle 0 is the value field, which a Take does not use. The byte it must deliver
        // goes in expected.
        steps.push_back({Step::Take, 0, static_cast<std::uint8_t>(v)});
    }
    return steps;
}

// Joins the parts in the order given, so a case reads as the sequence of operations it performs.
std::vector<Step> Concat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<std::uint8_t> Range(int from, int to) {
    std::vector<std::uint8_t> bytes;
    for (int v = from; v <= to; ++v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

// The name is also used as the test's suffix, so it must be unique and free of blanks.
struct RingCase {
    std::string name;
    std::vector<Step> steps;
    int count;                           // Count() after the steps
    std::vector<std::uint8_t> remaining; // what draining then yields, oldest first
};

std::ostream& operator<<(std::ostream& os, const RingCase& c) {
    return os << c.name;
}

// With no expected byte, the test requires the Take to return 0 and leave its output alone.
const Step kTakeEmpty{Step::Take, 0, std::nullopt};
const Step kClear{Step::Clear};

class CRxBufferRingTest : public testing::TestWithParam<RingCase> {};

TEST_P(CRxBufferRingTest, DeliversBytesOldestFirst) {
    const RingCase& c = GetParam();
    CRxBuffer buffer;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.kind) {
        case Step::Put:
            // A put succeeds even when the buffer is full, because it makes room by dropping the
            // oldest byte.
            EXPECT_EQ(buffer.Put(step.value), 1);
            break;
        case Step::Take: {
            std::uint8_t out = 0xA5; // a Take that finds nothing must leave it alone
            if (step.expected) {
                ASSERT_EQ(buffer.Take(out), 1);
                EXPECT_EQ(out, *step.expected);
            } else {
                EXPECT_EQ(buffer.Take(out), 0);
                EXPECT_EQ(out, 0xA5);
            }
            break;
        }
        case Step::Clear:
            buffer.Clear();
            break;
        }
    }
    // The count is checked before draining, since draining empties the buffer.
    EXPECT_EQ(buffer.Count(), c.count);
    std::vector<std::uint8_t> drained;
    std::uint8_t out = 0;
    while (buffer.Take(out) == 1) {
        drained.push_back(out);
    }
    EXPECT_EQ(drained, c.remaining);
    EXPECT_EQ(buffer.Count(), 0);
}

// The interleaved case in numbers: ten puts less seven takes leave 8 to 10, ten more make thirteen
// bytes, and taking 8 and 9 leaves the eleven from 10 to 20. In the long overflow, 40 puts into
// fifteen places drop the first 25, so 26 is the oldest left.
INSTANTIATE_TEST_SUITE_P(
    Cases, CRxBufferRingTest,
    testing::Values(
        RingCase{"FifteenBytesComeOutInOrder", PutRange(1, 15), 15, Range(1, 15)},
        RingCase{"SixteenthDropsTheOldest", PutRange(1, 16), 15, Range(2, 16)},
        RingCase{"LongOverflowKeepsTheNewestFifteen", PutRange(1, 40), 15, Range(26, 40)},
        // Fifteen in and out leave both positions at 15; the next puts wrap to 0, 1, 2.
        RingCase{"PositionsWrapFromFifteenToZero",
                 Concat({PutRange(1, 15), TakeRange(1, 15), PutRange(16, 18)}), 3, Range(16, 18)},
        RingCase{"InterleavedPutAndTakeAcrossTheWrap",
                 Concat({PutRange(1, 10), TakeRange(1, 7), PutRange(11, 20), TakeRange(8, 9)}), 11,
                 Range(10, 20)},
        RingCase{"ClearDuringInputEmptiesAndLaterBytesComeFirst",
                 Concat({PutRange(1, 5), {kClear}, PutRange(6, 8)}), 3, Range(6, 8)},
        RingCase{"ClearAfterWrapRestartsCleanly",
                 Concat({PutRange(1, 20), {kClear}, {kTakeEmpty}, PutRange(21, 22)}), 2,
                 Range(21, 22)},
        RingCase{"TakeOnEmptyLeavesTheOutputUntouched", {kTakeEmpty}, 0, {}},
        RingCase{"TakeAfterDrainingLeavesTheOutputUntouched",
                 Concat({PutRange(1, 2), TakeRange(1, 2), {kTakeEmpty}}),
                 0,
                 {}}),
    [](const testing::TestParamInfo<RingCase>& param) { return param.param.name; });

// The reader thread puts while the collector takes (and, in one run, the dialog clears):
// bytes may be dropped on overflow or by a clear, but never invented, repeated or reordered,
// and the newest byte is never dropped by an overflow.
class CRxBufferConcurrencyTest : public testing::TestWithParam<bool> {};

TEST_P(CRxBufferConcurrencyTest, ConcurrentUseKeepsOrder) {
    const bool withClears = GetParam();
    // Thread timing differs from run to run, so the test repeats with a fresh buffer to meet more
    // interleavings.
    constexpr int kRounds = 50;
    // The values 0 to 254 fit in a byte without wrapping, so correct output is strictly increasing
    // whatever was dropped.
    constexpr int kLast = 254;
    for (int round = 0; round < kRounds; ++round) {
        CRxBuffer buffer;
        std::atomic<bool> done{false};
        std::thread producer([&] {
            for (int v = 0; v <= kLast; ++v) {
                buffer.Put(static_cast<std::uint8_t>(v));
                // Clears follow the values 0, 37, 74 and so on up to 222. No clear comes after
                // 254, so the last byte has to survive in both runs.
                if (withClears && v % 37 == 0) {
                    buffer.Clear();
                }
            }
            done = true;
        });
        std::vector<std::uint8_t> taken;
        std::uint8_t out = 0;
        for (;;) {
            // The flag must be read before draining. Read afterwards, it could turn true after the
            // last failed Take, with final bytes already put but not yet taken, and the loop would
            // leave them behind.
            const bool finished = done;
            while (buffer.Take(out) == 1) {
                taken.push_back(out);
                EXPECT_LE(buffer.Count(), CRxBuffer::kCapacity);
            }
            if (finished) {
                break;
            }
            std::this_thread::yield();
        }
        producer.join();
        ASSERT_FALSE(taken.empty());
        for (std::size_t i = 1; i < taken.size(); ++i) {
            // Strictly less: an equal pair would be a repeated byte and a falling pair a reordered
            // one. Gaps are allowed.
            ASSERT_LT(taken[i - 1], taken[i]) << "round " << round << " position " << i;
        }
        EXPECT_EQ(taken.back(), kLast);
    }
}

// The parameter decides whether the producer also clears, and the names keep the two runs apart in
// the test report.
INSTANTIATE_TEST_SUITE_P(Runs, CRxBufferConcurrencyTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("WithClears")
                                                : std::string("PutAndTake");
                         });

} // namespace
