#pragma once
// A library's string table: texts by number (tooltips, messages, the configuration framework's queries).
// Each configuration library has one of its own, built when it loads and read-only afterwards, so any thread
// may read it.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/types.h"

namespace qy::ui {

class StringTable {
public:
    StringTable() = default;
    StringTable(std::initializer_list<std::pair<const UINT, std::string>> entries) : entries_(entries) {}

    // Empty when the table has no such entry.
    std::string Load(UINT id) const { return Find(id).value_or(std::string()); }
    // nullopt when the table has no such entry (an empty text is a text).
    std::optional<std::string> Find(UINT id) const {
        const auto it = entries_.find(id);
        return it == entries_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool Has(UINT id) const { return entries_.count(id) != 0; }
    // Adds or replaces a text.
    void Set(UINT id, std::string text) { entries_[id] = std::move(text); }
    void Remove(UINT id) { entries_.erase(id); }

private:
    std::map<UINT, std::string> entries_;
};

}  // namespace qy::ui
