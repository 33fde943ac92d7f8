/*
 * Tests whether paths and folders exist and picks the subkey with the highest version.
 * FindNewestVersionKey scores each subkey name through VersionTextToNumber, which reads the parts
 * with LeadingNumber, and keeps the best score. Both number routines stop at INT_MAX, and no state
 * is kept between calls.
 */
#include "installer/zanfell/path_routines.h"

#include <climits>
#include <cstdint>

#include "installer/zanfell/registry_routines.h"
#include "platform/win32/file_attributes.h"

namespace zanfell {

namespace {

constexpr int kEmptyKeyText = 10;

// The leading decimal digits, held at INT_MAX.
std::int64_t LeadingNumber(std::string_view part) {
    std::int64_t n = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // Leaving here keeps n at or below INT_MAX before each multiplication, so the 64-bit
        // product cannot overflow however many digits follow.
        if (n > INT_MAX) return INT_MAX;
    }
    return n;
}

}  // namespace

bool IsExistingPath(const std::string& path) {
    if (!path.empty() && path[0] == '\\') return IsExistingFolder(path);
    // A drive root needs three characters, as in "C:\"; "C:" alone is refused.
    if (path.size() < 3) return false;
    return GetDriveType(path.substr(0, 3).c_str()) != DRIVE_NO_ROOT_DIR;
}

bool IsExistingFolder(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string AppendBackslash(std::string text) {
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

int VersionTextToNumber(std::string_view text) {
    std::int64_t sum = 0;
    std::size_t start = 0;
    for (int position = 0; start <= text.size(); ++position) {
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        const std::int64_t value = LeadingNumber(part);
        if (position == 0) {
            sum += value * 100;
        } else {
            // In "5.12.3" the 12 has power 3-1-2 = 0 and adds 12, the 3 has power 3-2-1 = 0 and
            // adds 3, giving 515.
            const std::int64_t power = 3 - position - static_cast<std::int64_t>(part.size());
            if (power >= 0) sum += value * (power == 0 ? 1 : power == 1 ? 10 : 100);
        }
        if (sum > INT_MAX) return INT_MAX;
        start = end + 1;
    }
    return static_cast<int>(sum);
}

int FindNewestVersionKey(HKEY root, const std::string& key, std::string& name) {
    if (key.empty()) return kEmptyKeyText;
    const auto subkeys = SubkeyNames(root, key);
    if (!subkeys) return kRegKeyFailed;
    int best = 0;
    for (const std::string& subkey : *subkeys) {
        const int number = VersionTextToNumber(subkey);
        // "5.1" and "5.10" both score 510; the strict comparison keeps whichever came first.
        if (number > best) {
            best = number;
            name = subkey;
        }
    }
    return 0;
}

}  // namespace zanfell
