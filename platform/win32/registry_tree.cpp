/*
 * Holds the registry's keys and values in memory and defines how names are compared and checked.
 * Subkeys sit in a vector sorted by folded name and are found by binary search; values keep the
 * order they were set in and are found by a linear scan. Each key owns its subkeys, so removing
 * one destroys everything below it. Names are not validated on insertion: callers run SplitKeyPath
 * and CheckValueName beforehand.
 */
#include "platform/win32/registry_tree.h"

#include <algorithm>

namespace qy::reg {

namespace {

constexpr std::size_t kMaxKeyNameBytes = 255;
constexpr std::size_t kMaxValueNameBytes = 16383;

// Folds by hand rather than with tolower, whose result depends on the locale; the sort order must
// be the same in every process.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The cast matters where char is signed: bytes of multi-byte characters would be negative there
// and count as control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

std::string FoldName(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldChar);
    return folded;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldChar(x) == FoldChar(y); });
}

LONG SplitKeyPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    // Just one trailing backslash is removed: "A\B\" gives A and B, a lone "\" gives no parts and
    // so means the key itself, but "A\\" still ends in an empty part and is refused.
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return ERROR_SUCCESS;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part.size() > kMaxKeyNameBytes || std::any_of(part.begin(), part.end(), IsControl)) {
            // On failure the caller gets an empty list, not the parts collected so far.
            parts.clear();
            return ERROR_INVALID_PARAMETER;
        }
        parts.emplace_back(part);
        if (end == path.size()) return ERROR_SUCCESS;
        start = end + 1;
    }
}

LONG CheckValueName(std::string_view name) {
    if (name.size() > kMaxValueNameBytes) return ERROR_INVALID_PARAMETER;
    const bool bad = std::any_of(name.begin(), name.end(), [](char c) { return c != '\t' && IsControl(c); });
    return bad ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

std::vector<BYTE> DwordBytes(DWORD value) {
    // Built by shifts, so the byte order does not depend on the machine: 0x2a becomes 2a 00 00 00.
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

DWORD DwordFromBytes(const std::vector<BYTE>& data) {
    // Each byte is widened to DWORD before shifting; as a promoted int, a top byte of 0x80 or more
    // would not fit after the shift by 24.
    return static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
           static_cast<DWORD>(data[3]) << 24;
}

// Folds name_ and not the parameter, which has been moved from by then. This relies on name_ being
// declared before folded_.
Key::Key(std::string name) : name_(std::move(name)), folded_(FoldName(name_)) {}

std::size_t Key::IndexOfValue(std::string_view name) const {
    const auto it =
        std::find_if(values_.begin(), values_.end(), [&](const Value& v) { return SameName(v.name, name); });
    return static_cast<std::size_t>(it - values_.begin());
}

const Value* Key::FindValue(std::string_view name) const {
    const std::size_t i = IndexOfValue(name);
    return i == values_.size() ? nullptr : &values_[i];
}

void Key::SetValue(std::string_view name, DWORD type, std::vector<BYTE> data) {
    const std::size_t i = IndexOfValue(name);
    if (i == values_.size()) {
        values_.push_back(Value{std::string(name), type, std::move(data)});
        return;
    }
    values_[i].type = type;
    values_[i].data = std::move(data);
    // Without this, a value first shown by Present and then set by a caller would be left out of
    // the file.
    values_[i].presented = false;
}

void Key::Present(std::string_view name, DWORD type, std::vector<BYTE> data) {
    if (IndexOfValue(name) == values_.size()) {
        values_.push_back(Value{std::string(name), type, std::move(data), true});
    }
}

bool Key::Stored() const {
    // A key made only for presentation still has to be stored once anything below it is, or the
    // file would lose that descendant along with its path.
    return !presented_ || !kept_.empty() ||
           std::any_of(values_.begin(), values_.end(), [](const Value& v) { return !v.presented; }) ||
           std::any_of(subkeys_.begin(), subkeys_.end(), [](const auto& sub) { return sub->Stored(); });
}

bool Key::DeleteValue(std::string_view name) {
    const std::size_t i = IndexOfValue(name);
    if (i == values_.size()) return false;
    // Erasing keeps the order of the remaining values, but pointers from FindValue and indexes
    // past this one no longer hold.
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

std::vector<std::unique_ptr<Key>>::const_iterator Key::LowerBound(const std::string& folded) const {
    // Correct only while subkeys_ stays sorted by folded name, which AddSubkey ensures by
    // inserting at the position found here.
    return std::lower_bound(subkeys_.begin(), subkeys_.end(), folded,
                            [](const std::unique_ptr<Key>& k, const std::string& f) { return k->folded() < f; });
}

Key* Key::FindSubkey(std::string_view name) const {
    const std::string folded = FoldName(name);
    const auto it = LowerBound(folded);
    return (it != subkeys_.end() && (*it)->folded() == folded) ? it->get() : nullptr;
}

Key& Key::AddSubkey(std::string_view name, bool* created) {
    const std::string folded = FoldName(name);
    const auto it = LowerBound(folded);
    const bool exists = it != subkeys_.end() && (*it)->folded() == folded;
    if (created != nullptr) *created = !exists;
    if (exists) return **it;
    // The vector holds pointers, so references to other subkeys stay valid when an insertion moves
    // its elements.
    return **subkeys_.insert(it, std::make_unique<Key>(std::string(name)));
}

bool Key::RemoveSubkey(std::string_view name) {
    const std::string folded = FoldName(name);
    const auto it = LowerBound(folded);
    if (it == subkeys_.end() || (*it)->folded() != folded) return false;
    subkeys_.erase(it);
    return true;
}

void Key::Clear() {
    values_.clear();
    subkeys_.clear();
    kept_.clear();
}

namespace {
// Indexed by the numeric value of Hive, so the order must match the enum.
constexpr std::array<std::string_view, 4> kHiveNames{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                     "HKEY_USERS"};
}  // namespace

std::string_view HiveName(Hive hive) { return kHiveNames[static_cast<std::size_t>(hive)]; }

bool HiveFromName(std::string_view name, Hive& hive) {
    for (const Hive h : kHives) {
        if (SameName(HiveName(h), name)) {
            hive = h;
            return true;
        }
    }
    return false;
}

// Key has no default constructor, so each root is built explicitly, in the order Root indexes
// them.
Tree::Tree()
    : roots_{Key(std::string(kHiveNames[0])), Key(std::string(kHiveNames[1])), Key(std::string(kHiveNames[2])),
             Key(std::string(kHiveNames[3]))} {}

Key* Tree::Find(Hive hive, const std::vector<std::string>& path) {
    // An empty path returns the root; a missing part ends the search without creating anything,
    // unlike AddSubkey.
    Key* key = &Root(hive);
    for (const std::string& part : path) {
        key = key->FindSubkey(part);
        if (key == nullptr) return nullptr;
    }
    return key;
}

}  // namespace qy::reg
