// The file dialogs' filter list in the form lpstrFilter takes.
#include "platform/ui/win32/FileFilterString.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::ui::win32::FileFilterPair;
using platform::ui::win32::FileFilterString;
using namespace std::string_view_literals;

struct FilterCase {
    const char* name;
    std::vector<FileFilterPair> filters;
    std::string_view expected;
};
void PrintTo(const FilterCase& row, std::ostream* out) {
    *out << row.name;
}

class FileFilterStringTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterStringTest, NulAfterEachPartAndOneMoreAtTheEnd) {
    const std::string joined = FileFilterString(GetParam().filters);
    EXPECT_EQ(joined, std::string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFilterStringTest,
    testing::Values(
        // No filters: nothing, so that the dialog gets no filter at all (not an empty list).
        FilterCase{"None", {}, ""sv},
        FilterCase{"One", {{"Image Files (*.img)", "*.img"}}, "Image Files (*.img)\0*.img\0\0"sv},
        FilterCase{"TwoWithSeveralPatterns",
                   {{"Images", "*.img;*.bin"}, {"All Files (*.*)", "*.*"}},
                   "Images\0*.img;*.bin\0All Files (*.*)\0*.*\0\0"sv},
        // UTF-8 passes as it is; the caller widens the whole, NULs included.
        FilterCase{"NonAscii", {{"Bilder ✓ (*.img)", "*.img"}}, "Bilder ✓ (*.img)\0*.img\0\0"sv},
        // An empty description still takes its place: the patterns must not shift into it.
        FilterCase{"EmptyDescription", {{"", "*.img"}, {"All", "*.*"}}, "\0*.img\0All\0*.*\0\0"sv}),
    [](const testing::TestParamInfo<FilterCase>& row) { return std::string(row.param.name); });

} // namespace
