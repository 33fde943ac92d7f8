// The registry calls over a Store (registry_store.h). An opened key is a handle-table entry holding the
// key's hive and path, looked up again in the tree on every call: the file store's tree is rebuilt whenever
// another process changed the file, so no call may keep a pointer into it. A key deleted by this process
// marks the handles on it and below it deleted; a key deleted by another process shows as a path that no
// longer resolves. Either way the handle answers ERROR_KEY_DELETED until it is closed.
#include "platform/win32/registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/registry_store.h"
#include "platform/win32/registry_tree.h"

namespace {

using qy::reg::Hive;
using qy::reg::Key;
using qy::reg::Store;
using qy::reg::Tree;
using qy::reg::Value;

// The predefined handles run consecutively from this base, and Resolve casts the distance from it
// straight to a Hive. 0x80000002 becomes the Hive whose value is 2, so the HKEY_ constants and the
// Hive enumerators must keep the same order.
constexpr std::uintptr_t kFirstPredefined = 0x80000000u;

// One entry of the handle table. An empty path means the root of the hive.
struct OpenKey {
    Hive hive = Hive::LocalMachine;
    std::vector<std::string> path;
    // Set by MarkDeleted and not cleared again, so creating the key anew does not revive old
    // handles.
    bool deleted = false;
};

bool IsPredefined(std::uintptr_t h) { return h >= kFirstPredefined && h < kFirstPredefined + qy::reg::kHives.size(); }

// The length test comes first because std::equal reads path.size() elements of key.path. With path
// {A, B} and extraDepth 1 a key needs at least three parts, so {a, b, C} matches and {A, B} itself
// does not.
bool IsAtOrBelow(const OpenKey& key, Hive hive, const std::vector<std::string>& path, std::size_t extraDepth) {
    return key.hive == hive && key.path.size() >= path.size() + extraDepth &&
           std::equal(path.begin(), path.end(), key.path.begin(), qy::reg::SameName);
}

// Process-wide registry state. Every member is guarded by mutex; no call made with it held calls out.
class Registry {
public:
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }

    // Not recursive: code that runs under WithKey must not call a public Reg function, which would
    // lock it a second time.
    std::mutex mutex;

    // The caller holds mutex. Creating the store late lets UseStore choose one before the default
    // path is worked out.
    Store& CurrentStore() {
        if (!store_) store_ = std::make_unique<Store>(DefaultPath());
        return *store_;
    }
    // Leaves open_ alone, so handles keep their paths and their deleted marks across a switch.
    void UseStore(std::string path) { store_ = std::make_unique<Store>(std::move(path)); }

    static std::string DefaultPath() {
        // An empty QY_REGISTRY counts as unset; passed on, the empty path would select the
        // in-memory store.
        if (const char* env = std::getenv("QY_REGISTRY"); env != nullptr && *env != '\0') return env;
        return qy::fileio::ConfigDirectory() + "/registry.reg";
    }

    // Copies the entry out and checks the handle table only. Whether the path still names a key is
    // for WithKey to find out in the tree.
    LONG Resolve(HKEY handle, OpenKey& out) const {
        const auto h = reinterpret_cast<std::uintptr_t>(handle);
        if (IsPredefined(h)) {
            out = OpenKey{static_cast<Hive>(h - kFirstPredefined), {}, false};
            return ERROR_SUCCESS;
        }
        const auto it = open_.find(h);
        if (it == open_.end()) return ERROR_INVALID_HANDLE;
        if (it->second.deleted) return ERROR_KEY_DELETED;
        out = it->second;
        return ERROR_SUCCESS;
    }

    HKEY Add(OpenKey key) {
        // The first handle is 0x1008. The loop steps over values that would read as predefined
        // hives and over handles still open.
        do {
            next_ += 8;
        } while (IsPredefined(next_) || open_.contains(next_));
        open_.emplace(next_, std::move(key));
        return reinterpret_cast<HKEY>(next_);
    }

    // Does not look at the deleted mark, so a handle on a deleted key can still be closed. Closing
    // the same handle twice gives ERROR_INVALID_HANDLE the second time.
    LONG Close(HKEY handle) {
        const auto h = reinterpret_cast<std::uintptr_t>(handle);
        if (IsPredefined(h)) return ERROR_SUCCESS;
        return open_.erase(h) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    // extraDepth 0 marks the key at path and everything below; 1 only what is below it.
    void MarkDeleted(Hive hive, const std::vector<std::string>& path, std::size_t extraDepth) {
        // Entries are marked rather than erased, so their handles answer ERROR_KEY_DELETED and not
        // ERROR_INVALID_HANDLE.
        for (auto& [h, key] : open_) {
            if (IsAtOrBelow(key, hive, path, extraDepth)) key.deleted = true;
        }
    }

private:
    Registry() = default;

    std::unique_ptr<Store> store_;  // chosen on first use
    std::unordered_map<std::uintptr_t, OpenKey> open_;
    // The last value handed out, not the next one: Add steps it before use.
    std::uintptr_t next_ = 0x1000;
};

// What an operation on an open key sees: the key itself and where it is.
struct Place {
    Registry& registry;
    Tree& tree;
    // Valid only while the operation runs; an operation must copy what it wants to keep.
    Key& key;
    const OpenKey& where;
};

// Runs op(Place&, bool& changed) on the key that handle names, holding the process lock and the store's.
template <class Op>
LONG WithKey(HKEY handle, Store::Access access, Op op) {
    Registry& registry = Registry::Instance();
    // The process lock is taken before the store's. Keep that order in new code.
    std::lock_guard lock(registry.mutex);
    OpenKey where;
    // A bad or deleted handle is answered here, before the store is touched.
    if (const LONG rc = registry.Resolve(handle, where); rc != ERROR_SUCCESS) return rc;
    return registry.CurrentStore().Run(access, [&](Tree& tree, bool& changed) -> LONG {
        Key* key = tree.Find(where.hive, where.path);
        // The handle is good but its path no longer resolves, as when another process deleted the
        // key.
        if (key == nullptr) return ERROR_KEY_DELETED;
        Place place{registry, tree, *key, where};
        return op(place, changed);
    });
}

// Follows parts down from key; target (optional) gets the path of what was reached.
Key* Walk(Key& key, const std::vector<std::string>& parts, OpenKey* target) {
    // With no parts the loop is skipped and key itself is the result.
    Key* k = &key;
    for (const std::string& part : parts) {
        k = k->FindSubkey(part);
        // target may already hold some of the parts at this point, so callers must drop it on
        // failure.
        if (k == nullptr) return nullptr;
        // Records the stored spelling, not the caller's: asking for "SOFTWARE" where "Software"
        // exists records "Software".
        if (target != nullptr) target->path.push_back(k->name());
    }
    return k;
}

// The depth is checked before any key is added, so a refused path leaves the tree as it was. Under
// the limit of 512, a key at depth 510 can take two more parts but not three.
LONG CreatePath(Place& place, const std::vector<std::string>& parts, bool& changed, Key*& key, OpenKey* target) {
    if (place.where.path.size() + parts.size() > qy::reg::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    key = &place.key;
    for (const std::string& part : parts) {
        bool created = false;
        key = &key->AddSubkey(part, &created);
        // Accumulates over the parts, so one new key anywhere on the path marks the whole call as
        // a change.
        changed = changed || created;
        if (target != nullptr) target->path.push_back(key->name());
    }
    return ERROR_SUCCESS;
}

// Copies a value's data the way RegQueryValueEx and RegEnumValue report it.
LONG CopyData(const Value& value, DWORD* type, BYTE* data, DWORD* size) {
    // Set before the size check, so the caller learns the type even when the answer is
    // ERROR_MORE_DATA.
    if (type != nullptr) *type = value.type;
    if (size == nullptr) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(value.data.size());
    // Without a data buffer this test is skipped, and the call succeeds with just the size.
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (data != nullptr && needed > 0) std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// The size going in counts the NUL, the size coming out does not. "abc" fits a buffer of 4 and
// reports 3; a buffer of 3 gives ERROR_MORE_DATA and also 3, so the caller must add one before
// retrying.
LONG CopyName(const std::string& name, LPSTR buffer, DWORD* size) {
    if (name.size() + 1 > *size) {
        *size = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// A string_view must not be built from a null pointer, so nullptr becomes the empty name, which
// stands for a key's default value or for the key itself.
std::string_view NameOrDefault(LPCSTR name) { return name == nullptr ? std::string_view{} : std::string_view(name); }

// Removes the key at parts below place's key (or place's key itself when parts is empty).
LONG RemoveKey(Place& place, const std::vector<std::string>& parts, bool wholeTree, bool& changed) {
    OpenKey target = place.where;
    Key* victim = Walk(place.key, parts, &target);
    if (victim == nullptr) return ERROR_FILE_NOT_FOUND;
    // Reached only when place is a hive's root and parts is empty, since each part walked
    // lengthens the path.
    if (target.path.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
    if (!wholeTree && victim->SubkeyCount() > 0) return ERROR_ACCESS_DENIED;
    // Removal goes through the parent, so the last name is copied out before the path is
    // shortened. The parent must exist because the victim was just found below it. After
    // RemoveSubkey victim must not be used.
    const std::string name = target.path.back();
    target.path.pop_back();
    place.tree.Find(target.hive, target.path)->RemoveSubkey(name);
    // The full path is needed again to mark handles on the key and below it, including the
    // caller's own handle when parts is empty.
    target.path.push_back(name);
    place.registry.MarkDeleted(target.hive, target.path, 0);
    changed = true;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, DWORD, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> parts;
    // A malformed path is refused before any lock is taken.
    if (const LONG rc = qy::reg::SplitKeyPath(NameOrDefault(subKey), parts); rc != ERROR_SUCCESS) return rc;
    // Read access is enough: a new handle changes the handle table, not the tree.
    return WithKey(key, Store::Access::Read, [&](Place& place, bool&) -> LONG {
        // Starts from the path of the opened key, so the new handle holds its whole path from the
        // hive down and does not depend on the parent handle staying open.
        OpenKey target = place.where;
        if (Walk(place.key, parts, &target) == nullptr) return ERROR_FILE_NOT_FOUND;
        *result = place.registry.Add(std::move(target));
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, DWORD, void*, HKEY* result, DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> parts;
    if (const LONG rc = qy::reg::SplitKeyPath(NameOrDefault(subKey), parts); rc != ERROR_SUCCESS) return rc;
    return WithKey(key, Store::Access::Write, [&](Place& place, bool& changed) -> LONG {
        OpenKey target = place.where;
        Key* created = nullptr;
        if (const LONG rc = CreatePath(place, parts, changed, created, &target); rc != ERROR_SUCCESS) return rc;
        // CreatePath raises changed only when it added a key. Creating just the last part of a
        // path therefore reports REG_CREATED_NEW_KEY, and a path that fully existed reports
        // REG_OPENED_EXISTING_KEY.
        if (disposition != nullptr) *disposition = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = place.registry.Add(std::move(target));
        return ERROR_SUCCESS;
    });
}

// Bypasses WithKey, because closing needs only the handle table and must work for deleted keys.
LONG RegCloseKey(HKEY key) {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.mutex);
    return registry.Close(key);
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    return WithKey(key, Store::Access::Read, [&](Place& place, bool&) -> LONG {
        const Value* value = place.key.FindValue(NameOrDefault(valueName));
        // The value is a pointer into the tree, so its data is copied out while the locks are
        // still held.
        return value == nullptr ? ERROR_FILE_NOT_FOUND : CopyData(*value, type, data, size);
    });
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    const std::string_view name = NameOrDefault(valueName);
    if (const LONG rc = qy::reg::CheckValueName(name); rc != ERROR_SUCCESS) return rc;
    // nullptr with size 0 is allowed and stores an empty value.
    if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes(data, data + size);
    return WithKey(key, Store::Access::Write, [&](Place& place, bool& changed) -> LONG {
        place.key.SetValue(name, type, std::move(bytes));
        // Set even when the new data equals the old.
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
    return WithKey(key, Store::Access::Write, [&](Place& place, bool& changed) -> LONG {
        // A name that was not there leaves changed false.
        changed = place.key.DeleteValue(NameOrDefault(valueName));
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegDeleteKey(HKEY key, LPCSTR subKey) {
    // Unlike RegDeleteTree, this call refuses nullptr; deleting the key itself takes an explicit
    // "".
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    if (const LONG rc = qy::reg::SplitKeyPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
    return WithKey(key, Store::Access::Write,
                   [&](Place& place, bool& changed) { return RemoveKey(place, parts, false, changed); });
}

LONG RegDeleteTree(HKEY key, LPCSTR subKey) {
    std::vector<std::string> parts;
    if (const LONG rc = qy::reg::SplitKeyPath(NameOrDefault(subKey), parts); rc != ERROR_SUCCESS) return rc;
    return WithKey(key, Store::Access::Write, [&](Place& place, bool& changed) -> LONG {
        if (!parts.empty()) return RemoveKey(place, parts, true, changed);
        // No subkey: the key stays and loses everything in it.
        place.key.Clear();
        // Depth 1 spares handles on the key itself, which still exists. A hive's root can be
        // emptied this way too, as RemoveKey and its root check are not involved.
        place.registry.MarkDeleted(place.where.hive, place.where.path, 1);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD*, LPSTR keyClass, DWORD* classSize,
                  FILETIME* lastWrite) {
    if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
    return WithKey(key, Store::Access::Read, [&](Place& place, bool&) -> LONG {
        // The index is applied to the keys as they are at this call. Deleting subkey 0 moves the
        // next one to 0, so a loop that deletes as it goes should keep asking for index 0.
        if (index >= place.key.SubkeyCount()) return ERROR_NO_MORE_ITEMS;
        // A name that does not fit ends the call here, with the class and time outputs untouched.
        if (const LONG rc = CopyName(place.key.SubkeyAt(index).name(), name, nameSize); rc != ERROR_SUCCESS) return rc;
        if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
        if (classSize != nullptr) *classSize = 0;
        if (lastWrite != nullptr) *lastWrite = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                  DWORD* dataSize) {
    if (name == nullptr || nameSize == nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return WithKey(key, Store::Access::Read, [&](Place& place, bool&) -> LONG {
        const std::vector<Value>& values = place.key.values();
        if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
        if (const LONG rc = CopyName(values[index].name, name, nameSize); rc != ERROR_SUCCESS) return rc;
        // The name is already copied and nameSize overwritten when the data turns out not to fit.
        // A retry must set nameSize back to the buffer's size: after "abc" it holds 3, and the
        // name needs 4.
        return CopyData(values[index], type, data, dataSize);
    });
}

namespace qy {

void UseInMemoryRegistry() {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.mutex);
    // The empty path is what selects the in-memory store.
    registry.UseStore(std::string());
}

void UseRegistryFile(const std::string& path) {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.mutex);
    // An empty path is replaced here because the Store would take it as in-memory.
    registry.UseStore(path.empty() ? Registry::DefaultPath() : path);
}

std::string RegistryFilePath() {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.mutex);
    // Chooses the default store if none has been chosen yet.
    return registry.CurrentStore().path();
}

std::string RegistryFileProblems() {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.mutex);
    return registry.CurrentStore().Problems();
}

namespace {

// Reads the value under root\subKey whole, for the string and DWORD helpers.
LONG ReadValue(HKEY root, const std::string& subKey, const std::string& valueName, Value& out) {
    std::vector<std::string> parts;
    if (const LONG rc = reg::SplitKeyPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
    return WithKey(root, Store::Access::Read, [&](Place& place, bool&) -> LONG {
        const Key* key = Walk(place.key, parts, nullptr);
        // A missing key and a missing value give the same error.
        const Value* value = key == nullptr ? nullptr : key->FindValue(valueName);
        if (value == nullptr) return ERROR_FILE_NOT_FOUND;
        // Copied whole, since the pointer is not usable once the locks are released.
        out = *value;
        return ERROR_SUCCESS;
    });
}

LONG WriteValue(HKEY root, const std::string& subKey, const std::string& valueName, DWORD type,
                std::vector<BYTE> data) {
    std::vector<std::string> parts;
    if (const LONG rc = reg::SplitKeyPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
    // Checked before CreatePath runs, so a bad value name does not leave new keys behind.
    if (const LONG rc = reg::CheckValueName(valueName); rc != ERROR_SUCCESS) return rc;
    return WithKey(root, Store::Access::Write, [&](Place& place, bool& changed) -> LONG {
        Key* key = nullptr;
        if (const LONG rc = CreatePath(place, parts, changed, key, nullptr); rc != ERROR_SUCCESS) return rc;
        key->SetValue(valueName, type, std::move(data));
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LONG RegGetString(HKEY root, const std::string& subKey, const std::string& valueName, std::string& out) {
    Value value;
    if (const LONG rc = ReadValue(root, subKey, valueName, value); rc != ERROR_SUCCESS) return rc;
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // Without a NUL, end is the end of the data and everything is returned. The bytes a, b, 0, c
    // give "ab".
    const auto end = std::find(value.data.begin(), value.data.end(), BYTE{0});
    out.assign(value.data.begin(), end);
    return ERROR_SUCCESS;
}

LONG RegSetString(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& value) {
    std::vector<BYTE> data(value.begin(), value.end());
    // The terminator is part of the stored data, so "ab" is stored as three bytes.
    data.push_back(0);
    return WriteValue(root, subKey, valueName, REG_SZ, std::move(data));
}

LONG RegGetDword(HKEY root, const std::string& subKey, const std::string& valueName, DWORD& out) {
    Value value;
    if (const LONG rc = ReadValue(root, subKey, valueName, value); rc != ERROR_SUCCESS) return rc;
    // The length is checked as well as the type, because a REG_DWORD can be stored with any number
    // of bytes through RegSetValueEx.
    if (value.type != REG_DWORD || value.data.size() != 4) return ERROR_INVALID_DATA;
    out = reg::DwordFromBytes(value.data);
    return ERROR_SUCCESS;
}

LONG RegSetDword(HKEY root, const std::string& subKey, const std::string& valueName, DWORD value) {
    return WriteValue(root, subKey, valueName, REG_DWORD, reg::DwordBytes(value));
}

}  // namespace qy
