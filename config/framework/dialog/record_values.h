#pragma once
// The values the configuration dialogs read from and write to their rows: VARIANTs of text and numbers,
// the settings column as text or bytes, and the server's communication resources for a device dialog's
// list. Pure helpers on the dialog's thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/framework/config_api.h"
#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"
#include "platform/ui/combo_box.h"

namespace qy::cfg {

// The longest record name a dialog accepts: what the configuration API's name buffers hold with the NUL, so
// a name the dialog wrote is always handed back rather than refused after the row exists.
inline constexpr int kMaxRecordName = static_cast<int>(kConfigNameBufferSize) - 1;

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

// Fills rows with the server's communication resources (GetCommResourceList of the library): 0 or a
// failure result.
using ResourceLister = std::function<DWORD(VARIANT* rows)>;

// The resource names the lister gives. A failure result or a row that is not a name throws, so a device
// dialog that cannot list its resources ends with result 3 instead of writing whichever row was selected
// before.
std::vector<std::string> ListResourceNames(const ResourceLister& lister);

// Fills a device dialog's resource list with those names and selects the first. A stored resource is then
// selected by its whole name (DDX_CBStringExact, letter case aside as the database matches names): a prefix
// would move a device on "COM" to "COM1" on OK. Throws as ListResourceNames.
void FillResourceList(ui::ComboBox& list, const ResourceLister& lister);

}  // namespace qy::cfg
