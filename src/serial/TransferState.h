#pragma once

// The state that the upload procedures, the dialog and the link's threads share: the port,
// the response latch and its flags, the progress value. All zero at process start.
//
// One exchange, as the upload procedures run it for each packet that expects an answer:
//     g_bAck = 0; g_response.Clear(); g_bExpectResponse = 0;
//     g_pComPort->Write(...);
//     g_bExpectResponse = 1;          // arm the latch: wakes the collector
//     <arm the response timer>
//     int result = WaitForResponse(); // pumps the calling thread's messages while it waits
//     <kill the response timer>

#include "serial/CComPort.h"
#include "serial/ResponseBytes.h"
#include "serial/ResponseCollector.h"
#include "serial/ResponseWait.h"
#include "serial/SharedValue.h"

#include <thread>

#include "platform/ui/Messaging.h"

// The procedures and the dialog pump the calling thread's queue between the steps of an upload.
using platform::ui::PumpMessages;

class Crc32;

// The Upload command's progress thread while an upload runs. The command owns the object
// (for instance a local std::jthread) and stores its address here; StopCollectorThread
// clears the pointer and never touches the object.
extern SharedValue<std::jthread*> g_pProgressThread;
// The one serial port object; ShutdownLink deletes it and sets this back to null.
extern SharedValue<CComPort*> g_pComPort;
extern SharedValue<Crc32*> g_pCrc32;
// The response collector thread, from StartCollectorThread to StopCollectorThread.
extern std::thread g_hCollectorThread;

// The collector keeps running; clearing it wakes the collector so that it leaves.
extern SharedValue<int> g_bCollectorRun;
// The latch is armed: the collector takes received bytes. Setting it wakes the collector.
extern SharedValue<int> g_bExpectResponse;
// The latch: a response (or a forced negative one) is there. Stores wake a WaitForResponse
// in progress, whichever thread makes them.
extern SharedValue<int> g_bResponseReady;
// Byte 0 of the last complete response was 1. Stored before g_bResponseReady is set.
extern SharedValue<int> g_bAck;
// A connection or upload is active; while it is 0 every wait ends at once. Stores wake a
// WaitForResponse in progress.
extern SharedValue<int> g_bActive;
// The bytes of the last response.
extern ResponseBytes g_response;
// Progress of the current upload, 0.0 to 1000.0.
extern SharedValue<float> g_fProgress;

// 0 when there is no port object or the port is closed; otherwise clears g_response and the
// receive buffer and returns 1.
int ResetResponse();
// The link's part of closing the application: clears the latch, closes the port if open,
// stops the collector and deletes the port object. Dialog thread, outside any upload.
void ShutdownLink();
