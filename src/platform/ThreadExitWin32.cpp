#include "platform/ThreadExit.h"

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace {

using ExitCalls = std::vector<std::function<void()>>;

// Fiber-local storage: Windows calls this with the thread's list when the thread ends, and the
// list lives on the heap, apart from the C runtime's thread_local storage.
void WINAPI RunExitCalls(void* data) {
    const std::unique_ptr<ExitCalls> calls(static_cast<ExitCalls*>(data));
    if (calls) {
        for (const std::function<void()>& call : *calls) {
            call();
        }
    }
}

DWORD ExitCallsIndex() {
    static const DWORD index = ::FlsAlloc(RunExitCalls);
    return index;
}

} // namespace

void CallAtThreadExit(std::function<void()> atExit) {
    const DWORD index = ExitCallsIndex();
    auto* calls = static_cast<ExitCalls*>(::FlsGetValue(index));
    if (calls == nullptr) {
        calls = new ExitCalls;
        ::FlsSetValue(index, calls);
    }
    calls->push_back(std::move(atExit));
}

} // namespace platform
