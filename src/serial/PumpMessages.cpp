/*
 * Empties the calling thread's queue, removing each message before its send so that nested pumping
 * cannot deliver it twice.
 */
#include "serial/PumpMessages.h"

#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"

void PumpMessages() {
    namespace ui = platform::ui;
    ui::Msg msg;
    while (ui::PeekMessage(msg, ui::PM_REMOVE)) {
        ui::SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}
