#pragma once
// The module registry's small registry routines and where its keys live. Every routine answers a small number
// (0 done, 8 the key does not open or cannot be created, 9 the value cannot be read or set, 11 a key tree
// cannot be deleted) and never throws; most callers ignore the answer. Thread-safe as the registry is.
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/registry.h"

namespace zanfell {

constexpr int kRegOk = 0;
constexpr int kRegKeyFailed = 8;
constexpr int kRegValueFailed = 9;
constexpr int kRegTreeFailed = 11;

// HKLM keys of the module registry.
inline const std::string kInstallerKey = "Software\\Tarvex\\Common\\Installer";
std::string ModuleKey(const std::string& moduleId);
std::string ProductKey(const std::string& moduleId, const std::string& productCode);

// Reads the value's bytes whatever their type; size in: the buffer's size, out: the bytes read.
int RegReadValue(HKEY root, const std::string& key, const std::string& valueName, BYTE* data, DWORD* size);
// The whole text, however long (a REG_SZ cut at its first NUL).
int RegReadString(HKEY root, const std::string& key, const std::string& valueName, std::string& text);
// The output is untouched on failure.
int RegReadDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD& number);
int RegWriteString(HKEY root, const std::string& key, const std::string& valueName, const std::string& text);
int RegWriteDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD number);
int RegWriteBinary(HKEY root, const std::string& key, const std::string& valueName, const BYTE* data, DWORD size);
// 0 also when the value did not exist.
int RegDeleteValueOf(HKEY root, const std::string& key, const std::string& valueName);
// 0 when done, when the key text is empty (the registry is not touched) or when the key does not exist.
int RegDeleteKeyTree(HKEY root, const std::string& key);
// The names of the key's direct subkeys (nullopt when the key does not open).
std::optional<std::vector<std::string>> SubkeyNames(HKEY root, const std::string& key);
bool KeyExists(HKEY root, const std::string& key);

// A value as the registry holds it: its type and its bytes.
struct TypedValue {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};
// nullopt when the key does not open or has no such value.
std::optional<TypedValue> RegReadTyped(HKEY root, const std::string& key, const std::string& valueName);
// Every value of the key (none when the key does not open).
std::vector<TypedValue> ValuesOf(HKEY root, const std::string& key);
int RegWriteTyped(HKEY root, const std::string& key, const TypedValue& value);
TypedValue StringValue(std::string name, const std::string& text);  // REG_SZ with its terminator
TypedValue DwordValue(std::string name, DWORD number);

}  // namespace zanfell

extern "C" {
// RegReadValue under its exported name: 0, 8 or 9.
int ZRQ_RegGetBinary(HKEY root, const char* key, const char* valueName, BYTE* data, DWORD* size);
// Creates the key when missing and writes size bytes of data as REG_BINARY: 0, 8 or 9.
int ZRQ_RegSetBinary(HKEY root, const char* key, const char* valueName, const BYTE* data, DWORD size);
}
