#pragma once
// Small routines of the product-path detection: whether a path or folder exists, a trailing backslash,
// version texts as numbers and the newest version among a key's subkeys. Pure or read-only; any thread.
#include <string>
#include <string_view>

#include "platform/win32/registry.h"

namespace zanfell {

// A path starting with "\" is tested as a folder; any other is accepted when its drive root (the first
// three characters) exists. The rest of the path is not tested.
bool IsExistingPath(const std::string& path);
// The folder exists. Asked of the file system directly: the process's current directory is never changed
// (other threads of the installer rely on it).
bool IsExistingFolder(const std::string& path);
std::string AppendBackslash(std::string text);

// "5.1.2" -> 512: the first part counts 100 times; the part at position i (from 1) with L characters its
// value times 10^(3 - i - L), nothing when that power is negative. Parts are read as their leading digits
// (0 without). The sum is held within the signed 32-bit range instead of wrapping.
int VersionTextToNumber(std::string_view text);

// Copies out the name of the key's subkey with the largest version number above 0; the first of equal
// names wins and name stays as it was when no name scores above 0. 0, 8 when the key does not open, 10 for
// an empty key text.
int FindNewestVersionKey(HKEY root, const std::string& key, std::string& name);

}  // namespace zanfell
