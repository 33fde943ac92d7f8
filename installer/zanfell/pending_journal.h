#pragma once
// The journal of pending registry changes under HKLM "Software\Tarvex\Common\Installer\Pending\Registry":
// one key per row, Add\<row id> ("Key", "ValueName", "Value") and Delete\<row id> ("Key", "ValueName"),
// written at once.
//
// Row ids are "<prefix>.<n>" with n from a counter that starts at 0 when the library is loaded. A counter
// alone would repeat its ids at every load and overwrite rows still pending from an earlier installation, so
// the journal keeps, per prefix, the number after the last id it gave out (a DWORD value named after the
// prefix on the Pending\Registry key): a load starts there, and ids stay unique across loads without a walk
// over the rows. An id already in the journal (a journal from before that number, or one that wrapped) is
// still passed over.
//
// Changes made at once during an installation (another product's role, "LaunchedByUpgrade", a value the
// installer would remove with a component) first save what they replace as a Restore\<row id> row ("Key",
// "ValueName" and, when the value existed, "Type" and "Data"; the value name "+" stands for a key that
// existed). The rows one installation makes are listed in Rows(); DetectModuleUpgradeInfo hands that list
// to the commit action, which clears them once the installation has been carried out, and to the rollback
// action, which puts the saved values back in reverse order and then clears them (custom_actions.h).
//
// Callers run on the custom action's thread (the counters and the list are not shared between threads).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/zanfell/registry_routines.h"

namespace zanfell {

inline constexpr std::string_view kDeferredRowPrefix = "qyumdefreg1311";
inline constexpr std::string_view kHangingRowPrefix = "qyumdefreg1369";
inline constexpr std::string_view kRestoreRowPrefix = "qyumrestore";
inline const std::string kPendingKey = "Software\\Tarvex\\Common\\Installer\\Pending\\Registry";
inline const std::string kPendingAddKey = kPendingKey + "\\Add\\";
inline const std::string kPendingDeleteKey = kPendingKey + "\\Delete\\";
inline const std::string kPendingRestoreKey = kPendingKey + "\\Restore\\";

// Takes the next free id of counter (and moves the counter and the journal's number past it).
std::string TakeRowId(int& counter, std::string_view prefix);
// The counter of the hanging-registration clean-up's rows.
int& HangingRowSerial();

// Both return the status of their first failed registry write, else 0 (registry_routines.h). The row is
// listed for the running installation (Rows) unless pendingAfter: a row that only this journal holds and
// no installer step carries out stays after the installation.
int JournalAdd(const std::string& rowId, const std::string& key, const std::string& valueName, const std::string& value);
int JournalDelete(const std::string& rowId, const std::string& key, const std::string& valueName,
                  bool pendingAfter = false);

// Saves what the value (or, for "-", the key with everything below it) under HKLM holds now, before a change
// at once; the status of the first failed write, else 0.
int JournalRestorePoint(const std::string& key, const std::string& valueName);

// Changes at once under HKLM, each after JournalRestorePoint: a typed value written, or a value (for "-", the
// key with everything below it) deleted. The registry status of the change itself, else the restore point's.
int WriteAtOnce(const std::string& key, const TypedValue& value);
int DeleteAtOnce(const std::string& key, const std::string& valueName);

// The rows made for the running installation, "Add\<id>", "Delete\<id>" or "Restore\<id>" in the order
// made; cleared when an installation starts deciding its modules.
std::vector<std::string>& Rows();
std::string JoinRows(const std::vector<std::string>& rows);
std::vector<std::string> SplitRows(std::string_view list);
// Puts back the values saved by the listed Restore rows, last first; clears every listed row. A listed
// name that is not a journal row is skipped. The number of rows cleared.
std::size_t RollBackRows(const std::vector<std::string>& rows);
std::size_t ClearRows(const std::vector<std::string>& rows);

}  // namespace zanfell
