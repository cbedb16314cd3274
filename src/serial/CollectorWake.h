#pragma once

#include <cstdint>

// The response collector sleeps until something it waits for may have changed: the latch
// was armed, bytes arrived, or it was told to stop. The wake is a change counter: the
// collector reads it before checking its condition and sleeps only while it is unchanged,
// so a wake that comes between the check and the sleep is not lost.

// Reads the counter; call before checking the condition to be waited for.
std::uint32_t CollectorWakeCount();
// Blocks until the counter differs from `seen`.
void WaitForCollectorWake(std::uint32_t seen);
// Advances the counter and wakes the collector. Any thread.
void WakeCollector();
