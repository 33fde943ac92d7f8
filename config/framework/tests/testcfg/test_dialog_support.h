#pragma once
// What the test configuration library's dialogs share: the texts of its string table, the check that a name
// was given, and field values as the database's VARIANTs.
#include <string>

#include "config/framework/string_table.h"
#include "platform/com/dispatch.h"
#include "platform/ui/dialog.h"

namespace qy::cfg::testcfg {

inline constexpr UINT kNameMissing = 505;

// The library's table: the framework's texts, the server's name, the tooltips and the dialogs' messages.
StringTable TestStrings(const std::string& serverName);

template <class T>
ComVariant VariantOf(const T& value) {
    ComVariant variant;
    DispatchArg<T>::Write(value, *variant.Receive());
    return variant;
}

}  // namespace qy::cfg::testcfg
