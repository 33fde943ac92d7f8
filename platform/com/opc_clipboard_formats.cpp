/*
 * Hands out process-wide ids for format names, kept in a mutex-guarded map keyed by the
 * lower-cased name, so "Abc" and "ABC" share one id.
 */
#include "platform/com/opc_clipboard_formats.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
constexpr UINT kLastRegisteredFormat = 0xFFFF;

std::string Folded(LPCSTR name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

}  // namespace

UINT RegisterClipboardFormat(LPCSTR name) {
    if (name == nullptr || *name == '\0') return 0;
    static std::mutex mutex;
    static std::map<std::string, UINT> formats;
    std::lock_guard guard(mutex);
    const std::string key = Folded(name);
    if (auto it = formats.find(key); it != formats.end()) return it->second;
    // Entries are never erased, so the map's size is the next free offset: the first name gets
    // 0xC000, the third 0xC002.
    const UINT id = kFirstRegisteredFormat + static_cast<UINT>(formats.size());
    if (id > kLastRegisteredFormat) return 0;
    formats.emplace(key, id);
    return id;
}
