#pragma once
// The values the configuration dialogs read from and write to their rows: VARIANTs of text and numbers and
// the settings column as text or bytes. Pure helpers on the dialog's thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"

namespace qy::cfg {

// The longest record name a dialog accepts: what the configuration API's name buffers hold with the NUL, so
// a name the dialog wrote is always handed back rather than refused after the row exists.
inline constexpr int kMaxRecordName = 256;  // kConfigNameBufferSize - 1 (config_api.h; checked where defined)

ComVariant TextVariant(const std::string& text);
ComVariant LongVariant(LONG value);
ComVariant DoubleVariant(double value);

// The settings as text, decoded as the device servers decode them (SettingsValueText); empty for a value
// that is no text.
std::string SettingsText(const VARIANT& settings);
// The bytes of a one-dimensional byte array (VT_ARRAY | VT_UI1); nullopt for anything else.
std::optional<std::vector<BYTE>> SettingsBytes(const VARIANT& settings);

// The leading decimal digits of text as a number (0 when there are none; digits past the 32-bit range stop
// the reading rather than wrap).
DWORD LeadingDigits(const std::string& text);

}  // namespace qy::cfg
