#pragma once
// Setting up a configuration database: what an installer does, and what the moxl-create tool, the tests
// and the demo call.
#include <cstddef>
#include <string>

#include "platform/win32/types.h"

namespace qy::moxl {

// Readers of "Active MOXL" take at most 260 characters and the terminator.
inline constexpr std::size_t kMaxDatabasePath = 260;

// Creates an empty configuration database at path (an existing file is never overwritten) and names its
// absolute path in the registry value "Active MOXL". Throws MoxlError: kCannotOpen when the file cannot
// be created, E_INVALIDARG when the absolute path is longer than kMaxDatabasePath, E_FAIL when the registry
// refuses the value. Returns the absolute path stored. Nothing is created when the path is refused.
std::string CreateActiveDatabase(const std::string& path);

// Names an existing file as the active database (absolute path), with the same limits.
std::string SetActiveDatabase(const std::string& path);

// The library's self-registration (HKEY_CLASSES_ROOT ProgID -> CLSID -> InprocServer32, this library), as its
// DllRegisterServer and DllUnregisterServer do. Programs that link this library call these rather than the
// exported names: a device server's framework exports DllRegisterServer too, and a program linking both
// would reach whichever the linker found first.
HRESULT RegisterClasses();
HRESULT UnregisterClasses();

}  // namespace qy::moxl
