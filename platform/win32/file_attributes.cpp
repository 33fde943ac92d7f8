/*
 * Answers attribute and drive queries by mapping the Windows path, asking stat whether it exists,
 * and combining the result with bits kept in the registry. Reading and writing attributes use the
 * same key, the same StoreName and the same mask, so what one stores the other finds.
 */
#include "platform/win32/file_attributes.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "platform/win32/library.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"

namespace {

constexpr const char* kAttributeKey = "Software\\QY-Servers\\File Attributes";
// Applied on both write and read, so the folder and normal bits never come from the registry.
constexpr DWORD kStoredBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The mapped path without trailing separators, so "C:\A\" and "C:\A" share one entry.
std::string StoreName(const std::string& mapped) {
    // The size test below keeps a lone "/" from becoming an empty name.
    std::string name = mapped;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

// Whether the path names something; sets the last error when it does not.
bool Stat(const std::string& mapped, struct stat& st) {
    if (::stat(mapped.c_str(), &st) == 0) return true;
    // Any failure other than ENOENT, such as a file used as a folder, is reported as a path error.
    SetLastError(static_cast<DWORD>(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND));
    return false;
}

}  // namespace

DWORD GetFileAttributes(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string mapped = qy::MapWindowsPath(path);
    struct stat st {};
    if (!Stat(mapped, st)) return INVALID_FILE_ATTRIBUTES;
    DWORD stored = 0;
    // A failed read, as for a file whose attributes were never set, counts as no stored bits.
    if (qy::RegGetDword(HKEY_LOCAL_MACHINE, kAttributeKey, StoreName(mapped), stored) != ERROR_SUCCESS) stored = 0;
    // A hidden, read-only folder gives 0x3 | 0x10 = 0x13. A plain folder gives 0x10, so NORMAL is
    // returned only for non-folders.
    DWORD attributes = (stored & kStoredBits) | (S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0);
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(LPCSTR path, DWORD attributes) {
    if (!path || !*path) {
        SetLastError(static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        return FALSE;
    }
    const std::string mapped = qy::MapWindowsPath(path);
    struct stat st {};
    if (!Stat(mapped, st)) return FALSE;
    // FILE_ATTRIBUTE_NORMAL masks to 0, which is written as a value; the entry is not deleted.
    const LONG rc = qy::RegSetDword(HKEY_LOCAL_MACHINE, kAttributeKey, StoreName(mapped), attributes & kStoredBits);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    return TRUE;
}

UINT GetDriveType(LPCSTR root) {
    if (!root) return DRIVE_NO_ROOT_DIR;
    const std::string text(root);
    // The length is tested first, so the indexing stays within the text.
    const bool shaped = (text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) &&
                        std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
    if (!shaped) return DRIVE_NO_ROOT_DIR;
    struct stat st {};
    // Rebuilt from the letter and colon, so "C:", "C:/" and "C:\" all test the same folder.
    const std::string mapped = qy::MapWindowsPath(text.substr(0, 2) + "\\");
    return ::stat(mapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}
