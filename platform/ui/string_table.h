#pragma once
// A library's string table: texts by number (tooltips, messages). Each configuration library has one of
// its own, built once and read-only afterwards, so any thread may read it.
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "platform/win32/types.h"

namespace qy::ui {

class StringTable {
public:
    StringTable(std::initializer_list<std::pair<const UINT, std::string>> entries) : entries_(entries) {}

    // Empty when the table has no such entry.
    std::string Load(UINT id) const {
        const auto it = entries_.find(id);
        return it == entries_.end() ? std::string() : it->second;
    }
    bool Has(UINT id) const { return entries_.count(id) != 0; }

private:
    std::map<UINT, std::string> entries_;
};

}  // namespace qy::ui
