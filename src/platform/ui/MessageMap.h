#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

// Message maps: one table per dialog class saying which message goes to which member, tried in
// table order. A message no entry takes goes to the dialog's default processing.
//
//   const ui::MessageMapBase* MyDlg::GetMessageMap() const {
//       static const ui::MessageMap<MyDlg> map{
//           ui::OnSysCommand(&MyDlg::OnSysCommand),
//           ui::OnTimer(&MyDlg::OnTimer),
//           ui::OnBnClicked(1001, &MyDlg::OnBnClickedScan),
//       };
//       return &map;
//   }
namespace platform::ui {

// Which messages an entry takes.
struct MessageMatch {
    UINT first = 0;       // message, or first of a range
    UINT last = 0;        // last of the range (== first for one message)
    bool command = false; // WM_COMMAND of control `id` with notification `code`
    int id = 0;
    UINT code = 0;

    constexpr bool matches(UINT message, WPARAM wParam) const {
        if (command) {
            return message == WM_COMMAND && LOWORD(wParam) == static_cast<std::uint16_t>(id) &&
                   HIWORD(wParam) == code;
        }
        return message >= first && message <= last;
    }
};

template <class T> struct MessageMapEntry {
    using Handler = std::function<LRESULT(T&, UINT, WPARAM, LPARAM)>;

    MessageMatch match;
    Handler handler;

    MessageMapEntry(MessageMatch m, Handler h) : match(m), handler(std::move(h)) {}
    // An entry naming a base class's member serves the derived class too.
    template <class Base>
    requires(std::derived_from<T, Base> && !std::same_as<T, Base>)
        MessageMapEntry(const MessageMapEntry<Base>& other)
        : match(other.match), handler([h = other.handler](T& self, UINT m, WPARAM w, LPARAM l) {
              return h(static_cast<Base&>(self), m, w, l);
          }) {}
};

class MessageMapBase {
public:
    // Runs the first entry that takes the message; false when none does.
    virtual bool Dispatch(Dialog& self, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result) const = 0;

protected:
    ~MessageMapBase() = default;
};

template <class T> class MessageMap final : public MessageMapBase {
public:
    // base: the map of the class T derives from, tried when no entry of this one matches.
    MessageMap(std::initializer_list<MessageMapEntry<T>> entries,
               const MessageMapBase* base = nullptr)
        : entries_(entries), base_(base) {}

    bool Dispatch(Dialog& self, UINT message, WPARAM wParam, LPARAM lParam,
                  LRESULT& result) const override {
        for (const auto& entry : entries_) {
            if (entry.match.matches(message, wParam)) {
                result = entry.handler(static_cast<T&>(self), message, wParam, lParam);
                return true;
            }
        }
        return base_ != nullptr && base_->Dispatch(self, message, wParam, lParam, result);
    }

private:
    std::vector<MessageMapEntry<T>> entries_;
    const MessageMapBase* base_;
};

constexpr MessageMatch MatchMessage(UINT message) {
    return MessageMatch{message, message};
}

// void OnSysCommand(UINT id, LPARAM lParam)
template <class T> MessageMapEntry<T> OnSysCommand(void (T::*f)(UINT, LPARAM)) {
    return {MatchMessage(WM_SYSCOMMAND), [f](T& self, UINT, WPARAM w, LPARAM l) -> LRESULT {
                (self.*f)(static_cast<UINT>(w), l);
                return 0;
            }};
}

// void OnPaint()
template <class T> MessageMapEntry<T> OnPaint(void (T::*f)()) {
    return {MatchMessage(WM_PAINT), [f](T& self, UINT, WPARAM, LPARAM) -> LRESULT {
                (self.*f)();
                return 0;
            }};
}

// void OnDestroy()
template <class T> MessageMapEntry<T> OnDestroy(void (T::*f)()) {
    return {MatchMessage(WM_DESTROY), [f](T& self, UINT, WPARAM, LPARAM) -> LRESULT {
                (self.*f)();
                return 0;
            }};
}

// HCURSOR OnQueryDragIcon()
template <class T> MessageMapEntry<T> OnQueryDragIcon(HCURSOR (T::*f)()) {
    return {MatchMessage(WM_QUERYDRAGICON),
            [f](T& self, UINT, WPARAM, LPARAM) -> LRESULT { return (self.*f)().toLResult(); }};
}

// HBRUSH OnCtlColor(DeviceContext* dc, Window* control, UINT ctlColorType): every
// WM_CTLCOLOR* message; control is the dialog itself for CTLCOLOR_DLG.
template <class T> MessageMapEntry<T> OnCtlColor(HBRUSH (T::*f)(DeviceContext*, Window*, UINT)) {
    return {MessageMatch{WM_CTLCOLORMSGBOX, WM_CTLCOLORSTATIC},
            [f](T& self, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                Window control(WindowHandle::fromLParam(l));
                const UINT type = m - WM_CTLCOLORMSGBOX;
                return (self.*f)(DeviceContext::FromHandle(w), &control, type).toLResult();
            }};
}

// void OnTimer(UINT_PTR id)
template <class T> MessageMapEntry<T> OnTimer(void (T::*f)(UINT_PTR)) {
    return {MatchMessage(WM_TIMER), [f](T& self, UINT, WPARAM w, LPARAM) -> LRESULT {
                (self.*f)(static_cast<UINT_PTR>(w));
                return 0;
            }};
}

// void OnXxx(): notification `code` of control `id` (WM_COMMAND).
template <class T> MessageMapEntry<T> OnControl(UINT code, int id, void (T::*f)()) {
    return {MessageMatch{WM_COMMAND, WM_COMMAND, true, id, code},
            [f](T& self, UINT, WPARAM, LPARAM) -> LRESULT {
                (self.*f)();
                return 0;
            }};
}

// void OnBnClickedXxx(): button `id` clicked.
template <class T> MessageMapEntry<T> OnBnClicked(int id, void (T::*f)()) {
    return OnControl(BN_CLICKED, id, f);
}

// LRESULT OnXxx(WPARAM, LPARAM): any one message.
template <class T> MessageMapEntry<T> OnMessage(UINT message, LRESULT (T::*f)(WPARAM, LPARAM)) {
    return {MatchMessage(message),
            [f](T& self, UINT, WPARAM w, LPARAM l) -> LRESULT { return (self.*f)(w, l); }};
}

} // namespace platform::ui
