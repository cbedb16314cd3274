#pragma once

#include <functional>

namespace platform {

// Runs atExit on the calling thread when that thread ends, in the order of registration. Code
// that must clean up per thread registers here instead of giving a thread_local object a
// destructor: MinGW frees a thread's thread_local storage before such destructors run, so they
// would read freed memory. Keep nothing thread_local that atExit reads.
void CallAtThreadExit(std::function<void()> atExit);

} // namespace platform
