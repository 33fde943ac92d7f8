// A library that exports the device-server entry points with steerable results, so the binding's failure
// paths can be driven: an initialisation that fails, a completion that cannot be made after a successful
// initialisation, a library that lacks one entry point (built with QY_PROBE_WITHOUT_READ). It is no device
// server: it has no devices, no items and no tasks.
//
// Registry values under HKEY_LOCAL_MACHINE "SOFTWARE\QY-Tests\Binding Probe":
//   "Initialize Status" (DWORD)  InitializeVEXAServer's result (default 0)
//   "Completion Status" (DWORD)  the result of the second CreateAsynchCBCompletion after each
//                                initialisation (default 0)
// and, written by the probe: "Initialized" (DWORD, 1 between a successful initialise and terminate),
// "Live Completions" (DWORD, made and not released).
#include <atomic>

#include "framework/api/vexa_api.h"
#include "platform/win32/registry.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\QY-Tests\\Binding Probe";

DWORD Steer(const char* value) {
    DWORD number = 0;
    qy::RegGetDword(HKEY_LOCAL_MACHINE, kKey, value, number);
    return number;
}

void Report(const char* value, DWORD number) { qy::RegSetDword(HKEY_LOCAL_MACHINE, kKey, value, number); }

std::atomic<DWORD> completionsSinceInit{0};
std::atomic<DWORD> liveCompletions{0};

}  // namespace

extern "C" {

DWORD InitializeVEXAServer() {
    const DWORD status = Steer("Initialize Status");
    if (status == 0) {
        completionsSinceInit = 0;
        Report("Initialized", 1);
    }
    return status;
}

DWORD TerminateVEXAServer() {
    Report("Initialized", 0);
    return 0;
}

DWORD CreateAsynchCBCompletion(CompletionCallback, DWORD* completion) {
    if (++completionsSinceInit == 2) {
        if (const DWORD status = Steer("Completion Status"); status != 0) return status;
    }
    *completion = 100 + completionsSinceInit;
    Report("Live Completions", ++liveCompletions);
    return 0;
}

DWORD ReleaseCompletion(DWORD) {
    Report("Live Completions", --liveCompletions);
    return 0;
}

DWORD ErrorMsg(DWORD, char* text) {
    text[0] = '\0';
    return 32805;
}

DWORD CreateIOPoint(const char*, const char*, DWORD, VARTYPE, DWORD*) { return 32812; }
DWORD CreateTagIOPoint(const char*, const char*, DWORD*) { return 32812; }
DWORD DestroyIOPoint(DWORD) { return 0; }
DWORD GetAttribute(DWORD, DWORD, void*) { return 32818; }
DWORD SetAttribute(DWORD, DWORD, DWORD) { return 32818; }
#ifndef QY_PROBE_WITHOUT_READ
DWORD Read(DWORD, void*, DWORD, double*) { return 32801; }
#endif
DWORD ReadA(DWORD, void*, DWORD, DWORD, DWORD, DWORD*) { return 32801; }
DWORD Write(DWORD, const void*, DWORD) { return 32801; }
DWORD WriteA(DWORD, const void*, DWORD, DWORD, DWORD, DWORD*) { return 32801; }
DWORD Advise(DWORD, DWORD, BOOL, void*, DWORD, DWORD, DWORD, DWORD*) { return 32801; }
DWORD Wait(DWORD, DWORD) { return 32803; }
DWORD WaitForGroup(DWORD*, DWORD*, DWORD, BOOL) { return 32803; }
DWORD Stop(DWORD) { return 32803; }
DWORD Clear(DWORD) { return 32803; }
DWORD ValidateIOPoint(const char*, const char*, DWORD, VARTYPE*, WORD*) { return 32812; }
DWORD GetDeviceList(char*** names, char*** addresses) {
    *names = nullptr;
    *addresses = nullptr;
    return 32800;
}
DWORD GetDeviceIOPointList(const char*, char*** names, char*** items, short** types, short** access) {
    *names = nullptr;
    *items = nullptr;
    *types = nullptr;
    *access = nullptr;
    return 32812;
}

}  // extern "C"
