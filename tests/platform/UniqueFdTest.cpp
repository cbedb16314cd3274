/*
 * Checks who closes a descriptor as UniqueFd objects are destroyed, moved, released and reset.
 * Each test opens /dev/null for a real descriptor number and then asks the kernel through IsOpen
 * whether that number is still in use.
 */
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it gives -1 for a number
// that is not open.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

int OpenNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFdTest, ClosesWhatItHoldsWhenDestroyed) {
    const int fd = OpenNull();
    ASSERT_GE(fd, 0);
    {
        const platform::UniqueFd owner(fd);
        EXPECT_TRUE(owner.valid());
        EXPECT_EQ(owner.get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFdTest, AMoveHandsTheDescriptorOverAndClosesTheOneAssignedOver) {
    const int first = OpenNull();
    const int second = OpenNull();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    platform::UniqueFd a(first);
    platform::UniqueFd b(second);
    // b held second, which must be closed here, while first passes over from a and stays open.
    b = std::move(a);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), first);
    EXPECT_FALSE(IsOpen(second));
    platform::UniqueFd c(std::move(b));
    EXPECT_EQ(c.get(), first);
    EXPECT_TRUE(IsOpen(first));
    c.reset();
    EXPECT_FALSE(IsOpen(first));
}

TEST(UniqueFdTest, ReleaseGivesUpWithoutClosing) {
    const int fd = OpenNull();
    ASSERT_GE(fd, 0);
    {
        platform::UniqueFd owner(fd);
        EXPECT_EQ(owner.release(), fd);
        EXPECT_FALSE(owner.valid());
    }
    // The owner is gone by now, so the test has to close fd itself.
    EXPECT_TRUE(IsOpen(fd));
    ::close(fd);
}

TEST(UniqueFdTest, ResetSaysWhatTheCloseSaid) {
    platform::UniqueFd empty;
    EXPECT_EQ(empty.reset(), 0);
    const int fd = OpenNull();
    ASSERT_GE(fd, 0);
    platform::UniqueFd owner(fd);
    EXPECT_EQ(owner.reset(), 0);
    // A number that is no open descriptor: the close fails, and the holder is empty after it.
    platform::UniqueFd stale(fd);
    EXPECT_EQ(stale.reset(), EBADF);
    EXPECT_FALSE(stale.valid());
}

} // namespace
