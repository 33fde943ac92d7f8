#pragma once
// The journal of pending registry changes under HKLM "Software\Tarvex\Common\Installer\Pending\Registry":
// one key per row, Add\<row id> ("Key", "ValueName", "Value") and Delete\<row id> ("Key", "ValueName"),
// written at once. This library only writes it.
//
// Row ids are "<prefix>.<n>" with n from a counter that starts at 0 when the library is loaded. A counter
// alone would repeat its ids at every load and overwrite rows still pending from an earlier installation, so
// an id already in the journal (as an Add or a Delete row) is passed over: ids are unique across loads.
// Callers run on the custom action's thread (the counters are not shared between threads).
#include <string>
#include <string_view>

namespace zanfell {

inline constexpr std::string_view kDeferredRowPrefix = "qyumdefreg1311";
inline constexpr std::string_view kHangingRowPrefix = "qyumdefreg1369";
inline const std::string kPendingAddKey = "Software\\Tarvex\\Common\\Installer\\Pending\\Registry\\Add\\";
inline const std::string kPendingDeleteKey = "Software\\Tarvex\\Common\\Installer\\Pending\\Registry\\Delete\\";

// Takes the next free id of counter (and moves the counter past it).
std::string TakeRowId(int& counter, std::string_view prefix);
// The counter of the hanging-registration clean-up's rows.
int& HangingRowSerial();

// Both return the status of their last registry write (registry_routines.h).
int JournalAdd(const std::string& rowId, const std::string& key, const std::string& valueName, const std::string& value);
int JournalDelete(const std::string& rowId, const std::string& key, const std::string& valueName);

}  // namespace zanfell
