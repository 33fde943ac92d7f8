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

// subKey may be nullptr or "" (the key itself); path parts are separated by backslashes.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, DWORD access,
                    void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// valueName nullptr or "" names the key's default value. A REG_SZ is stored with its terminating NUL as
// given in size; a reader gets exactly the bytes stored (which may lack the terminator).
// data nullptr with size non-null asks for the size; a buffer too small gives ERROR_MORE_DATA and the size.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKey(HKEY key, LPCSTR subKey);
// Deletes a key with everything below it.
LONG RegDeleteTree(HKEY key, LPCSTR subKey);
// Enumerates the direct subkeys by index; ERROR_NO_MORE_ITEMS past the last. nameSize in: buffer size in
// chars; out: chars written without the NUL.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, LPSTR keyClass,
                  DWORD* classSize, FILETIME* lastWrite);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                  DWORD* dataSize);

namespace qy {

// Chooses the backing store for this process. Tests use the in-memory store or a file of their own.
void UseInMemoryRegistry();
void UseRegistryFile(const std::string& path);
std::string RegistryFilePath();  // empty for the in-memory store

// Convenience for callers that want whole strings: reads a REG_SZ/REG_EXPAND_SZ, bounded by the stored
// size and cut at the first NUL. ERROR_FILE_NOT_FOUND when absent, ERROR_INVALID_DATA for another type.
LONG RegGetString(HKEY root, const std::string& subKey, const std::string& valueName, std::string& out);
LONG RegSetString(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& value);
LONG RegGetDword(HKEY root, const std::string& subKey, const std::string& valueName, DWORD& out);
LONG RegSetDword(HKEY root, const std::string& subKey, const std::string& valueName, DWORD value);

}  // namespace qy
