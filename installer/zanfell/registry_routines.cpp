/*
 * Reads, writes, lists and deletes registry values and keys, turning Windows status codes into a
 * few small results. Each operation opens its key through OpenKey, which closes it on every return
 * path. Writes meet in WriteValue, which creates a missing key, while reads and deletions only
 * open existing ones. Variable-length reads ask for the size first and try again if the value
 * grows in between. No state is kept between calls, so a listing and the reads that follow it can
 * see different registry contents.
 */
#include "installer/zanfell/registry_routines.h"

#include <vector>

namespace zanfell {

namespace {

// An open key that closes itself.
class OpenKey {
public:
    // Full access is requested even for reading. A key the caller may read but not change
    // therefore does not open, and the read answers kRegKeyFailed.
    OpenKey(HKEY root, const std::string& key, bool create) {
        status_ = create ? RegCreateKeyEx(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                          &key_, nullptr)
                         : RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &key_);
    }
    ~OpenKey() {
        // A key that failed to open leaves no handle to close.
        if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    bool ok() const { return status_ == ERROR_SUCCESS; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
    LONG status_ = ERROR_INVALID_HANDLE;
};

// The registry API takes a null name as the key's default value, which callers here ask for with
// an empty string.
const char* NameOrDefault(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

int WriteValue(HKEY root, const std::string& key, const std::string& valueName, DWORD type, const BYTE* data, DWORD size) {
    OpenKey k(root, key, true);
    if (!k.ok()) return kRegKeyFailed;
    return RegSetValueEx(k.get(), NameOrDefault(valueName), 0, type, data, size) == ERROR_SUCCESS ? kRegOk
                                                                                                   : kRegValueFailed;
}

}  // namespace

std::string ModuleKey(const std::string& moduleId) { return kInstallerKey + "\\" + moduleId; }

std::string ProductKey(const std::string& moduleId, const std::string& productCode) {
    return ModuleKey(moduleId) + "\\Products\\" + productCode;
}

// With null data the API only reports the size and succeeds. A buffer that is too small gives
// kRegValueFailed, with the needed size left in size.
int RegReadValue(HKEY root, const std::string& key, const std::string& valueName, BYTE* data, DWORD* size) {
    OpenKey k(root, key, false);
    if (!k.ok()) return kRegKeyFailed;
    return RegQueryValueEx(k.get(), NameOrDefault(valueName), nullptr, nullptr, data, size) == ERROR_SUCCESS
               ? kRegOk
               : kRegValueFailed;
}

// The size is asked first, so a long text is read whole rather than cut at a fixed buffer.
int RegReadString(HKEY root, const std::string& key, const std::string& valueName, std::string& text) {
    OpenKey k(root, key, false);
    if (!k.ok()) return kRegKeyFailed;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueEx(k.get(), NameOrDefault(valueName), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return kRegValueFailed;
        // One zero byte more than the value holds, because registry text may be stored without a
        // terminator. "abc" stored as 3 bytes gets a 4-byte buffer, so the length count below
        // stops inside it.
        std::vector<BYTE> bytes(size + 1, 0);
        const LONG rc = RegQueryValueEx(k.get(), NameOrDefault(valueName), nullptr, nullptr, bytes.data(), &size);
        if (rc == ERROR_MORE_DATA) continue;  // changed between the two reads
        if (rc != ERROR_SUCCESS) return kRegValueFailed;
        const auto* chars = reinterpret_cast<const char*>(bytes.data());
        // Written only on success, so a failed read leaves the caller's text as it was.
        text.assign(chars, std::char_traits<char>::length(chars));
        return kRegOk;
    }
    return kRegValueFailed;
}

int RegReadDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD& number) {
    // The local copy keeps a failed read away from number. The type is not checked: any value of
    // up to 4 bytes is accepted, and a longer one gives kRegValueFailed.
    DWORD value = 0;
    DWORD size = sizeof value;
    const int rc = RegReadValue(root, key, valueName, reinterpret_cast<BYTE*>(&value), &size);
    if (rc == kRegOk) number = value;
    return rc;
}

int RegWriteString(HKEY root, const std::string& key, const std::string& valueName, const std::string& text) {
    return RegWriteTyped(root, key, StringValue(valueName, text));
}

int RegWriteDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD number) {
    return RegWriteTyped(root, key, DwordValue(valueName, number));
}

int RegWriteBinary(HKEY root, const std::string& key, const std::string& valueName, const BYTE* data, DWORD size) {
    return WriteValue(root, key, valueName, REG_BINARY, data, size);
}

int RegDeleteValueOf(HKEY root, const std::string& key, const std::string& valueName) {
    // Opened without creating, so deleting a value never leaves a new empty key behind.
    OpenKey k(root, key, false);
    if (!k.ok()) return kRegKeyFailed;
    RegDeleteValue(k.get(), NameOrDefault(valueName));
    return kRegOk;
}

// Depth first: the first remaining subkey each time, since deleting shifts the indexes.
int RegDeleteKeyTree(HKEY root, const std::string& key) {
    // An empty key text would open the root itself, and the loop would then delete everything
    // below it.
    if (key.empty()) return kRegOk;
    OpenKey k(root, key, false);
    if (!k.ok()) return kRegOk;
    for (;;) {
        char name[256];
        // Set again on each pass, since the call replaces the buffer size with the name's length.
        // Key names have at most 255 characters, so 256 leaves room for the terminator.
        DWORD size = sizeof name;
        const LONG rc = RegEnumKeyEx(k.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return kRegTreeFailed;
        // For A with subkeys B and C, this removes A\B, then A\C, which has moved to index 0, and
        // A goes last.
        if (RegDeleteKeyTree(root, key + "\\" + std::string(name, size)) != kRegOk) return kRegTreeFailed;
    }
    // RegDeleteKey refuses a key that still has subkeys, so this can only follow the loop.
    return RegDeleteKey(root, key.c_str()) == ERROR_SUCCESS ? kRegOk : kRegTreeFailed;
}

std::optional<std::vector<std::string>> SubkeyNames(HKEY root, const std::string& key) {
    OpenKey k(root, key, false);
    if (!k.ok()) return std::nullopt;
    std::vector<std::string> names;
    // Nothing is deleted here, so the index moves on. The first failed call ends the list, whether
    // the names ran out or something else went wrong.
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyEx(k.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    return names;
}

// The temporary closes the key at once. True means the key opens with full access, not merely that
// it is there.
bool KeyExists(HKEY root, const std::string& key) { return OpenKey(root, key, false).ok(); }

std::optional<TypedValue> RegReadTyped(HKEY root, const std::string& key, const std::string& valueName) {
    OpenKey k(root, key, false);
    if (!k.ok()) return std::nullopt;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Started afresh on each attempt, so nothing from an outdated read remains.
        TypedValue value{valueName, 0, {}};
        DWORD size = 0;
        if (RegQueryValueEx(k.get(), NameOrDefault(valueName), nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        // No extra byte here, unlike in RegReadString: the bytes are kept exactly as stored, to be
        // written back unchanged.
        value.data.resize(size);
        const LONG rc = RegQueryValueEx(k.get(), NameOrDefault(valueName), nullptr, &value.type, value.data.data(), &size);
        if (rc == ERROR_MORE_DATA) continue;  // changed between the two reads
        if (rc != ERROR_SUCCESS) return std::nullopt;
        // Trims the buffer if the value became shorter between the two reads.
        value.data.resize(size);
        return value;
    }
    return std::nullopt;
}

std::vector<TypedValue> ValuesOf(HKEY root, const std::string& key) {
    std::vector<TypedValue> values;
    OpenKey k(root, key, false);
    if (!k.ok()) return values;
    for (DWORD i = 0;; ++i) {
        // Value names may have up to 16,383 characters, far more than key names; the last place is
        // for the terminator.
        std::vector<char> name(16384);
        DWORD size = static_cast<DWORD>(name.size());
        if (RegEnumValue(k.get(), i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // The enumeration gives only the name, and the type and bytes come from a second read. A
        // value that vanishes in between is left out. The default value is listed with an empty
        // name, which reads back correctly.
        if (auto value = RegReadTyped(root, key, std::string(name.data(), size))) values.push_back(std::move(*value));
    }
    return values;
}

TypedValue StringValue(std::string name, const std::string& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The terminator belongs to the stored size: "abc" becomes 4 bytes.
    return {std::move(name), REG_SZ, std::vector<BYTE>(bytes, bytes + text.size() + 1)};
}

TypedValue DwordValue(std::string name, DWORD number) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&number);
    return {std::move(name), REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof number)};
}

int RegWriteTyped(HKEY root, const std::string& key, const TypedValue& value) {
    return WriteValue(root, key, value.name, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
}

}  // namespace zanfell

extern "C" {

int ZRQ_RegGetBinary(HKEY root, const char* key, const char* valueName, BYTE* data, DWORD* size) {
    // Checked first because a std::string cannot be built from a null pointer. A null valueName
    // means the default value, and null data asks only for the size.
    if (!key || !size) return zanfell::kRegKeyFailed;
    return zanfell::RegReadValue(root, key, valueName ? valueName : "", data, size);
}

int ZRQ_RegSetBinary(HKEY root, const char* key, const char* valueName, const BYTE* data, DWORD size) {
    if (!key) return zanfell::kRegKeyFailed;
    // Null data with size 0 is allowed and stores an empty value.
    if (!data && size > 0) return zanfell::kRegValueFailed;
    return zanfell::RegWriteBinary(root, key, valueName ? valueName : "", data, size);
}

}
