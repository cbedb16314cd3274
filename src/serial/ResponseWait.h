#pragma once

// Waits for the response latch (g_bResponseReady) while delivering the calling thread's
// messages, so the window stays alive and the response timer, Disconnect and the close
// command can end the wait. Returns g_bAck: 1 acknowledged, 0 negative, timed out or
// cancelled (g_bActive cleared). Sleeps between messages; the collector, the timer, other
// threads' posts and any store to g_bResponseReady or g_bActive wake it.
int WaitForResponse();

// Wakes the thread inside WaitForResponse, if there is one. Any thread.
void WakeResponseWaiter();
