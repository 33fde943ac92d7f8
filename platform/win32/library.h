#pragma once
// Loading libraries and finding their entry points, over the dynamic loader. A module handle is the
// loader's handle. Failures set the calling thread's last error (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
// ERROR_INVALID_HANDLE, ERROR_INSUFFICIENT_BUFFER).
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;

// A library that may be imported by ordinal exports this table, {ordinal, symbol name} pairs ending with
// {0, nullptr}:  extern "C" const QyOrdinalExport qy_ordinal_exports[] = {{1, "Open"}, {0, nullptr}};
struct QyOrdinalExport {
    WORD ordinal;
    const char* name;
};
inline constexpr const char* kQyOrdinalExportsSymbol = "qy_ordinal_exports";

// Entry points are returned untyped; the caller casts to the function's real type (the compiler treats a
// pointer to void() as the generic function pointer, so the cast needs no silencing).
using FARPROC = void (*)();

// An ordinal travels in the name pointer: any value below 0x10000.
inline LPCSTR MAKEINTRESOURCE(WORD ordinal) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal)); }
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

// RTLD_NOW | RTLD_LOCAL. A bare name (no '/') is looked for first beside libqyplatform.so, then on the
// loader's default path, then in the folders of PATH; beside libqyplatform.so and on PATH its file name is
// matched without regard to case. A Windows path ("C:\...") is mapped under the drive root first
// (qy::MapWindowsPath). Each successful call takes one reference; pair it with FreeLibrary.
HMODULE LoadLibrary(LPCSTR path);
// By name, or by ordinal through the module's qy_ordinal_exports table. Only symbols of the module itself
// are found, not those of the libraries it depends on.
FARPROC GetProcAddress(HMODULE module, LPCSTR nameOrOrdinal);
BOOL FreeLibrary(HMODULE module);
// The module of a library the process has loaded already (null: the main program), never loading one and
// taking no reference: a name with '/' is matched against the loaded libraries' full paths, a bare name
// against their file names. The handle serves GetProcAddress and GetModuleFileName while the library stays
// loaded; for the main program GetProcAddress finds the symbols the program itself exports (linked with
// its symbols exported), not those of the libraries it uses. Null (ERROR_MOD_NOT_FOUND) when none matches.
HMODULE GetModuleHandle(LPCSTR name);
// The full path of the module (null: the main program), copied into buffer with its terminator. Returns
// the length copied; when the buffer is too small the path is cut to size - 1 characters, size is returned
// and the last error is ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);

DWORD GetLastError();
void SetLastError(DWORD error);

namespace qy {

// The full path of the library (or program) whose code or data contains the address; empty if none.
// A library learns its own path with ModulePathOf(reinterpret_cast<const void*>(&someFunctionOfIt)).
std::string ModulePathOf(const void* addressInside);

}  // namespace qy
