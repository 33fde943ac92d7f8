#pragma once
// A small device server for the item tests (item_probe.cpp, library opcitemprobe): one device "Dev" (and
// "Plant\Dev", a device name with a backslash) whose items are memory cells, a callback thread that
// delivers every read, write and advise result, and counters the tests read through the probe's own
// entry points. Advises deliver only when a test asks (ProbeDeliverAdvises), or all the time while
// ProbeSetFlood is on.
//
// Items (access 2 read/write, 0 read only):
//   "Count"  VT_I4 rw     "Level" VT_R8 ro     "Flag" VT_BOOL rw    "Small" VT_I1 rw
//   "Label"  VT_BSTR rw   "Stamp" VT_DATE rw   "Fail" VT_I4 rw (every read and write completes with 32850)
// Configured tags (CreateTagIOPoint finds them): "Pair" VT_I4 with 2 elements, "Single" VT_I4 with 1.
#include "platform/win32/types.h"

namespace qy::opc::test {

constexpr DWORD kProbeFailStatus = 32850;

struct ProbeCounters {
    DWORD advises;      // Advise calls that started a task
    DWORD liveAdvises;  // advise tasks not yet cleared
    DWORD reads;        // ReadA calls that started a task
    DWORD writes;       // WriteA calls that started a task
    DWORD livePoints;   // points made by CreateIOPoint and not destroyed
    DWORD deliveries;   // completions delivered, all kinds
};

extern "C" {
typedef void (*PFN_ProbeReadCounters)(ProbeCounters* out);
// The cell of an item of "Dev": its 8 bytes, as an integer.
typedef long long (*PFN_ProbeCell)(const char* item);
typedef void (*PFN_ProbeSetCell)(const char* item, long long value);
// From now on every task of the item of "Dev" completes with this status (0: success, "Fail" included).
typedef void (*PFN_ProbeSetStatus)(const char* item, DWORD status);
// Every running advise delivers its cell once; returns after the deliveries.
typedef void (*PFN_ProbeDeliverAdvises)();
typedef void (*PFN_ProbeSetFlood)(BOOL on);
// The next WaitForGroup first runs hook(context) on its calling thread (which may hold OPC locks), once.
typedef void (*PFN_ProbeSetWaitHook)(void (*hook)(void*), void* context);
}

}  // namespace qy::opc::test
