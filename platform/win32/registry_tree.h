#pragma once
// The registry's data: one tree of keys per hive, each key holding typed values as raw bytes.
// Key and value names compare without regard to ASCII case and keep the case they were created with.
// Not thread-safe: the registry's process lock guards every tree (registry.cpp).
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace qy::reg {

// Names are UTF-8; only ASCII letters fold. Bytes of multi-byte characters are all >= 0x80, so folding
// never merges a non-ASCII name with an ASCII one.
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

// Checks a subkey path ("A\B\C"; "" is the key itself; one trailing backslash is tolerated) and splits
// it. ERROR_INVALID_PARAMETER for an empty part in the middle or at the start, a part longer than 255
// bytes, or a part with a control character (it could not be written to the registry file).
LONG SplitKeyPath(std::string_view path, std::vector<std::string>& parts);
// Keys nest at most this deep below their hive, so that walking, writing and destroying a tree that a
// hand-edited file describes stays within the stack.
inline constexpr std::size_t kMaxKeyDepth = 512;
// ERROR_INVALID_PARAMETER for a value name with a control character other than a tab, or one longer
// than 16383 bytes.
LONG CheckValueName(std::string_view name);

// REG_DWORD data is four bytes, least significant first.
std::vector<BYTE> DwordBytes(DWORD value);
DWORD DwordFromBytes(const std::vector<BYTE>& data);  // data holds at least four bytes

struct Value {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    bool presented = false;  // shown for the machine (Key::Present), not stored in the registry file
};

class Key {
public:
    explicit Key(std::string name);

    const std::string& name() const { return name_; }
    const std::string& folded() const { return folded_; }

    // In the order each value was first set.
    const std::vector<Value>& values() const { return values_; }
    const Value* FindValue(std::string_view name) const;
    // Replaces the data of an existing value (keeping its name's case) or appends a new one. A value set is
    // stored, also when it was presented before.
    void SetValue(std::string_view name, DWORD type, std::vector<BYTE> data);
    // Shows a value that the machine has (its serial devices) unless one of that name is there already; it
    // is read like any other but not written to the registry file.
    void Present(std::string_view name, DWORD type, std::vector<BYTE> data);
    // Whether the registry file is to hold the key: it was made by a caller or read from the file, or holds
    // something that is (a stored value, a kept line, such a subkey), not only what Present showed.
    bool Stored() const;
    // A key made only to hold presented values (false by default).
    void MarkPresented(bool presented) { presented_ = presented; }
    bool DeleteValue(std::string_view name);

    // Direct subkeys, sorted by folded name (the order enumeration and the registry file use).
    std::size_t SubkeyCount() const { return subkeys_.size(); }
    Key& SubkeyAt(std::size_t index) const { return *subkeys_[index]; }
    Key* FindSubkey(std::string_view name) const;
    // Returns the existing subkey or a new one; *created tells which.
    Key& AddSubkey(std::string_view name, bool* created = nullptr);
    bool RemoveSubkey(std::string_view name);
    // Drops every value, subkey and kept line.
    void Clear();

    // Lines of the registry file within this key's section that could not be read, kept as they were so
    // that writing the file does not lose them.
    const std::vector<std::string>& kept() const { return kept_; }
    void Keep(std::string line) { kept_.push_back(std::move(line)); }

private:
    std::size_t IndexOfValue(std::string_view name) const;  // values_.size() when absent
    std::vector<std::unique_ptr<Key>>::const_iterator LowerBound(const std::string& folded) const;

    std::string name_;
    std::string folded_;
    std::vector<Value> values_;
    std::vector<std::unique_ptr<Key>> subkeys_;
    std::vector<std::string> kept_;
    bool presented_ = false;
};

enum class Hive { ClassesRoot, CurrentUser, LocalMachine, Users };
inline constexpr std::array<Hive, 4> kHives{Hive::ClassesRoot, Hive::CurrentUser, Hive::LocalMachine, Hive::Users};

// "HKEY_LOCAL_MACHINE" and so on.
std::string_view HiveName(Hive hive);
// Case-insensitive; false for any other text.
bool HiveFromName(std::string_view name, Hive& hive);

class Tree {
public:
    Tree();
    Key& Root(Hive hive) { return roots_[static_cast<std::size_t>(hive)]; }
    const Key& Root(Hive hive) const { return roots_[static_cast<std::size_t>(hive)]; }
    // The key at path below the hive's root, or nullptr.
    Key* Find(Hive hive, const std::vector<std::string>& path);

    // Lines of the registry file outside any readable section (before the first, or in a section whose
    // path could not be read, with that section's line), kept as they were.
    const std::vector<std::string>& kept() const { return kept_; }
    void Keep(std::string line) { kept_.push_back(std::move(line)); }

private:
    std::array<Key, 4> roots_;
    std::vector<std::string> kept_;
};

}  // namespace qy::reg
