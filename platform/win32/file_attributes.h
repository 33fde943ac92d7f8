#pragma once
// File attributes and drive roots of Windows paths (mapped under the drive root, process.h). The folder bit
// comes from the file system; the other attributes (read-only, hidden, system, archive) live in the
// platform registry under HKLM "Software\QY-Servers\File Attributes", one value per mapped path, so a
// program and its tests see what another process set. Failures set the calling thread's last error.
// Thread-safe as the registry is.
#include "platform/win32/types.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_FIXED = 3;

// INVALID_FILE_ATTRIBUTES (last error ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND) for a path that names
// nothing; FILE_ATTRIBUTE_NORMAL for a file with no attribute set.
DWORD GetFileAttributes(LPCSTR path);
// Replaces the stored attributes with the given ones (FILE_ATTRIBUTE_NORMAL alone clears them; the folder
// bit is the file system's and is ignored). FALSE for a path that names nothing or a registry write that
// fails (its error).
BOOL SetFileAttributes(LPCSTR path, DWORD attributes);
// DRIVE_NO_ROOT_DIR unless root is "X:\" (or "X:") and that drive's folder exists, then DRIVE_FIXED.
UINT GetDriveType(LPCSTR root);
