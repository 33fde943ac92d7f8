#pragma once
// The registry: keys with case-insensitive names that keep their case, typed values and default values.
// Backed by an in-memory store (tests) or a REGEDIT4 text file, at $QY_REGISTRY or
// ~/.config/qy-servers/registry.reg, which every call locks and re-reads when another process changed it.
// Narrow strings are UTF-8. Every call returns ERROR_SUCCESS or a Win32 error number.
#include <string>

#include "platform/win32/types.h"

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access masks are accepted and ignored: this store has no access control.
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Handles: an opened key stays valid while the key exists. Once this process deletes it (or a key above
// it), every call on the handle but RegCloseKey answers ERROR_KEY_DELETED, even if the key is created
// again; a key that another process deleted answers so while its path names no key. Closing a predefined
// hive handle is a no-op. All calls are thread-safe.
// subKey may be nullptr or "" (the key itself); path parts are separated by backslashes. A path with an
// empty part, a part over 255 bytes or a control character, or one that nests keys deeper than 512 levels
// gives ERROR_INVALID_PARAMETER. Names compare without regard to ASCII case.
// With the file store, a call that changes the registry and cannot write the file gives
// ERROR_ACCESS_DENIED (permissions) or ERROR_WRITE_FAULT (29, anything else), and the change is dropped.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, DWORD access,
                    void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// valueName nullptr or "" names the key's default value. A REG_SZ is stored with its terminating NUL as
// given in size; a reader gets exactly the bytes stored (which may lack the terminator).
// data nullptr with size non-null asks for the size; a buffer too small gives ERROR_MORE_DATA and the size.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// A value name with a control character other than a tab gives ERROR_INVALID_PARAMETER.
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise; also for a hive's root). subKey ""
// deletes the key itself.
LONG RegDeleteKey(HKEY key, LPCSTR subKey);
// Deletes a key with everything below it. subKey nullptr or "": the key stays and loses all its values
// and subkeys.
LONG RegDeleteTree(HKEY key, LPCSTR subKey);
// Enumerates the direct subkeys by index, sorted by name without regard to case; values in the order they
// were first set. ERROR_NO_MORE_ITEMS past the last. nameSize in: buffer size in chars; out: chars written
// without the NUL, or on ERROR_MORE_DATA the chars the name needs without the NUL (nothing is written).
// No write times are kept: lastWrite is zero. A value's data follows RegQueryValueEx.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, LPSTR keyClass, DWORD* classSize,
                  FILETIME* lastWrite);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                  DWORD* dataSize);

namespace qy {

// The file store also shows the machine's serial devices under HKEY_LOCAL_MACHINE
// "HARDWARE\DEVICEMAP\SERIALCOMM" (serial_devices.h); they are never written to the file (a value set
// under such a name is stored as any other).
// Chooses the backing store for this process. Tests use the in-memory store or a file of their own.
// Until one is chosen the process uses the file at $QY_REGISTRY, else ~/.config/qy-servers/registry.reg.
// UseInMemoryRegistry starts a fresh, empty store each call; UseRegistryFile("") selects the default file.
// Keys opened before a switch resolve in the new store.
void UseInMemoryRegistry();
void UseRegistryFile(const std::string& path);
std::string RegistryFilePath();  // empty for the in-memory store
// What a person should know of the registry file, one sentence a line ending in a newline: that its path is
// a folder, which lines of it cannot be read (they are kept as they are when it is written). Empty when
// all is well.
std::string RegistryFileProblems();

// Convenience for callers that want whole strings: reads a REG_SZ/REG_EXPAND_SZ, bounded by the stored
// size and cut at the first NUL. ERROR_FILE_NOT_FOUND when absent, ERROR_INVALID_DATA for another type.
LONG RegGetString(HKEY root, const std::string& subKey, const std::string& valueName, std::string& out);
LONG RegSetString(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& value);
LONG RegGetDword(HKEY root, const std::string& subKey, const std::string& valueName, DWORD& out);
LONG RegSetDword(HKEY root, const std::string& subKey, const std::string& valueName, DWORD value);

}  // namespace qy
