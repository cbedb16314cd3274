/*
 * Converts dialog units to pixels, first through the bare conversion functions and then by opening
 * modal dialogs on the test back end and reading back their rectangles, icons, menus, paints and
 * colours. The geometry tests do their work in a callback that DoModal reaches once the dialog is
 * open. That callback copies what it sees into locals of the test and calls EndDialog, which lets
 * DoModal return, and most expectations are checked afterwards. Expected pixels follow from the
 * base units, 8 x 16 unless a test sets others, with 4 horizontal or 8 vertical dialog units to
 * one base unit.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/DialogUnits.h"

namespace uitest {
namespace {

// One base serves both axes, so a single row checks both divisors: 312 units at base 8 give 312 *
// 8 / 4 = 624 across and 312 * 8 / 8 = 312 down.
struct DluCase {
    int dlu;
    int base;
    int pixelsX; // dlu * base / 4, rounded
    int pixelsY; // dlu * base / 8, rounded
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DluCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const DluCase& c, std::ostream* os) {
    *os << c.dlu << " dlu at base " << c.base;
}

class UiDialogUnitsTest : public ::testing::TestWithParam<DluCase> {};

TEST_P(UiDialogUnitsTest, ConvertAsTheDialogFontDefinesThem) {
    const DluCase c = GetParam();
    EXPECT_EQ(ui::DluToPixelsX(c.dlu, ui::BaseUnits{c.base, c.base}), c.pixelsX);
    EXPECT_EQ(ui::DluToPixelsY(c.dlu, ui::BaseUnits{c.base, c.base}), c.pixelsY);
}

// The row with 2 units at base 6 holds the only tie: 12 / 8 = 1.5 goes up to 2. The negative row
// tells rounding from truncation: -21 / 8 = -2.625 must become -3, where integer division would
// give -2.
INSTANTIATE_TEST_SUITE_P(Rounding, UiDialogUnitsTest,
                         ::testing::Values(DluCase{312, 8, 624, 312}, DluCase{0, 7, 0, 0},
                                           DluCase{1, 7, 2, 1},        // 1.75 -> 2, 0.875 -> 1
                                           DluCase{2, 6, 3, 2},        // 3.0, 1.5 -> 2
                                           DluCase{153, 15, 574, 287}, // 573.75, 286.875
                                           DluCase{-3, 7, -5, -3}));   // symmetric for negatives

class UiDialogGeometryTest : public UiTest {
protected:
    // Plain copies of the measurements, since the dialog is a local of open() and is gone when the
    // test compares them. The children stand in the order of the ids passed in.
    struct Seen {
        ui::Rect window;
        ui::Rect client;
        std::vector<ui::Rect> children;
        ui::Rect moved;
        ui::Rect movedClient;
    };

    // Measures the dialog as the template made it, then resizes it and measures again. The order
    // matters: window, client and children describe the template size, moved and movedClient the
    // size set by hand.
    Seen open(const std::vector<int>& ids) {
        Seen seen;
        TestDialog dlg;
        dlg.whenOpen = [&](TestDialog& d) {
            d.GetWindowRect(seen.window);
            d.GetClientRect(seen.client);
            for (const int id : ids) {
                ui::Rect r;
                d.GetDlgItem(id).GetWindowRect(r);
                // Window rectangles are in screen coordinates; converting them makes the expected
                // values independent of where the dialog stands.
                d.ScreenToClient(r);
                seen.children.push_back(r);
            }
            // SWP_NOZORDER makes the empty insert-after handle irrelevant; only position and size
            // change.
            d.SetWindowPos(ui::WindowHandle(), 0, 0, 524, 187, ui::SWP_NOZORDER);
            d.GetWindowRect(seen.moved);
            d.GetClientRect(seen.movedClient);
            d.EndDialog(ui::IDOK);
        };
        dlg.DoModal();
        return seen;
    }
};

TEST_F(UiDialogGeometryTest, TemplateUnitsBecomePixelsOfTheBackEndsFontMetrics) {
    const Seen seen = open({kCombo, kProgress, kRadioC});
    // Base units 8 x 16: two pixels per dialog unit each way; frame 3 px, caption 23 px.
    EXPECT_EQ(seen.client, (ui::Rect{0, 0, 360, 160}));
    EXPECT_EQ(seen.window.Width(), 360 + 6);
    // The 29 px are the 23 px caption and a 3 px frame at top and bottom; the width has the two
    // side frames only.
    EXPECT_EQ(seen.window.Height(), 160 + 29);
    ASSERT_EQ(seen.children.size(), 3u);
    // The combo box lies at (44, 8) with size 41 x 38 units, so at two pixels a unit its edges are
    // 88, 16, (44 + 41) * 2 = 170 and (8 + 38) * 2 = 92.
    EXPECT_EQ(seen.children[0], (ui::Rect{88, 16, 170, 92}));
    EXPECT_EQ(seen.children[1], (ui::Rect{14, 136, 336, 150}));
    EXPECT_EQ(seen.children[2], (ui::Rect{260, 48, 312, 68}));
    // Moved to the corner with an outer size of its own, as the main window does.
    EXPECT_EQ(seen.moved, (ui::Rect{0, 0, 524, 187}));
    // The outer size less the frame and caption: 524 - 6 = 518 and 187 - 29 = 158.
    EXPECT_EQ(seen.movedClient, (ui::Rect{0, 0, 518, 158}));
}

TEST_F(UiDialogGeometryTest, OddBaseUnitsRoundEachEdge) {
    // Has to come before open(), so that the template is laid out with these units.
    backend.setBaseUnits(ui::BaseUnits{7, 15});
    const Seen seen = open({kCombo});
    // 180 x 80 units: 315 x 150 px. Combo at (44, 8) size 41 x 38: edges 44..85, 8..46.
    EXPECT_EQ(seen.client, (ui::Rect{0, 0, 315, 150}));
    // Right edge 85 * 7 / 4 = 148.75 becomes 149, bottom edge 46 * 15 / 8 = 86.25 becomes 86; left
    // and top come out whole at 77 and 15.
    EXPECT_EQ(seen.children[0], (ui::Rect{77, 15, 149, 86}));
}

TEST_F(UiDialogGeometryTest, AnOwnedDialogSitsAtItsTemplatePositionAndDisablesItsOwner) {
    TestDialog main;
    ui::Rect mainRect;
    ui::Rect aboutRect;
    // Starts as the opposite of the expected value, so the test also fails if the inner callback
    // does not run.
    bool ownerEnabledWhileOpen = true;
    main.whenOpen = [&](TestDialog& d) {
        d.GetWindowRect(mainRect);
        TestDialog about(kAboutTemplate, &d);
        about.whenOpen = [&](TestDialog& a) {
            a.GetWindowRect(aboutRect);
            ownerEnabledWhileOpen = d.IsWindowEnabled();
            a.EndDialog(ui::IDOK);
        };
        // The inner DoModal runs inside the outer dialog's callback and returns only after the
        // about box has ended, so the next line sees the owner enabled again.
        EXPECT_EQ(about.DoModal(), ui::IDOK);
        EXPECT_TRUE(d.IsWindowEnabled());
        d.EndDialog(ui::IDOK);
    };
    main.DoModal();
    EXPECT_FALSE(ownerEnabledWhileOpen);
    // Not DS_CENTER: at its template position (0, 0) in the owner's client area.
    EXPECT_EQ(aboutRect.left, mainRect.left + 3);
    // 26 is the 3 px frame plus the 23 px caption above the owner's client area.
    EXPECT_EQ(aboutRect.top, mainRect.top + 26);
}

TEST_F(UiDialogGeometryTest, InvalidatingAControlsAreaMarksThatPartOfTheClientArea) {
    TestDialog dlg;
    ui::Rect update;
    bool pending = false;
    bool pendingAfterPaint = true;
    dlg.whenOpen = [&](TestDialog& d) {
        // Uses up the update area a new window starts with. Otherwise GetUpdateRect below could
        // report that area instead of the button's.
        backend.serveFor(std::chrono::milliseconds(0)); // first paint
        ui::Rect r;
        d.GetDlgItem(kGo).GetWindowRect(r);
        d.ScreenToClient(r);
        d.InvalidateRect(&r, true);
        pending = d.GetUpdateRect(update);
        // The second paint has to clear the pending area, which the next query confirms.
        backend.serveFor(std::chrono::milliseconds(0));
        ui::Rect after;
        pendingAfterPaint = d.GetUpdateRect(after);
        d.EndDialog(ui::IDOK);
    };
    backend.clearPaints();
    dlg.DoModal();
    EXPECT_TRUE(pending);
    // The button's own rectangle and no more: 120, 7, 168 and 21 units, doubled.
    EXPECT_EQ(update, (ui::Rect{240, 14, 336, 42}));
    EXPECT_FALSE(pendingAfterPaint);
    // Each paint erased the dirty area with the dialog's own background brush.
    const auto paints = backend.paints();
    ASSERT_EQ(paints.size(), 2u);
    // Index 1 is the repaint after InvalidateRect; index 0 is the first paint.
    EXPECT_EQ(paints[1].ops.front().color, ui::RGB(255, 255, 255));
}

TEST_F(UiDialogGeometryTest, CaptionIconsAndDragIcon) {
    TestDialog dlg;
    // A value no test icon uses here, so that an empty icon afterwards must have come from
    // SetIcon, which returns the icon it replaces.
    ui::Icon previous{-1};
    ui::Icon big;
    ui::Icon small;
    ui::LRESULT drag = 0;
    std::string caption;
    dlg.whenOpen = [&](TestDialog& d) {
        previous = d.SetIcon(ui::Icon{kIcon}, true);
        d.SetIcon(ui::Icon{kIcon}, false);
        big = d.GetIcon(true);
        small = d.GetIcon(false);
        drag = d.SendMessage(ui::WM_QUERYDRAGICON);
        caption = d.GetWindowText();
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(previous, ui::Icon{});
    EXPECT_EQ(big, ui::Icon{kIcon});
    EXPECT_EQ(small, ui::Icon{kIcon});
    EXPECT_EQ(drag, kIcon);
    EXPECT_EQ(caption, " Test Dialog");
}

TEST_F(UiDialogGeometryTest, SystemMenuStartsWithTheDefaultItemsAndTakesNewOnes) {
    TestDialog dlg;
    std::vector<ui::MenuItem> items;
    bool emptyRefused = false;
    // A non-null marker that is not dereferenced: the final null check then proves that
    // GetSystemMenu returned null for a child control.
    ui::Menu* child = reinterpret_cast<ui::Menu*>(1);
    dlg.whenOpen = [&](TestDialog& d) {
        ui::Menu* menu = d.GetSystemMenu(false);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(d.GetSystemMenu(false), menu) << "the same menu, not reset";
        menu->AppendMenu(ui::MF_SEPARATOR);
        menu->AppendMenu(ui::MF_STRING, kAboutCommand, "Tolvane Info(&A)...");
        emptyRefused = !menu->AppendMenu(ui::MF_STRING, 0x20, "");
        // Copied while the dialog is open, so the list can be examined after the menu's owner has
        // ended.
        items = d.GetSystemMenu(false)->items();
        child = d.GetDlgItem(kGo).GetSystemMenu(false);
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    ASSERT_GE(items.size(), 4u);
    // Counted from the end, so the number of default items may vary as long as Close is the last
    // of them, followed by the separator and the new item.
    EXPECT_EQ(items[items.size() - 3].id, ui::SC_CLOSE);
    EXPECT_EQ(items[items.size() - 2].flags, ui::MF_SEPARATOR);
    EXPECT_EQ(items.back(), (ui::MenuItem{ui::MF_STRING, kAboutCommand, "Tolvane Info(&A)..."}));
    EXPECT_TRUE(emptyRefused);
    EXPECT_EQ(child, nullptr);
}

TEST_F(UiDialogGeometryTest, AMinimisedDialogPaintsItsIconCentred) {
    TestDialog dlg;
    dlg.whenOpen = [&](TestDialog& d) {
        backend.serveFor(std::chrono::milliseconds(0));
        // Drops the full-size paint, leaving only the one made in the minimised state.
        backend.clearPaints();
        input::Minimise(d.GetSafeHwnd());
        backend.serveFor(std::chrono::milliseconds(0));
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    const auto paints = backend.paints();
    ASSERT_EQ(paints.size(), 1u);
    const ui::Rect client{0, 0, 360, 160};
    // The icon's rectangle is only a point, its top left corner: 360 / 2 - 16 = 164 and 160 / 2 -
    // 16 = 64, which centres an icon of 32 x 32. The order of the operations is compared too, so
    // both erases must precede the icon.
    const std::vector<ui::DrawOp> expected{
        {ui::DrawOp::Kind::FillRect, client, ui::RGB(255, 255, 255), {}}, // paint's own erase
        {ui::DrawOp::Kind::FillRect, client, ui::RGB(255, 255, 255), {}}, // WM_ICONERASEBKGND
        {ui::DrawOp::Kind::DrawIcon, ui::Rect{164, 64, 164, 64}, 0, ui::Icon{kIcon}},
    };
    EXPECT_EQ(paints[0].ops, expected);
}

TEST_F(UiDialogGeometryTest, ColourRequestsGoToTheDialogsHandlerForEveryControl) {
    TestDialog dlg;
    std::vector<headless::ColorRecord> colors;
    dlg.whenOpen = [&](TestDialog& d) {
        colors = backend.renderColors(d.GetSafeHwnd());
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    // The dialog and its ten controls other than the progress bar.
    ASSERT_EQ(colors.size(), 11u);
    // The dialog's own record comes first, ahead of those of its controls.
    EXPECT_EQ(colors[0].ctlColorType, ui::CTLCOLOR_DLG);
    for (const auto& record : colors) {
        EXPECT_EQ(record.colors.brush, ui::Brush::Solid(ui::RGB(255, 255, 255)));
        EXPECT_EQ(record.colors.textColor, ui::RGB(0, 0, 0));
        EXPECT_EQ(record.colors.bkMode, ui::OPAQUE);
    }
}

TEST_F(UiDialogGeometryTest, WithoutAColourHandlerControlsGetTheSystemColours) {
    std::vector<headless::ColorRecord> colors;
    class Plain : public ui::Dialog {
    public:
        Plain() : Dialog(kAboutTemplate) {}
    } plain;
    // This class has no whenOpen, so the work is queued before DoModal and runs when the modal
    // loop serves the queue, by which time the window handle exists.
    ui::MessageQueue::current()->postCall([&] {
        colors = backend.renderColors(plain.GetSafeHwnd());
        plain.EndDialog(ui::IDOK);
    });
    plain.DoModal();
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[0].colors.brush, ui::Brush::Solid(ui::RGB(240, 240, 240)));
    // The text stands on the brush's colour, as the system's default processing sets it: a
    // static drawn opaquely shows no white cells on the grey.
    for (const auto& record : colors) {
        EXPECT_EQ(record.colors.bkColor, record.colors.brush.color());
        EXPECT_EQ(record.colors.textColor, ui::RGB(0, 0, 0));
    }
}

} // namespace
} // namespace uitest
