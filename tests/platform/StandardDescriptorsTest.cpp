#include "platform/StandardDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What the child found, as its exit status.
enum Finding {
    kFine = 0,
    kCallFailed = 10,
    kNotDevNull = 11,
    kOpenTookAStandardNumber = 12,
    kOpenDescriptorReplaced = 13,
};

bool IsDevNull(int fd) {
    struct stat at {};
    struct stat null {};
    return ::fstat(fd, &at) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(at.st_mode) &&
           at.st_rdev == null.st_rdev;
}

// In a child: closes the given standard descriptors, makes them safe, and checks that the
// next open (as a serial port's would) gets a number above 2 and that open ones were kept.
int RunInChild(const std::vector<int>& closed) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Descriptor 2 stays recognisable when it is kept open: a pipe, not /dev/null.
        int keep[2];
        if (::pipe(keep) != 0 || ::dup2(keep[1], 2) < 0) {
            ::_exit(kCallFailed);
        }
        for (const int fd : closed) {
            ::close(fd);
        }
        if (platform::OpenStandardDescriptors() != 0) {
            ::_exit(kCallFailed);
        }
        for (const int fd : closed) {
            if (!IsDevNull(fd)) {
                ::_exit(kNotDevNull);
            }
        }
        struct stat err {};
        if (::fstat(2, &err) != 0 || (!S_ISFIFO(err.st_mode) &&
                                      std::find(closed.begin(), closed.end(), 2) == closed.end())) {
            ::_exit(kOpenDescriptorReplaced);
        }
        const int port = ::open("/dev/null", O_RDWR);
        ::_exit(port > 2 ? kFine : kOpenTookAStandardNumber);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

class StandardDescriptorsTest : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(StandardDescriptorsTest, ClosedOnesLeadToDevNullAndTheNextOpenGetsAHigherNumber) {
    EXPECT_EQ(RunInChild(GetParam()), kFine);
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardDescriptorsTest,
                         ::testing::Values(std::vector<int>{}, std::vector<int>{1},
                                           std::vector<int>{2}, std::vector<int>{1, 2},
                                           std::vector<int>{0, 1, 2}, std::vector<int>{0, 2}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& param) {
                             std::string name = "None";
                             for (const int fd : param.param) {
                                 name = (name == "None" ? "" : name) + "Fd" + std::to_string(fd);
                             }
                             return name;
                         });

} // namespace
