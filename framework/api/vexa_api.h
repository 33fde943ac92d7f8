#pragma once
// The device-server C API as a host sees it: every entry point a device-server library exports, with C
// linkage and its undecorated name, and a function-pointer type per entry point (PFN_<name>) for a host that
// loads the library and resolves the entry points by name. This header needs nothing of the framework
// (only the platform's type headers), so a host includes it without linking the framework.
//
// Contract shared by every entry point but ErrorMsg and the registration entry points:
//   - the result is a status code (0 success; the framework's codes 32768-32895, the server's own from
//     32896); before InitializeVEXAServer and after TerminateVEXAServer every call answers 32808;
//   - strings are NUL-terminated UTF-8; a NULL string counts as an empty one;
//   - handles are non-zero 32-bit numbers naming the server's objects; a host never holds a pointer into
//     the server;
//   - an output pointer that is NULL gets 32800 and nothing is done (WaitForGroup: 32803);
//   - any thread may call; a call made from inside one of the server's own callbacks runs under the hold of
//     the call that delivered it (synchronous callbacks) or answers 32811 while the server is being
//     initialised or terminated (callbacks on the server's threads), instead of blocking.
//
// Argument orders that every host follows: CreateIOPoint and ValidateIOPoint take the device first,
// CreateTagIOPoint the item first; Advise takes rate and on-change before the buffer.
//
// Lists (GetDeviceList, GetDeviceIOPointList) are arrays allocated with CoTaskMemAlloc, closed by a NULL (or
// 0) entry; the caller frees each string and each array with CoTaskMemFree.
#include "platform/com/guid.h"
#include "platform/win32/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The callback of asynchronous- and synchronous-callback completions: item handle, status, the caller's
// buffer and its size as given to ReadA/WriteA/Advise, the result's time (OLE DATE, UTC), the caller's user
// data. The data are in the buffer before the call.
typedef void (*CompletionCallback)(DWORD item, DWORD status, void* buffer, DWORD size, double time,
                                   DWORD userData);

// X(result, name, parameter list): every entry point once. A host can walk the list to resolve all of them.
#define QY_VEXA_ENTRY_POINTS(X)                                                                               \
    X(DWORD, InitializeVEXAServer, (void))                                                                    \
    X(DWORD, TerminateVEXAServer, (void))                                                                     \
    X(DWORD, ErrorMsg, (DWORD code, char* text))                                                              \
    X(DWORD, CreateIOPoint, (const char* device, const char* item, DWORD count, VARTYPE type, DWORD* point)) \
    X(DWORD, CreateTagIOPoint, (const char* item, const char* device, DWORD* point))                         \
    X(DWORD, DestroyIOPoint, (DWORD point))                                                                   \
    X(DWORD, GetAttribute, (DWORD object, DWORD id, void* value))                                             \
    X(DWORD, SetAttribute, (DWORD object, DWORD id, DWORD value))                                             \
    X(DWORD, ValidateIOPoint,                                                                                 \
      (const char* device, const char* item, DWORD count, VARTYPE* type, WORD* access))                      \
    X(DWORD, CheckDeviceStatus, (void))                                                                       \
    X(DWORD, DeviceStatusMsg, (void))                                                                         \
    X(DWORD, GetDeviceList, (char*** names, char*** addresses))                                               \
    X(DWORD, GetDeviceIOPointList,                                                                            \
      (const char* device, char*** names, char*** items, short** types, short** access))                     \
    X(DWORD, CreateAsynchCBCompletion, (CompletionCallback callback, DWORD* completion))                     \
    X(DWORD, CreateSynchCBCompletion, (CompletionCallback callback, DWORD* completion))                      \
    X(DWORD, CreateMessageCompletion, (HWND window, UINT message, DWORD* completion))                        \
    X(DWORD, ReleaseCompletion, (DWORD completion))                                                           \
    X(DWORD, Read, (DWORD point, void* buffer, DWORD size, double* time))                                     \
    X(DWORD, ReadA,                                                                                           \
      (DWORD point, void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* task))                \
    X(DWORD, Write, (DWORD point, const void* buffer, DWORD size))                                            \
    X(DWORD, WriteA,                                                                                          \
      (DWORD point, const void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* task))          \
    X(DWORD, Advise,                                                                                          \
      (DWORD point, DWORD rate, BOOL onChange, void* buffer, DWORD size, DWORD completion, DWORD userData,   \
       DWORD* task))                                                                                          \
    X(DWORD, Stop, (DWORD task))                                                                              \
    X(DWORD, Clear, (DWORD task))                                                                             \
    X(DWORD, Wait, (DWORD task, DWORD timeoutMs))                                                             \
    X(DWORD, WaitForGroup, (DWORD * tasks, DWORD* count, DWORD timeoutMs, BOOL waitAll))                     \
    X(HRESULT, DllRegisterServer, (void))                                                                     \
    X(HRESULT, DllUnregisterServer, (void))                                                                   \
    X(HRESULT, DllGetClassObject, (REFCLSID clsid, REFIID iid, void** object))                               \
    X(HRESULT, DllCanUnloadNow, (void))

#define QY_VEXA_DECLARE(result, name, params) \
    result name params;                       \
    typedef result(*PFN_##name) params;
QY_VEXA_ENTRY_POINTS(QY_VEXA_DECLARE)
#undef QY_VEXA_DECLARE

#ifdef __cplusplus
}
#endif

#include "framework/api/server_registry_keys.h"
