// The system's message box and file dialogs as the Win32 back end shows them: answered from a
// CBT hook on the test's thread when they activate, as a user would (a click on a button).
#include "platform/ui/win32/NativeBoxes.h"

#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::NarrowToUtf8;
using platform::WidenUtf8;
using platform::ui::win32::NativeFileRequest;
using platform::ui::win32::ShowNativeMessageBox;
using platform::ui::win32::ShowNativeOpenFileDialog;

// Answers the first dialog box (#32770) that activates on this thread while it lives: a CBT
// hook names the box, and `answer` runs on a thread of its own, as a user's clicks come from
// outside. What it sends the box waits until the box's modal loop serves it, so the box has
// finished setting up by then.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(HWND)> answer) : answer_(std::move(answer)) {
        current_ = this;
        hook_ = ::SetWindowsHookExW(WH_CBT, &DialogAnswerer::Hook, nullptr, ::GetCurrentThreadId());
        EXPECT_NE(hook_, nullptr);
    }
    ~DialogAnswerer() {
        ::UnhookWindowsHookEx(hook_);
        current_ = nullptr;
        if (answering_.joinable()) {
            answering_.join();
        }
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // Once the box has returned: whether a box showed and its answer is done.
    bool answered() {
        if (answering_.joinable()) {
            answering_.join();
        }
        return started_;
    }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        DialogAnswerer* self = current_;
        if (code == HCBT_ACTIVATE && self != nullptr && !self->started_) {
            HWND window = reinterpret_cast<HWND>(wParam);
            wchar_t className[16] = {};
            ::GetClassNameW(window, className, 16);
            if (std::wstring(className) == L"#32770") {
                self->started_ = true;
                self->answering_ = std::thread(self->answer_, window);
            }
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline thread_local DialogAnswerer* current_ = nullptr;
    std::function<void(HWND)> answer_;
    HHOOK hook_ = nullptr;
    bool started_ = false;
    std::thread answering_;
};

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

bool IsStatic(HWND window) {
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    return _wcsicmp(className, L"Static") == 0;
}

bool ShowsIcon(HWND window) {
    return (::GetWindowLongW(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// A click on a dialog's button, as the mouse would give it.
void Click(HWND dialog, int button) {
    HWND control = ::GetDlgItem(dialog, button);
    ASSERT_NE(control, nullptr) << "button " << button;
    ::PostMessageW(control, BM_CLICK, 0, 0);
}

// A top-level window to own the boxes.
class OwnerWindow {
public:
    OwnerWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TolvaneBoxOwner";
        ::RegisterClassW(&windowClass); // a second registration fails harmlessly
        window_ = ::CreateWindowExW(0, L"TolvaneBoxOwner", L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                    200, nullptr, nullptr, windowClass.hInstance, nullptr);
        EXPECT_NE(window_, nullptr);
        ::ShowWindow(window_, SW_SHOW);
    }
    ~OwnerWindow() { ::DestroyWindow(window_); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    HWND get() const { return window_; }

private:
    HWND window_ = nullptr;
};

struct BoxCase {
    const char* name;
    unsigned type;
    LPCSTR icon; // the system icon shown (IDI_*), or nullptr for none
    int button;  // the one clicked, and what the box must return
};
void PrintTo(const BoxCase& box, std::ostream* out) {
    *out << box.name;
}

class NativeMessageBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(NativeMessageBoxTest, ShowsOwnerCaptionTextAndIconAndReturnsTheButton) {
    const BoxCase& box = GetParam();
    OwnerWindow owner;
    // Lines as the layer gives them, and characters outside every single-byte code page.
    const std::string text = "Upload fäiled ✓\r\nSecond line";
    const std::string caption = "Tolvane ✓";

    HWND shownOwner = nullptr;
    std::wstring shownCaption;
    std::vector<std::wstring> texts;
    std::vector<HICON> icons;
    DialogAnswerer answerer([&](HWND dialog) {
        shownOwner = ::GetWindow(dialog, GW_OWNER);
        shownCaption = TextOf(dialog);
        for (HWND child : Children(dialog)) {
            if (!IsStatic(child) || (::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) {
                continue;
            }
            if (ShowsIcon(child)) {
                icons.push_back(reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0)));
            } else if (::GetWindowTextLengthW(child) > 0) {
                texts.push_back(TextOf(child));
            }
        }
        Click(dialog, box.button);
    });

    EXPECT_EQ(ShowNativeMessageBox(owner.get(), text, caption, box.type), box.button);
    ASSERT_TRUE(answerer.answered());
    EXPECT_EQ(shownOwner, owner.get());
    EXPECT_EQ(shownCaption, WidenUtf8(caption));
    EXPECT_EQ(texts, std::vector<std::wstring>{WidenUtf8(text)});
    if (box.icon != nullptr) {
        ASSERT_EQ(icons.size(), 1U);
        EXPECT_EQ(icons.front(), ::LoadIconA(nullptr, box.icon)); // shared: the same handle
    } else {
        EXPECT_TRUE(icons.empty() || icons.front() == nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, NativeMessageBoxTest,
    testing::Values(BoxCase{"OkError", MB_OK | MB_ICONERROR, IDI_ERROR, IDOK},
                    BoxCase{"OkInformation", MB_OK | MB_ICONINFORMATION, IDI_INFORMATION, IDOK},
                    BoxCase{"OkCancelWarningCancelled", MB_OKCANCEL | MB_ICONWARNING, IDI_WARNING,
                            IDCANCEL},
                    BoxCase{"YesNoQuestionNo", MB_YESNO | MB_ICONQUESTION, IDI_QUESTION, IDNO},
                    BoxCase{"PlainOk", MB_OK, nullptr, IDOK}),
    [](const testing::TestParamInfo<BoxCase>& row) { return std::string(row.param.name); });

// A folder and a file whose names no single-byte code page holds.
class NativeFileDialogTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0U);
        wchar_t longTemp[MAX_PATH + 1] = {};
        ASSERT_GT(::GetLongPathNameW(temp, longTemp, MAX_PATH + 1), 0U);
        folder_ = std::filesystem::path(longTemp) /
                  (L"tolvane dïalog ✓ " + std::to_wstring(::GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
        image_ = folder_ / L"bïld ✓.img";
        std::ofstream(image_) << "image";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static NativeFileRequest ImageRequest() {
        NativeFileRequest request;
        request.defaultExtension = "img";
        request.filters = {{"Image Files (*.img)", "*.img"}, {"Alle Dateien ✓ (*.*)", "*.*"}};
        request.filterIndex = 2;
        request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
        return request;
    }

    std::filesystem::path folder_;
    std::filesystem::path image_;
};

// Types `name` into the dialog's file name field and presses `button`.
void TypeNameAndPress(HWND dialog, const std::wstring& name, int button) {
    // The explorer-style dialog's field is the combo box cmb13; older templates have edt1.
    HWND field = ::GetDlgItem(dialog, cmb13);
    if (field == nullptr) {
        field = ::GetDlgItem(dialog, edt1);
    }
    ASSERT_NE(field, nullptr);
    ::SetWindowTextW(field, name.c_str());
    Click(dialog, button);
}

std::vector<std::wstring> ComboItems(HWND combo) {
    std::vector<std::wstring> items;
    const auto count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring item(
            static_cast<std::size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        item.resize(static_cast<std::size_t>(
            ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        items.push_back(item);
    }
    return items;
}

TEST_F(NativeFileDialogTest, OpenReturnsTheChosenPathInUtf8) {
    OwnerWindow owner;
    HWND shownOwner = nullptr;
    std::vector<std::wstring> filterNames;
    LRESULT filterShown = -1;
    DialogAnswerer answerer([&](HWND dialog) {
        shownOwner = ::GetWindow(dialog, GW_OWNER);
        HWND types = ::GetDlgItem(dialog, cmb1);
        filterNames = ComboItems(types);
        filterShown = ::SendMessageW(types, CB_GETCURSEL, 0, 0);
        TypeNameAndPress(dialog, image_.wstring(), IDOK);
    });

    const std::optional<std::string> chosen = ShowNativeOpenFileDialog(owner.get(), ImageRequest());
    ASSERT_TRUE(answerer.answered());
    EXPECT_EQ(shownOwner, owner.get());
    // Every filter, by its description, the second shown first (the index is 1-based).
    EXPECT_EQ(filterNames,
              (std::vector<std::wstring>{L"Image Files (*.img)", L"Alle Dateien ✓ (*.*)"}));
    EXPECT_EQ(filterShown, 1);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, NarrowToUtf8(image_.wstring()));
    EXPECT_NE(chosen->find("b\xC3\xAFld \xE2\x9C\x93.img"), std::string::npos) << *chosen;
}

TEST_F(NativeFileDialogTest, SaveAppendsTheDefaultExtension) {
    NativeFileRequest request = ImageRequest();
    request.open = false;
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    DialogAnswerer answerer(
        [&](HWND dialog) { TypeNameAndPress(dialog, (folder_ / L"nëu ✓").wstring(), IDOK); });

    const std::optional<std::string> chosen = ShowNativeOpenFileDialog(nullptr, request);
    ASSERT_TRUE(answerer.answered());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, NarrowToUtf8((folder_ / L"nëu ✓.img").wstring()));
}

TEST_F(NativeFileDialogTest, CancelGivesNothing) {
    OwnerWindow owner;
    DialogAnswerer answerer(
        [&](HWND dialog) { TypeNameAndPress(dialog, image_.wstring(), IDCANCEL); });

    EXPECT_EQ(ShowNativeOpenFileDialog(owner.get(), ImageRequest()), std::nullopt);
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(::CommDlgExtendedError(), 0U); // cancelled, not failed
}

} // namespace
