#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Messages.h"
#include "res/AboutDialogTemplate.h"
#include "res/MainDialogTemplate.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace ui = platform::ui;

namespace {

// One expected control, filled by position: id, class, text, image, rectangle, style. An imageId
// of 0 stands for a control without an image.
struct ControlRow {
    int id;
    ui::ControlClass cls;
    std::string text;
    int imageId;
    int x, y, cx, cy;
    unsigned style;
};

void ExpectControls(const ui::DialogTemplate& t, const std::vector<ControlRow>& rows) {
    // The rows are used to index the controls, so a different count has to stop the comparison
    // here. The fatal assertion leaves this helper only, and the calling test carries on.
    ASSERT_EQ(t.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Counts from one in failure messages: index 0 is reported as "control #1".
        SCOPED_TRACE("control #" + std::to_string(i + 1));
        const ui::ControlTemplate& c = t.controls[i];
        EXPECT_EQ(c.id, rows[i].id);
        EXPECT_EQ(c.cls, rows[i].cls);
        EXPECT_EQ(std::string(c.text), rows[i].text);
        EXPECT_EQ(c.imageId, rows[i].imageId);
        EXPECT_EQ(c.x, rows[i].x);
        EXPECT_EQ(c.y, rows[i].y);
        EXPECT_EQ(c.cx, rows[i].cx);
        EXPECT_EQ(c.cy, rows[i].cy);
        // Styles are compared whole, so a surplus bit fails just as a missing one does.
        EXPECT_EQ(c.style, rows[i].style);
        // Rows have no field for the extended style, because it must be zero for every control
        // checked here.
        EXPECT_EQ(c.exStyle, 0u);
    }
}

TEST(ResMainDialogTemplate, WindowIsTheFixedPopUpDialog) {
    const ui::DialogTemplate& t = res::MainDialogTemplate();
    EXPECT_EQ(t.id, 102);
    EXPECT_EQ(std::string(t.caption), " Dovrik Firmware Updater");
    EXPECT_EQ(t.style, ui::DS_SETFONT | ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_VISIBLE |
                           ui::WS_CAPTION | ui::WS_SYSMENU);
    EXPECT_EQ(t.style & (ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX | ui::WS_THICKFRAME), 0u);
    EXPECT_EQ(t.exStyle, ui::WS_EX_APPWINDOW);
    EXPECT_EQ(t.cx, 312);
    EXPECT_EQ(t.cy, 153);
    EXPECT_EQ(std::string(t.font.name), "Segoe UI Symbol");
    EXPECT_EQ(t.font.pointSize, 9);
    EXPECT_EQ(t.font.weight, 400);
    EXPECT_FALSE(t.font.italic);
}

TEST(ResMainDialogTemplate, ControlsInTabOrder) {
    using C = ui::ControlClass;
    ExpectControls(
        res::MainDialogTemplate(),
        {
            {-1, C::Static, "COM Port ", 0, 54, 9, 35, 10, ui::SS_LEFT | ui::WS_GROUP},
            {1000, C::ComboBox, "", 0, 87, 8, 41, 38,
             ui::CBS_DROPDOWN | ui::WS_VSCROLL | ui::WS_TABSTOP},
            {1002, C::Button, "Connect", 0, 237, 7, 48, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
            {1018, C::Button, "...", 0, 221, 43, 16, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
            {1010, C::ProgressBar, "", 0, 7, 68, 278, 7, ui::PBS_SMOOTH},
            {-1, C::Static, "FW Image :", 0, 14, 45, 37, 8, ui::SS_LEFT | ui::WS_GROUP},
            {1016, C::Edit, "", 0, 53, 44, 164, 13,
             ui::WS_BORDER | ui::ES_AUTOHSCROLL | ui::WS_TABSTOP},
            {-1, C::Static, "", 154, 7, 5, 40, 21, ui::SS_BITMAP | ui::SS_REALSIZEIMAGE},
            {1001, C::Button, "Scan", 0, 209, 7, 23, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
            {1043, C::Button, " Application ", 0, 7, 33, 278, 31, ui::BS_GROUPBOX},
            {1011, C::Button, "Upload", 0, 241, 43, 37, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
            {-1, C::Static, "BaudRate", 0, 132, 9, 29, 10, ui::SS_LEFT | ui::WS_GROUP},
            {1004, C::ComboBox, "", 0, 163, 8, 41, 38,
             ui::CBS_DROPDOWN | ui::WS_VSCROLL | ui::WS_TABSTOP},
            {1085, C::Button, "SRAM", 0, 219, 24, 31, 10, ui::BS_AUTORADIOBUTTON},
            {1086, C::Button, "QSPI", 0, 254, 24, 26, 10, ui::BS_AUTORADIOBUTTON},
        });
}

TEST(ResMainDialogTemplate, NoControlIsTheDefaultButton) {
    for (const ui::ControlTemplate& c : res::MainDialogTemplate().controls) {
        if (c.cls == ui::ControlClass::Button) {
            // The button type is a number in the low bits, not a set of flags, so it must be
            // masked and compared whole. BS_AUTORADIOBUTTON is 9 and BS_DEFPUSHBUTTON is 1:
            // testing the single bit would take a radio button for a default one.
            EXPECT_NE(c.style & ui::BS_TYPEMASK, ui::BS_DEFPUSHBUTTON) << c.id;
        }
    }
}

// The text is added through a message to control 1004, the baud rate box. The size check guards
// the indexing that follows.
TEST(ResMainDialogTemplate, InitialisationDataAddsTheOneBaudRate) {
    const ui::DialogTemplate& t = res::MainDialogTemplate();
    ASSERT_EQ(t.initData.size(), 1u);
    EXPECT_EQ(t.initData[0].controlId, 1004);
    EXPECT_EQ(t.initData[0].message, ui::CB_ADDSTRING);
    EXPECT_EQ(std::string(t.initData[0].text), "230400");
}

TEST(ResAboutDialogTemplate, WindowAndControls) {
    using C = ui::ControlClass;
    const ui::DialogTemplate& t = res::AboutDialogTemplate();
    EXPECT_EQ(t.id, 100);
    EXPECT_EQ(std::string(t.caption), "Tolvane Info");
    EXPECT_EQ(t.style, ui::DS_SHELLFONT | ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_CAPTION |
                           ui::WS_SYSMENU);
    EXPECT_EQ(t.cx, 170);
    EXPECT_EQ(t.cy, 62);
    EXPECT_EQ(std::string(t.font.name), "MS Shell Dlg");
    EXPECT_EQ(t.font.pointSize, 9);
    EXPECT_TRUE(t.initData.empty());
    ExpectControls(t, {
                          {-1, C::Static, "", 155, 14, 14, 20, 20, ui::SS_ICON},
                          {-1, C::Static, "Dovrik Tolvane, Version 2.0", 0, 42, 14, 114, 8,
                           ui::SS_LEFT | ui::SS_NOPREFIX | ui::WS_GROUP},
                          {-1, C::Static, "Firmware uploader for Dovrik", 0, 42, 26, 114, 8,
                           ui::SS_LEFT | ui::WS_GROUP},
                          {1, C::Button, "OK", 0, 113, 41, 50, 14,
                           ui::BS_DEFPUSHBUTTON | ui::WS_GROUP | ui::WS_TABSTOP},
                      });
}

TEST(ResStringTable, HoldsTheSystemMenuEntryOnly) {
    EXPECT_EQ(res::LoadResString(101), "Tolvane Info(&A)...");
    // The ids on either side of 101 belong to dialogs, not strings, and an id without a string
    // gives an empty result.
    EXPECT_EQ(res::LoadResString(100), "");
    EXPECT_EQ(res::LoadResString(102), "");
}

TEST(ResResourceIds, NumbersOfResourcesAndControls) {
    EXPECT_EQ(res::IDD_ABOUTBOX, 100);
    EXPECT_EQ(res::IDS_ABOUTBOX, 101);
    EXPECT_EQ(res::IDD_MIRROWEN_DIALOG, 102);
    EXPECT_EQ(res::IDB_LOGO, 154);
    EXPECT_EQ(res::IDR_MAINFRAME, 155);
    EXPECT_EQ(res::IDM_ABOUTBOX, 0x0010u);
    const std::vector<int> controls{
        res::IDC_COMBO_COM,  res::IDC_BUTTON_SCAN,   res::IDC_BUTTON_CONNECT,
        res::IDC_COMBO_BAUD, res::IDC_PROGRESS,      res::IDC_BUTTON_UPLOAD,
        res::IDC_EDIT_IMAGE, res::IDC_BUTTON_BROWSE, res::IDC_GROUP_APPLICATION,
        res::IDC_RADIO_SRAM, res::IDC_RADIO_QSPI};
    EXPECT_EQ(controls,
              (std::vector<int>{1000, 1001, 1002, 1004, 1010, 1011, 1016, 1018, 1043, 1085, 1086}));
}

} // namespace
