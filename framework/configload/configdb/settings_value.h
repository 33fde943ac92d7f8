#pragma once
// The text of a settings value as the configuration database hands it out (a resource's, device's or item's
// settings column): a BSTR is its text, EMPTY or NULL an empty text, and a byte array (the form older rows
// were stored in) its bytes, one character each, bounded by the array's size and cut at the first NUL. The
// device servers' serial manager and the configuration dialogs read a resource's settings through this one
// decoder, so a dialog shows what the server will use.
#include <optional>
#include <string>

#include "platform/com/oleauto.h"

namespace qy {

// nullopt for any other kind of value (an array of wider elements, a number, a reference).
std::optional<std::string> SettingsValueText(const VARIANT& value);

}  // namespace qy
