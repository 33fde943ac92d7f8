#pragma once
// The identity of the Modbus server's configuration library: its server name, help file and string table
// (tooltips from 1004, the dialogs' messages). Built once; read-only afterwards.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::cfg::rudlow {

namespace string_id {
// The library's own messages: a baud rate or port the list lacks must be chosen from it.
inline constexpr UINT kChooseBaudRate = 32940;
inline constexpr UINT kChoosePort = 32941;
// The device dialog's own: an advise rate that whole milliseconds cannot hold; no resource chosen.
inline constexpr UINT kRateRange = 32942;
inline constexpr UINT kChooseResource = 32943;
// The resource dialog's: settings the server's own reading of the line refuses.
inline constexpr UINT kReadIntervalRefused = 32944;
inline constexpr UINT kPortRefused = 32945;
// The item dialog's: the device's limits could not be read.
inline constexpr UINT kNoDeviceLimits = 503;
}  // namespace string_id

inline constexpr const char* kServerName = "Rudlow";
inline constexpr const char* kHelpFile = "rudlow.hlp";

const StringTable& RudlowStrings();
ConfigLibraryIdentity RudlowIdentity();
// The dialogs' view of the identity (lives as long as the library).
const DialogLibrary& RudlowDialogLibrary();

}  // namespace qy::cfg::rudlow
