// The in-memory dialog template: the byte layout the system's dialog manager reads.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Messages.h"
#include "platform/ui/win32/DialogTemplateBytes.h"

namespace {

namespace ui = platform::ui;
namespace win32 = platform::ui::win32;

// Reads the template back as the dialog manager does.
class Reader {
public:
    // Keeps only a reference, so the bytes must outlive the reader; the tests hold them in a named
    // local.
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint16_t word() {
        EXPECT_LE(at_ + 2, bytes_.size());
        // The low byte comes first: 0x38 followed by 0x01 gives 0x0138, the width of 312.
        const auto value = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return value;
    }
    std::uint32_t dword() {
        // Read in a statement of its own, because the order of two word() calls within one
        // expression would not be fixed.
        const std::uint32_t low = word();
        return low | (static_cast<std::uint32_t>(word()) << 16);
    }
    // Leaves the offset odd after a single call; the header's italic and charset bytes come as a
    // pair, so the words after them are read at an even offset again.
    std::uint8_t byte() { return bytes_.at(at_++); }
    std::u16string text() {
        std::u16string out;
        // The closing zero is consumed but not returned, so the next read starts behind it. An
        // empty string still takes one word.
        for (std::uint16_t unit = word(); unit != 0; unit = word()) {
            out.push_back(static_cast<char16_t>(unit));
        }
        return out;
    }
    // Rounds the offset up to a multiple of four: 5 becomes 8, and 8 stays 8.
    void alignToDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
    std::size_t offset() const { return at_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

// The rows bring in the special cases: text beyond ASCII, a class without an atom, a negative
// position, and a picture whose text must be dropped.
constexpr std::array<ui::ControlTemplate, 6> kControls{{
    {ui::IDC_STATIC, ui::ControlClass::Static, "Pörts", 0, 5, 9, 30, 10, ui::SS_LEFT},
    {1000, ui::ControlClass::ComboBox, "", 0, 40, 8, 41, 38, ui::CBS_DROPDOWN | ui::WS_TABSTOP},
    {1001, ui::ControlClass::Button, "Go", 0, 90, 7, 23, 14, ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP},
    {1002, ui::ControlClass::Button, "A", 0, 10, 30, 20, 10, ui::BS_AUTORADIOBUTTON},
    {1003, ui::ControlClass::ProgressBar, "", 0, -7, 68, 161, 7, ui::PBS_SMOOTH},
    {ui::IDC_STATIC, ui::ControlClass::Static, "ignored", 154, 7, 5, 40, 21, ui::SS_BITMAP},
}};

// WS_VISIBLE is set and DS_SETFONT is not, so the header test can see the builder remove the one
// and add the other.
constexpr ui::DialogTemplate kDialog{
    .id = 102,
    .caption = " Dovrik ✓",
    .style = ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_VISIBLE | ui::WS_CAPTION | ui::WS_SYSMENU,
    .exStyle = ui::WS_EX_APPWINDOW,
    .x = 3,
    .y = 4,
    .cx = 312,
    .cy = 153,
    .font = {"Segoe UI Symbol", 9, 700, true},
    .controls = kControls,
    .initData = {},
};

// What an item must hold after conversion; its position and size are checked from a separate
// table.
struct ExpectedItem {
    std::uint32_t style;
    std::uint32_t id;
    std::uint16_t atom; // 0: named class
    std::u16string text;
};

TEST(DialogTemplateBytesTest, HeaderCarriesStylesSizeCaptionAndFont) {
    const std::vector<std::uint8_t> bytes = win32::BuildDialogTemplateBytes(kDialog);
    Reader in(bytes);
    EXPECT_EQ(in.word(), 1);      // version
    EXPECT_EQ(in.word(), 0xFFFF); // extended
    EXPECT_EQ(in.dword(), 0u);    // help id
    EXPECT_EQ(in.dword(), ui::WS_EX_APPWINDOW);
    // Created hidden (the layer shows it), always with the template's font.
    EXPECT_EQ(in.dword(),
              ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_SETFONT);
    // The item count comes before the position and size, which are in dialog units.
    EXPECT_EQ(in.word(), kControls.size());
    EXPECT_EQ(in.word(), 3);
    EXPECT_EQ(in.word(), 4);
    EXPECT_EQ(in.word(), 312);
    EXPECT_EQ(in.word(), 153);
    EXPECT_EQ(in.word(), 0); // no menu
    EXPECT_EQ(in.word(), 0); // the standard dialog class
    EXPECT_EQ(in.text(), u" Dovrik ✓");
    // DS_SETFONT in the style announces this block: point size, weight, italic, charset and face
    // name.
    EXPECT_EQ(in.word(), 9);
    EXPECT_EQ(in.word(), 700);
    EXPECT_EQ(in.byte(), 1); // italic
    EXPECT_EQ(in.byte(), win32::kDefaultCharset);
    EXPECT_EQ(in.text(), u"Segoe UI Symbol");
}

TEST(DialogTemplateBytesTest, ControlsFollowDwordAlignedWithClassAtomsTextAndNativeStyles) {
    const std::vector<std::uint8_t> bytes = win32::BuildDialogTemplateBytes(kDialog);
    Reader in(bytes);
    // Skips the header field by field, since its strings give it no fixed length: version and
    // mark, help id, the two styles and the item count.
    in.word();
    in.word();
    in.dword();
    in.dword();
    in.dword();
    in.word();
    // These six words are x, y, width, height, menu and class.
    for (int i = 0; i < 6; ++i) {
        in.word();
    }
    in.text();
    // Point size and weight are taken together as one dword, italic and charset as one word.
    in.dword();
    in.word();
    in.text();

    // The table's styles carry neither bit, so the builder has to add both to each control.
    const unsigned child = ui::WS_CHILD | ui::WS_VISIBLE;
    constexpr unsigned kNotify = 0x4000u; // BS_NOTIFY
    // Items are expected in the table's order. The id has 32 bits here, so IDC_STATIC, which is
    // -1, reads as 0xFFFFFFFF.
    const std::vector<ExpectedItem> expected{
        {ui::SS_LEFT | child, 0xFFFFFFFFu, win32::kStaticAtom, u"Pörts"},
        {ui::CBS_DROPDOWN | ui::WS_TABSTOP | child, 1000, win32::kComboBoxAtom, u""},
        {ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP | kNotify | child, 1001, win32::kButtonAtom, u"Go"},
        // The layer checks radio buttons: natively they only report the click.
        {ui::BS_RADIOBUTTON | kNotify | child, 1002, win32::kButtonAtom, u"A"},
        {ui::PBS_SMOOTH | child, 1003, 0, u""},
        // A picture has no text; its image is set from the program's art.
        {ui::SS_BITMAP | child, 0xFFFFFFFFu, win32::kStaticAtom, u""},
    };
    const std::array<std::array<int, 4>, 6> places{{{5, 9, 30, 10},
                                                    {40, 8, 41, 38},
                                                    {90, 7, 23, 14},
                                                    {10, 30, 20, 10},
                                                    {-7, 68, 161, 7},
                                                    {7, 5, 40, 21}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i));
        // The item before ends on an even offset that need not be a multiple of four, so up to two
        // bytes of padding may follow: an item that ends at 98 puts the next one at 100.
        in.alignToDword();
        EXPECT_EQ(in.offset() % 4, 0u);
        EXPECT_EQ(in.dword(), 0u); // help id
        EXPECT_EQ(in.dword(), 0u); // extended style
        EXPECT_EQ(in.dword(), expected[i].style);
        for (const int value : places[i]) {
            // The words are read unsigned, so the expected value is cast the same way: -7 becomes
            // 0xFFF9, or 65529.
            EXPECT_EQ(in.word(), static_cast<std::uint16_t>(value));
        }
        EXPECT_EQ(in.dword(), expected[i].id);
        if (expected[i].atom != 0) {
            // 0xFFFF says that an atom follows in place of a class name. The progress bar has no
            // predefined atom, so its class is spelled out as a string.
            EXPECT_EQ(in.word(), 0xFFFF);
            EXPECT_EQ(in.word(), expected[i].atom);
        } else {
            EXPECT_EQ(in.text(), win32::kProgressClass);
        }
        EXPECT_EQ(in.text(), expected[i].text);
        EXPECT_EQ(in.word(), 0); // no creation data
    }
    // The last item must end the buffer exactly, with no padding behind it.
    EXPECT_EQ(in.offset(), bytes.size());
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Utf16Case {
    const char* name;
    const char* utf8;
    std::u16string utf16;
};

class Utf16FromUtf8Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16FromUtf8Test, ConvertsValidTextAndReplacesEachBadByte) {
    EXPECT_EQ(win32::Utf16FromUtf8(GetParam().utf8), GetParam().utf16);
}

// U+1F600 becomes the pair D83D DE00. Bad input gives one U+FFFD for each byte and not for each
// sequence: the cut E2 9C gives two, and the encoded surrogate ED A0 80 gives three. C0 AF is an
// overlong slash and must not come out as one.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16FromUtf8Test,
    ::testing::Values(Utf16Case{"Ascii", "COM5", u"COM5"},
                      Utf16Case{"Accents", "fïrmwäre ✓", u"fïrmwäre ✓"},
                      // Beyond the BMP: a surrogate pair.
                      Utf16Case{"Astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      // Malformed: a lone continuation byte, a cut sequence, an overlong form.
                      Utf16Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                      Utf16Case{"CutSequence", "\xE2\x9C", u"\uFFFD\uFFFD"},
                      Utf16Case{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      // An encoded surrogate is not text either.
                      Utf16Case{"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
