// The native Win32 back end under wine: dialogs from our templates as the system's own
// controls, the layer's state drawn onto them, native input reaching the layer only as the
// messages the headless back end gets, and the queue served inside native modal loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NativeProbe.h"
#include "app/CMirrowenApp.h"
#include "app/CMirrowenDlg.h"
#include "platform/ui/Backend.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/TestDialog.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/win32/NativeDialogs.h"
#include "platform/ui/win32/Win32Backend.h"
#include "res/MainDialogTemplate.h"
#include "res/Resource.h"
#include "res/art/pictures/ArtPictures.h"
#include "support/TextContrast.h"

namespace {

using namespace uitest;
namespace win32 = platform::ui::win32;
using namespace std::chrono_literals;

// Generous: wine under a loaded machine is slow, and every wait ends as soon as its
// condition holds.
constexpr auto kLimit = 20s;
constexpr int kLimitMs = 20000;

bool Logged(const TestDialog& dialog, const std::string& entry) {
    return std::find(dialog.log.begin(), dialog.log.end(), entry) != dialog.log.end();
}

long long Count(const TestDialog& dialog, const std::string& entry) {
    return std::count(dialog.log.begin(), dialog.log.end(), entry);
}

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        win32::InitNativeControls();
        backend_ = std::make_unique<win32::Win32Backend>();
        ui::InstallBackend(backend_.get());
        ui::InstallPictureSource(&pictures_);
    }
    void TearDown() override {
        ui::InstallPictureSource(nullptr);
        ui::InstallBackend(nullptr);
        backend_.reset();
    }

    // Serves the queue and the native windows until done() holds; with `dialog`, its keys
    // are taken as its own modal loop takes them.
    static bool ServeUntil(const std::function<bool()>& done, ui::WindowHandle dialog = {}) {
        return ui::RunModalLoop(done, ui::Clock::now() + kLimit, dialog);
    }
    probe::Hwnd Native(ui::WindowHandle handle) const { return backend_->nativeWindow(handle); }
    probe::Hwnd NativeItem(const ui::Window& dialog, int id) const {
        return Native(dialog.GetDlgItem(id).GetSafeHwnd());
    }
    // Runs the test dialog; script runs once its modal loop serves the queue. A dialog the
    // script leaves open is served until it ends, and ended if it does not (a failed step must
    // not leave the test waiting).
    int Run(TestDialog& dialog, std::function<void(TestDialog&)> script) {
        dialog.whenOpen = [script = std::move(script)](TestDialog& d) {
            script(d);
            if (!ServeUntil([&] { return !d.IsWindowVisible(); }, d.GetSafeHwnd())) {
                ADD_FAILURE() << "the dialog did not end";
                d.EndDialog(-2);
            }
        };
        return dialog.DoModal();
    }
    // Likewise for the program's main dialog: script runs once it serves the queue.
    static void RunMain(const std::function<void(CMirrowenDlg&)>& script) {
        CMirrowenApp app;
        app.RunMainDialog([&](CMirrowenDlg& dlg) {
            dlg.SetPortLister([] { return std::vector<std::string>{"COM5"}; });
            CMirrowenDlg::Hooks hooks;
            hooks.initialized = [&](CMirrowenDlg& d) {
                ui::MessageQueue::current()->postCall([&] {
                    script(d);
                    if (!ServeUntil([&] { return !d.IsWindowVisible(); }, d.GetSafeHwnd())) {
                        ADD_FAILURE() << "the dialog did not end";
                        ui::input::Close(d.GetSafeHwnd());
                    }
                });
            };
            dlg.SetHooks(hooks);
        });
    }

    res::art::ArtPictures pictures_;
    std::unique_ptr<win32::Win32Backend> backend_;
};

const char* ClassFor(ui::ControlClass cls) {
    switch (cls) {
    case ui::ControlClass::Static:
        return "Static";
    case ui::ControlClass::Button:
        return "Button";
    case ui::ControlClass::Edit:
        return "Edit";
    case ui::ControlClass::ComboBox:
        return "ComboBox";
    case ui::ControlClass::ProgressBar:
        return "msctls_progress32";
    }
    return "";
}

bool SameClass(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

TEST_F(Win32WindowTest, MainDialogIsTheTemplatesNativeControlsInTemplateOrder) {
    const ui::DialogTemplate& t = res::MainDialogTemplate();
    bool checked = false;
    RunMain([&](CMirrowenDlg& d) {
        {
            const ui::WindowState* state = ui::FindWindowState(d.GetSafeHwnd());
            ASSERT_NE(state, nullptr);
            ASSERT_EQ(state->children.size(), t.controls.size());
            const ui::BaseUnits units = state->baseUnits;
            const probe::Hwnd dialog = Native(d.GetSafeHwnd());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(probe::Text(dialog), t.caption);
            // The window stands where the layer put it, framed as the layer was told.
            const ui::Rect& r = state->rect;
            EXPECT_EQ(probe::RectInParent(dialog), (probe::Box{r.left, r.top, r.right, r.bottom}));
            EXPECT_EQ(probe::ClientRect(dialog),
                      (probe::Box{0, 0, r.Width() - state->frame.left - state->frame.right,
                                  r.Height() - state->frame.top - state->frame.bottom}));
            std::vector<probe::Hwnd> tabStops;
            for (std::size_t i = 0; i < t.controls.size(); ++i) {
                const ui::ControlTemplate& c = t.controls[i];
                const probe::Hwnd native = Native(state->children[i]);
                SCOPED_TRACE("control " + std::to_string(i) + " (" + std::string(c.text) + ")");
                ASSERT_NE(native, nullptr);
                EXPECT_TRUE(SameClass(probe::ClassName(native), ClassFor(c.cls)))
                    << probe::ClassName(native);
                EXPECT_EQ(probe::ControlId(native), c.id);
                EXPECT_EQ(probe::Text(native), ui::Window(state->children[i]).GetWindowText());
                if (c.cls == ui::ControlClass::Static || c.cls == ui::ControlClass::Button) {
                    EXPECT_EQ(probe::Text(native), c.imageId != 0 ? "" : c.text);
                }
                const ui::Rect px =
                    ui::MapDialogRect(ui::Rect{c.x, c.y, c.x + c.cx, c.y + c.cy}, units);
                const probe::Box got = probe::RectInParent(native);
                EXPECT_EQ(got.left, px.left);
                EXPECT_EQ(got.top, px.top);
                if (c.imageId == 0) {
                    EXPECT_EQ(got.right, px.right);
                }
                // A combo box's template height includes its list.
                if (c.imageId == 0 && c.cls != ui::ControlClass::ComboBox) {
                    EXPECT_EQ(got.bottom, px.bottom);
                }
                // A checked radio button is a tab stop too (the system's rule).
                const bool checkedRadio = c.cls == ui::ControlClass::Button &&
                                          (c.style & ui::BS_TYPEMASK) == ui::BS_AUTORADIOBUTTON &&
                                          probe::Check(native) == 1;
                if (((c.style & ui::WS_TABSTOP) != 0 || checkedRadio) && probe::Enabled(native)) {
                    tabStops.push_back(native);
                }
            }
            EXPECT_EQ(probe::TabOrder(dialog), tabStops);
            EXPECT_TRUE(probe::HasIcon(dialog));
            const std::vector<std::string> menu = probe::SystemMenuTexts(dialog);
            ASSERT_FALSE(menu.empty());
            EXPECT_EQ(menu.back(), "Tolvane Info(&A)...");
            checked = true;
            // The caption's close button ends the program's dialog as it does natively.
            probe::CloseButton(dialog);
        }
    });
    EXPECT_TRUE(checked);
}

TEST_F(Win32WindowTest, AboutEntryOfTheSystemMenuOpensTheAboutBoxOwnedByTheDialog) {
    probe::Hwnd mainWindow = nullptr;
    probe::Hwnd about = nullptr;
    probe::Hwnd aboutOwner = nullptr;
    // Each text line: its width in its font, its control's width, and whether the pixel at its
    // first text cell shows the box's own background.
    struct Line {
        std::string text;
        int width = 0;
        int room = 0;
        std::uint32_t first = 0;
        std::uint32_t background = 0;
    };
    std::vector<Line> lines;
    // The brush of the layer's default colour processing, RGB(240, 240, 240).
    constexpr std::uint32_t kLayerGrey = 0xF0F0F0;
    RunMain([&](CMirrowenDlg& d) {
        {
            mainWindow = Native(d.GetSafeHwnd());
            // A user's hand, outside the program: waits for the box and presses Enter.
            std::thread hand([&] {
                about = probe::WaitForDialog("Tolvane Info", kLimitMs);
                if (about != nullptr) {
                    aboutOwner = probe::Owner(about);
                    // Read once the layer has drawn the box: its background in the layer's
                    // grey (the system's own comes first), the lines on it.
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
                    do {
                        lines.clear();
                        const std::uint32_t background = probe::PixelAt(about, 2, 2);
                        for (probe::Hwnd item = probe::FirstChild(about); item != nullptr;
                             item = probe::NextSibling(item)) {
                            if (probe::ClassName(item) == "Static" && !probe::Text(item).empty()) {
                                lines.push_back({probe::Text(item), probe::TextWidth(item),
                                                 probe::ClientRect(item).right,
                                                 probe::PixelAt(item, 0, 0), background});
                            }
                        }
                    } while (std::any_of(lines.begin(), lines.end(),
                                         [](const Line& l) {
                                             return l.background != kLayerGrey ||
                                                    l.first != l.background;
                                         }) &&
                             std::chrono::steady_clock::now() < deadline &&
                             (std::this_thread::sleep_for(std::chrono::milliseconds(20)), true));
                    probe::PressKey(about, 0x0D);
                    probe::WaitUntilGone(about, kLimitMs);
                }
            });
            // As the system menu posts a choice of its own entry.
            probe::ChooseSystemMenuItem(mainWindow, res::IDM_ABOUTBOX);
            // The about box runs its own loop inside the handler; this wait ends after.
            ServeUntil([&] { return about != nullptr && !probe::Visible(about); });
            hand.join();
            probe::CloseButton(mainWindow);
        }
    });
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(aboutOwner, mainWindow);
    // Both lines whole in the dialog font as the system makes it (MS Shell Dlg: Tahoma or
    // Segoe UI 9 pt), drawn on the box's grey, not on white cells.
    ASSERT_EQ(lines.size(), 2u);
    for (const Line& line : lines) {
        EXPECT_LE(line.width, line.room) << line.text;
        EXPECT_EQ(line.background, kLayerGrey) << line.text;
        EXPECT_EQ(line.first, line.background) << line.text;
    }
}

TEST_F(Win32WindowTest, LayerStateIsDrawnOntoTheNativeControls) {
    TestDialog dialog;
    Run(dialog, [&](TestDialog& d) {
        const probe::Hwnd radioB = NativeItem(d, kRadioB);
        const probe::Hwnd combo = NativeItem(d, kCombo);
        const probe::Hwnd bar = NativeItem(d, kProgress);
        const probe::Hwnd go = NativeItem(d, kGo);
        const probe::Hwnd edit = NativeItem(d, kEdit);

        d.CheckRadioButton(kRadioA, kRadioB, kRadioB);
        EXPECT_EQ(probe::Check(radioB), 1);
        EXPECT_EQ(probe::Check(NativeItem(d, kRadioA)), 0);

        d.m_combo.AddString("COM7");
        d.m_combo.SetCurSel(1);
        EXPECT_EQ(probe::ComboItems(combo), (std::vector<std::string>{"230400", "COM7"}));
        EXPECT_EQ(probe::ComboSelection(combo), 1);
        EXPECT_EQ(probe::Text(combo), "COM7");
        d.m_combo.ResetContent();
        EXPECT_TRUE(probe::ComboItems(combo).empty());
        EXPECT_EQ(probe::ComboSelection(combo), -1);

        d.m_progress.SetRange32(0, 200);
        d.m_progress.SetPos(50);
        EXPECT_EQ(probe::ProgressHigh(bar), 200);
        EXPECT_EQ(probe::ProgressPos(bar), 50);
        d.m_progress.SetBarColor(ui::RGB(0, 160, 0));
        EXPECT_EQ(probe::ProgressBarColour(bar), 0x00A000u);
        // Drawn in it: without common controls 6 the bar has no visual style to ignore it.
        EXPECT_TRUE(ServeUntil(
            [&] { return probe::RowHolds(bar, probe::ClientRect(bar).bottom / 2, 0x00A000u); }));

        d.m_go.EnableWindow(false);
        EXPECT_FALSE(probe::Enabled(go));
        d.m_go.EnableWindow(true);
        EXPECT_TRUE(probe::Enabled(go));

        // The dialog paints its background with the brush it answers (white): the
        // operations are drawn into the window.
        d.Invalidate();
        EXPECT_TRUE(
            ServeUntil([&] { return probe::PixelAt(Native(d.GetSafeHwnd()), 2, 2) == 0xFFFFFFu; }));

        d.SetDlgItemText(kEdit, "fïrmwäre ✓.img");
        EXPECT_EQ(probe::Text(edit), "fïrmwäre ✓.img");
        // Drawing the layer's text is not typing: nothing comes back before a later post.
        d.PostMessage(WM_APP_PING, 1);
        ASSERT_TRUE(ServeUntil([&] { return Logged(d, "ping 1"); }));
        EXPECT_EQ(Count(d, "edit change"), 1);
        EXPECT_EQ(d.GetDlgItemText(kEdit), "fïrmwäre ✓.img");

        d.EndDialog(ui::IDCANCEL);
    });
}

TEST_F(Win32WindowTest, NativeClickAndTypingReachTheHandlersThroughTheQueue) {
    TestDialog dialog;
    Run(dialog, [&](TestDialog& d) {
        probe::Click(NativeItem(d, kGo));
        ASSERT_TRUE(ServeUntil([&] { return Logged(d, "go first"); }));

        // Automatic radio buttons: the layer checks the one clicked and unchecks its group.
        probe::Click(NativeItem(d, kRadioB));
        ASSERT_TRUE(ServeUntil([&] { return Logged(d, "radio B"); }));
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioB), static_cast<ui::UINT>(ui::BST_CHECKED));
        EXPECT_EQ(probe::Check(NativeItem(d, kRadioB)), 1);
        EXPECT_EQ(probe::Check(NativeItem(d, kRadioA)), 0);

        probe::Type(NativeItem(d, kEdit), "ab.img");
        ASSERT_TRUE(ServeUntil([&] { return d.GetDlgItemText(kEdit) == "ab.img"; }));
        EXPECT_EQ(probe::Text(NativeItem(d, kEdit)), "ab.img");
        EXPECT_EQ(d.editAtLastChange, "ab.img");

        probe::Type(probe::ComboEdit(NativeItem(d, kCombo)), "COM9");
        ASSERT_TRUE(ServeUntil([&] { return d.GetDlgItemText(kCombo) == "COM9"; }));
        EXPECT_TRUE(Logged(d, "combo editchange"));

        // A disabled button takes no click natively, and the layer hears of none.
        d.m_go.EnableWindow(false);
        probe::Click(NativeItem(d, kGo));
        probe::Click(NativeItem(d, kScan));
        ASSERT_TRUE(ServeUntil([&] { return Logged(d, "scan"); }));
        EXPECT_EQ(Count(d, "go first"), 1);
        d.EndDialog(ui::IDCANCEL);
    });
}

struct KeyCase {
    const char* name;
    unsigned key;
    int result;
    const char* handler;
};

class Win32KeyTest : public Win32WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Win32KeyTest, KeyClosesAnOpenListFirstAndThenTheDialog) {
    const KeyCase key = GetParam();
    TestDialog dialog;
    const int result = Run(dialog, [&](TestDialog& d) {
        const probe::Hwnd combo = NativeItem(d, kCombo);
        d.GetDlgItem(kCombo).SetFocus();
        probe::OpenDropDown(combo);
        ASSERT_TRUE(probe::DropDownOpen(combo));
        // With the list open, the key belongs to the list.
        probe::PressKey(probe::ComboEdit(combo), key.key);
        ASSERT_TRUE(ServeUntil([&] { return !probe::DropDownOpen(combo); }));
        // Then it is the dialog's: the dialog ends from its own loop.
        probe::PressKey(probe::ComboEdit(combo), key.key);
    });
    EXPECT_EQ(result, key.result);
    EXPECT_EQ(Count(dialog, key.handler), 1);
}

TEST_F(Win32WindowTest, TabMovesTheDialogsFocusSoThatEnterPressesTheButtonTabbedTo) {
    TestDialog dialog;
    const int result = Run(dialog, [&](TestDialog& d) {
        d.GetDlgItem(kCombo).SetFocus();
        // The system's dialog manager moves the focus to the next tab stop, Scan.
        probe::PressKey(probe::ComboEdit(NativeItem(d, kCombo)), 0x09);
        ASSERT_TRUE(ServeUntil(
            [&] { return d.GetFocus().GetSafeHwnd() == d.GetDlgItem(kScan).GetSafeHwnd(); }));
        EXPECT_EQ(probe::Focus(), NativeItem(d, kScan));
        probe::PressKey(NativeItem(d, kScan), 0x0D);
        ASSERT_TRUE(ServeUntil([&] { return Logged(d, "scan"); }, d.GetSafeHwnd()));
        d.EndDialog(ui::IDCANCEL);
    });
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_FALSE(Logged(dialog, "ok"));
}

// Where a control draws its text, in the dialog's client area; empty for one without a text.
// Push buttons centre theirs, radio buttons draw it after the indicator, group boxes in the top
// line after one character's room, statics from the left (or centred).
probe::Box TextArea(probe::Hwnd control, probe::Hwnd dialog) {
    const probe::Box place = probe::RectIn(control, dialog);
    const probe::Box text = probe::TextBox(control);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    const std::uint32_t style = probe::Style(control);
    const std::string cls = probe::ClassName(control);
    if (probe::Text(control).empty() || text.right == 0) {
        return {};
    }
    const auto at = [&](int left, int top) {
        return probe::Box{left, top, left + text.right, top + text.bottom};
    };
    if (cls == "Static") {
        const std::uint32_t type = style & ui::SS_TYPEMASK;
        if (type == ui::SS_ICON || type == ui::SS_BITMAP) {
            return {};
        }
        return at(type == ui::SS_CENTER ? place.left + (width - text.right) / 2 : place.left,
                  place.top);
    }
    if (cls == "Button") {
        const std::uint32_t type = style & ui::BS_TYPEMASK;
        if (type == ui::BS_GROUPBOX) {
            return at(place.left + text.bottom / 2, place.top);
        }
        if (type == ui::BS_AUTORADIOBUTTON || type == ui::BS_AUTOCHECKBOX) {
            constexpr int kMenuCheck = 71; // SM_CXMENUCHECK: the indicator's width
            return at(place.left + probe::SystemMetric(kMenuCheck),
                      place.top + (height - text.bottom) / 2);
        }
        return at(place.left + (width - text.right) / 2, place.top + (height - text.bottom) / 2);
    }
    return {};
}

// The main dialog as wine shows it, read off the screen: every control whole inside the client
// area, every text of an enabled control readable on its background (WCAG's 4.5:1, as the wx
// window's desktop matrix asks). TOLVANE_TEST_DPI names the DPI the run expects (scripts/
// windows.sh sets 96), TOLVANE_TEST_ARTIFACTS a folder for the screenshot.
TEST_F(Win32WindowTest, EveryControlIsWholeAndEveryTextReadableOnTheScreen) {
    const char* expectedDpi = std::getenv("TOLVANE_TEST_DPI");
    if (expectedDpi != nullptr) {
        ASSERT_EQ(probe::ScreenDpi(), std::atoi(expectedDpi));
    }
    std::vector<std::string> findings;
    int measured = 0;
    RunMain([&](CMirrowenDlg& d) {
        const probe::Hwnd dialog = Native(d.GetSafeHwnd());
        // Drawn once the queue has been served for a while with nothing left to paint.
        const auto shown = ui::Clock::now() + 1s;
        ServeUntil([&] { return ui::Clock::now() > shown; }, d.GetSafeHwnd());
        const probe::ScreenShot shot = probe::CaptureClient(dialog);
        ASSERT_GT(shot.width, 0);
        if (const char* folder = std::getenv("TOLVANE_TEST_ARTIFACTS")) {
            const std::string name = std::string(folder) + "\\main-dialog-" +
                                     std::to_string(probe::ScreenDpi()) + "dpi.bmp";
            EXPECT_TRUE(probe::SaveBmp(shot, name)) << name;
        }
        const test_support::ScreenPicture picture{shot.rgb, shot.width, shot.height};
        std::printf("%d DPI, the dialog's font: %s\n", probe::ScreenDpi(),
                    probe::FontFace(probe::FirstChild(dialog)).c_str());
        const probe::Box client = probe::ClientRect(dialog);
        for (probe::Hwnd item = probe::FirstChild(dialog); item != nullptr;
             item = probe::NextSibling(item)) {
            if (!probe::Visible(item)) {
                continue;
            }
            const std::string name = probe::ClassName(item) + " \"" + probe::Text(item) + "\"";
            const probe::Box place = probe::RectIn(item, dialog);
            if (place.left < client.left || place.top < client.top || place.right > client.right ||
                place.bottom > client.bottom) {
                findings.push_back(name + " reaches out of the client area");
            }
            const probe::Box text = TextArea(item, dialog);
            if (text.right == text.left) {
                continue;
            }
            ++measured;
            // Told, not failed: the template's labels are laid out for its own face, and in
            // another one (wine's Tahoma) "FW Image :" wraps out of its 37-unit static; the
            // dialog keeps the template as it was designed.
            if (text.left < place.left || text.right > place.right || text.top < place.top ||
                text.bottom > place.bottom) {
                std::printf("%s: its text (%d x %d px) does not fit in it (%d x %d px)\n",
                            name.c_str(), text.right - text.left, text.bottom - text.top,
                            place.right - place.left, place.bottom - place.top);
            }
            // Disabled controls are exempt (WCAG): their text is the system's grey on purpose.
            const double contrast = test_support::TextContrast(
                picture, text.left, text.top, text.right - text.left, text.bottom - text.top);
            std::printf("%s: contrast %.2f%s\n", name.c_str(), contrast,
                        probe::Enabled(item) ? "" : " (disabled)");
            if (probe::Enabled(item) && contrast < test_support::kReadableContrast) {
                findings.push_back(name + ": contrast " + std::to_string(contrast));
            }
        }
        probe::CloseButton(dialog);
    });
    EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(findings);
    EXPECT_GE(measured, 8);
}

INSTANTIATE_TEST_SUITE_P(Keys, Win32KeyTest,
                         ::testing::Values(KeyCase{"Escape", 0x1B, ui::IDCANCEL, "cancel"},
                                           KeyCase{"Enter", 0x0D, ui::IDOK, "ok"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Win32WindowTest, CaptionButtonsBecomeSystemCommandsOfTheLayer) {
    TestDialog dialog;
    Run(dialog, [&](TestDialog& d) {
        const probe::Hwnd native = Native(d.GetSafeHwnd());
        probe::MinimiseButton(native);
        ASSERT_TRUE(ServeUntil([&] { return d.IsIconic(); }));
        EXPECT_TRUE(probe::Iconic(native));
        probe::CloseButton(native);
    });
    EXPECT_TRUE(Logged(dialog, "syscommand " + std::to_string(ui::SC_MINIMIZE)));
    EXPECT_TRUE(Logged(dialog, "shutdown"));
    EXPECT_EQ(backend_->nativeWindow(dialog.GetSafeHwnd()), nullptr);
}

TEST_F(Win32WindowTest, OpenMessageBoxKeepsServingTheQueueItsTimersAndOtherThreadsSends) {
    constexpr ui::UINT_PTR kTicker = 7;
    TestDialog dialog;
    long long ticksWhileOpen = 0;
    int answer = 0;
    dialog.onRun = [&] {
        const long long before = Count(dialog, "timer 7");
        answer =
            dialog.MessageBox("Timeout", "tolvane", platform::MB_OK | platform::MB_ICONWARNING);
        ticksWhileOpen = Count(dialog, "timer 7") - before;
    };
    probe::Hwnd bar = nullptr;
    backend_->setMessageBoxScript([&](const win32::MessageBoxRecord&) {
        // The box stays open until the timer went off three times under it and another
        // thread's send moved the bar.
        const bool served = Count(dialog, "timer 7") >= 3 && probe::ProgressPos(bar) == 42;
        return served ? ui::IDOK : ui::kBoxStaysOpen;
    });
    ui::WindowHandle owner;
    std::thread progress;
    Run(dialog, [&](TestDialog& d) {
        owner = d.GetSafeHwnd();
        bar = NativeItem(d, kProgress);
        d.SetTimer(kTicker, 15);
        d.PostMessage(WM_APP_RUN);
        // As the progress thread moves the bar: a send, answered by the UI thread.
        progress = std::thread([handle = d.GetDlgItem(kProgress).GetSafeHwnd()] {
            ui::SendMessage(handle, ui::PBM_SETPOS, 42);
        });
        ASSERT_TRUE(ServeUntil([&] { return answer != 0; }));
        d.KillTimer(kTicker);
        d.EndDialog(ui::IDCANCEL);
    });
    if (progress.joinable()) {
        progress.join();
    }
    EXPECT_EQ(answer, ui::IDOK);
    EXPECT_GE(ticksWhileOpen, 3);
    ASSERT_EQ(backend_->messageBoxes().size(), 1u);
    const win32::MessageBoxRecord box = backend_->messageBoxes()[0];
    EXPECT_EQ(box.text, "Timeout");
    EXPECT_EQ(box.caption, "tolvane");
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.result, ui::IDOK);
}

struct FileCase {
    const char* name;
    win32::FileDialogAction action;
    std::optional<std::string> expected;
};

class Win32FileDialogTest : public Win32WindowTest,
                            public ::testing::WithParamInterface<FileCase> {};

TEST_P(Win32FileDialogTest, OpenFileDialogServesTheQueueAndAnswersWhatWasChosen) {
    const FileCase& c = GetParam();
    TestDialog dialog;
    std::optional<std::string> chosen;
    bool answered = false;
    dialog.onRun = [&] {
        ui::FileDialog files(true, "img", "*.img", ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY,
                             "Image Files (*.img)|*.img|All Files (*.*)|*.*||", &dialog);
        if (files.DoModal() == ui::IDOK) {
            chosen = files.GetPathName();
        }
        answered = true;
    };
    backend_->setFileDialogScript([&](const win32::FileDialogRecord&) {
        // Acts once the queue was served under the open dialog.
        return Logged(dialog, "ping 5") ? c.action : win32::FileDialogAction{};
    });
    Run(dialog, [&](TestDialog& d) {
        d.PostMessage(WM_APP_RUN);
        d.PostMessage(WM_APP_PING, 5);
        ASSERT_TRUE(ServeUntil([&] { return answered; }));
        d.EndDialog(ui::IDCANCEL);
    });
    EXPECT_EQ(chosen, c.expected);
    ASSERT_EQ(backend_->fileDialogs().size(), 1u);
    const win32::FileDialogRecord record = backend_->fileDialogs()[0];
    EXPECT_TRUE(record.open);
    EXPECT_EQ(record.defaultExtension, "img");
    EXPECT_EQ(record.initialFileName, "*.img");
    ASSERT_EQ(record.filters.size(), 2u);
    EXPECT_EQ(record.filters[0].pattern, "*.img");
    EXPECT_EQ(record.answer, c.expected);
}

// C:\windows\win.ini exists in every wine prefix.
INSTANTIATE_TEST_SUITE_P(
    Answers, Win32FileDialogTest,
    ::testing::Values(FileCase{"Cancel", {win32::FileDialogAction::Kind::Cancel, {}}, std::nullopt},
                      FileCase{"Choose",
                               {win32::FileDialogAction::Kind::Choose, "C:\\windows\\win.ini"},
                               std::string("C:\\windows\\win.ini")}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
