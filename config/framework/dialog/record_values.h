#pragma once
// The values the configuration dialogs write to and read from the rows' VARIANT columns: a text, a number of
// milliseconds (VT_R8), a count (VT_I4), and a settings column read as text or as the bytes older tools
// stored. Pure functions.
#include <optional>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace qy::cfg {

ComVariant TextValue(const std::string& text);
ComVariant RealValue(double value);
ComVariant LongValue(LONG value);

// The settings as text, decoded as the device servers decode them (SettingsValueText); empty for a value
// that is no text.
std::string SettingsText(const VARIANT& settings);
// The bytes of a one-dimensional byte array; nullopt for anything else.
std::optional<std::vector<BYTE>> SettingsBytes(const VARIANT& settings);

}  // namespace qy::cfg
