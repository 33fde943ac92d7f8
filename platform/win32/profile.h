#pragma once
// Private profile (INI) files: "[section]" lines followed by "key=value" lines; lines starting with ";"
// are comments. Section, key and file names compare without regard to ASCII case. A file named without a
// directory lives in the Windows folder; a file name with a directory part is used as given, except that
// its last part also matches an existing file that differs only in case.
// Every call reads the file afresh. A write replaces the file whole, so a reader in another process never
// sees half of it, and keeps every other line (comments and blank lines included) as it was. Writes in one
// process are serialised; writers in two processes are not (the last one wins).
// Thread-safe. Narrow strings are UTF-8.
#include <string>

#include "platform/win32/types.h"

// Copies the value of key in section into buffer, cut to size - 1 chars and NUL-terminated, and returns
// the chars copied without the NUL. Surrounding blanks, and one pair of matching surrounding quotes, are
// removed from a value. A missing key (or section, or file) gives defaultValue (nullptr for "") without
// its trailing blanks.
// section nullptr lists the section names, key nullptr the keys of section: each name NUL-terminated and
// one more NUL after the last. When the list does not fit, the last name is cut so that two NULs end the
// buffer, and the result is size - 2.
// fileName nullptr names "win.ini". buffer nullptr or size 0 copies nothing and gives 0.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName);

// The value as an unsigned decimal number read up to its first non-digit: 0 for a value that does not
// start with a digit or is negative, UINT max for one too large. A missing key gives defaultValue.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

// Sets key = value in section, creating the section (at the end of the file) and the file as needed.
// value nullptr deletes the key; key nullptr deletes the section with all its lines. FALSE when the file
// cannot be read or written, or for names and values that would change the file's structure: a line
// break anywhere, "]" in a section name, "=" in a key or a key starting with "[" or ";" or empty.
// All three nullptr is TRUE (there is no cache to flush).
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// Copies the Windows folder's path; returns its length, or the size needed (NUL included) when buffer is
// nullptr or too small.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

namespace qy {

// $QY_WINDIR, else ~/.config/qy-servers. Created by the first write of a file in it.
std::string WindowsDirectory();

}  // namespace qy
