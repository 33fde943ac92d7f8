#pragma once
// The configuration API as the configuration utility sees it: every entry point a configuration library
// exports, with C linkage and its undecorated name, and a function-pointer type per entry point
// (PFNCFG_<name>) for a program that loads the library and resolves the entry points by name. This header
// needs nothing of the framework (only the platform's type headers).
//
// Contract of every entry point:
//   - results: 0 success (a dialog entry point: the dialog's own result, 0 after OK), 1 not connected,
//     2 not supported, 3 the dialog could not read the record to edit, 5 cancelled or a count of 0 or less,
//     502 RegisterServer connected but could not write the server row, 32800 a database or COM failure;
//   - every entry point but RegisterServer, EditServer, DuplicateCommResource, DuplicateDevice,
//     GetSupportedProcedures, Uninitialize and the registration entry points answers 1 until RegisterServer
//     has connected the library, and again after Uninitialize;
//   - strings are NUL-terminated UTF-8; a name buffer holds kConfigNameBufferSize bytes (the longest name
//     and its NUL: the dialogs take names of up to 256 characters); a name that does not fit is never
//     copied cut short;
//   - row arrays and item attributes are VARIANTs the caller owns and clears;
//   - calls come from one thread, one at a time (the utility's user-interface thread); no exception
//     leaves an entry point.
#include "platform/com/oleauto.h"
#include "platform/win32/types.h"

#ifdef __cplusplus
#include <cstddef>
inline constexpr std::size_t kConfigNameBufferSize = 257;

inline constexpr DWORD kConfigOk = 0;
inline constexpr DWORD kConfigNotConnected = 1;
inline constexpr DWORD kConfigNotSupported = 2;
inline constexpr DWORD kConfigRecordUnreadable = 3;
inline constexpr DWORD kConfigCancelled = 5;
inline constexpr DWORD kConfigServerRowNotWritten = 502;
inline constexpr DWORD kConfigDatabaseFailure = 32800;

extern "C" {
#endif

// X(result, name, parameter list): every entry point once.
#define QY_CONFIG_ENTRY_POINTS(X)                                                                            \
    X(DWORD, RegisterServer, (const char* databasePath))                                                     \
    X(DWORD, UnRegisterServer, (void))                                                                       \
    X(DWORD, EditServer, (void))                                                                             \
    X(DWORD, RegisterCommResource, (char* name))                                                             \
    X(DWORD, UnRegisterCommResource, (const char* name))                                                     \
    X(DWORD, EditCommResource, (char* name))                                                                 \
    X(DWORD, DuplicateCommResource, (const char* name))                                                      \
    X(DWORD, RegisterDevice, (char* name))                                                                   \
    X(DWORD, UnRegisterDevice, (const char* device))                                                         \
    X(DWORD, EditDevice, (char* name))                                                                       \
    X(DWORD, DuplicateDevice, (const char* device))                                                          \
    X(DWORD, RegisterItem, (char* device, char* item, VARIANT* attributes))                                  \
    X(DWORD, UnRegisterItem, (const char* device, const char* item))                                         \
    X(DWORD, EditItem, (char* device, char* item, VARIANT* attributes))                                      \
    X(DWORD, DuplicateItem, (const char* device, const char* item, long count))                              \
    X(DWORD, GetCommResourceList, (VARIANT* rows))                                                           \
    X(DWORD, GetDeviceList, (VARIANT* rows))                                                                 \
    X(DWORD, GetItemList, (const char* device, VARIANT* rows))                                               \
    X(DWORD, GetSupportedProcedures, (DWORD* mask))                                                          \
    X(DWORD, Uninitialize, (void))                                                                           \
    X(HRESULT, DllRegisterServer, (void))                                                                    \
    X(HRESULT, DllUnregisterServer, (void))

#define QY_CONFIG_DECLARE(result, name, params) \
    result name params;                         \
    typedef result(*PFNCFG_##name) params;
QY_CONFIG_ENTRY_POINTS(QY_CONFIG_DECLARE)
#undef QY_CONFIG_DECLARE

#ifdef __cplusplus
}
#endif
