#pragma once

// The response collector thread: while the latch is armed it takes received bytes four at a
// time into g_response, sets g_bAck from byte 0, disarms the latch and sets g_bResponseReady.
// It sleeps while there is nothing to do.

// Resets the latch and starts the collector (once; a running collector is kept).
void StartCollectorThread();
// The collector's routine; returns 0 when g_bCollectorRun is cleared.
int ResponseCollectorProc();
// Tells the collector to stop, wakes and joins it, and clears g_pProgressThread.
void StopCollectorThread();

// One step of the collector: while the latch is armed, takes one received byte into the response
// being assembled (completing it at the fourth). False when there was nothing to take.
bool CollectResponseByte();
// Forgets every byte received so far: what the driver and the receive buffer hold and the response
// being assembled. Disarms the latch and clears it, g_bAck and g_response. Runs between two steps
// of the collector, never inside one, so no byte taken before it becomes part of a later response.
// Dialog thread.
void DiscardReceivedBytes();
