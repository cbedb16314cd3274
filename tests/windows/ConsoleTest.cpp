// Standard descriptors and arguments as Windows hands them to the program.
#include "platform/CommandLine.h"
#include "platform/StandardDescriptors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

TEST(StandardDescriptorsWin32Test, PutsTheThreeInBinaryMode) {
    for (int fd = 0; fd <= 2; ++fd) {
        ::_setmode(fd, _O_TEXT);
    }
    ASSERT_EQ(platform::OpenStandardDescriptors(), 0);
    for (int fd = 0; fd <= 2; ++fd) {
        // _setmode answers with the mode it replaces.
        EXPECT_EQ(::_setmode(fd, _O_BINARY), _O_BINARY) << "descriptor " << fd;
    }
}

TEST(StandardDescriptorsWin32Test, AClosedOneGetsNulAndBinaryMode) {
    const int saved = ::_dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::_close(0), 0);
    EXPECT_EQ(platform::OpenStandardDescriptors(), 0);
    EXPECT_NE(::_get_osfhandle(0), -1);
    EXPECT_EQ(::_setmode(0, _O_BINARY), _O_BINARY);
    ASSERT_EQ(::_dup2(saved, 0), 0);
    ::_close(saved);
}

TEST(CommandLineWin32Test, TakesTheWideCommandLineNotTheCodePageArguments) {
    // What main() would get from the code page; the object must not use it.
    char stale[] = "stale";
    char* narrow[] = {stale, nullptr};
    platform::CommandLine arguments(1, narrow);

    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    ASSERT_NE(wide, nullptr);
    ::LocalFree(wide);
    ASSERT_EQ(arguments.argc(), count);
    EXPECT_NE(std::string(arguments.argv()[0]), "stale");
    EXPECT_EQ(arguments.argv()[arguments.argc()], nullptr);
}

} // namespace
