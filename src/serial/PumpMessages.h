#pragma once

// Delivers every message queued for the calling thread, each by a synchronous send to its
// window, and returns when the queue is empty. Messages are not translated; one whose window
// is gone is dropped.
void PumpMessages();
