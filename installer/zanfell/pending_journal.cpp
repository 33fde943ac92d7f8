/*
 * Keeps registry rows that let changes made during an installation be undone. WriteAtOnce and
 * DeleteAtOnce first save the current state through JournalRestorePoint, then make the change.
 * Each saved row takes its id from TakeRowId and is listed in Rows(), whose order matters:
 * RollBackRows walks the list it is given backwards and then hands it to ClearRows. JoinRows and
 * SplitRows carry such a list as one text.
 */
#include "installer/zanfell/pending_journal.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <optional>

#include "installer/zanfell/registry_routines.h"

namespace zanfell {

namespace {

constexpr std::string_view kKinds[] = {"Add", "Delete", "Restore"};

// An id counts as taken when any of the three kinds holds it, so TakeRowId gives out no id that
// another kind is using.
bool RowExists(const std::string& id) {
    return KeyExists(HKEY_LOCAL_MACHINE, kPendingAddKey + id) || KeyExists(HKEY_LOCAL_MACHINE, kPendingDeleteKey + id) ||
           KeyExists(HKEY_LOCAL_MACHINE, kPendingRestoreKey + id);
}

// The first failed status of a row's writes, so that one failure is not hidden by a later success.
int FirstFailure(std::initializer_list<int> statuses) {
    for (const int s : statuses)
        if (s != kRegOk) return s;
    return kRegOk;
}

// "Kind\id" with a kind of the journal and an id of one part: anything else names no row of it.
bool IsRowName(std::string_view row) {
    // ClearRows deletes the named key with everything below it, so the shape matters: "Add\" would
    // name a whole kind and "Add\a\b" a key inside a row, and both are refused.
    const std::size_t slash = row.find('\\');
    if (slash == std::string_view::npos || slash + 1 == row.size()) return false;
    if (row.find('\\', slash + 1) != std::string_view::npos) return false;
    return std::find(std::begin(kKinds), std::end(kKinds), row.substr(0, slash)) != std::end(kKinds);
}

int& RestoreRowSerial() {
    static int serial = 0;
    return serial;
}

int SaveValue(const std::string& key, const std::string& valueName, const std::optional<TypedValue>& value) {
    const std::string id = TakeRowId(RestoreRowSerial(), kRestoreRowPrefix);
    const std::string row = kPendingRestoreKey + id;
    // Listed before the writes, so a row that was only partly written is still cleared with the
    // others.
    Rows().push_back("Restore\\" + id);
    int rc = FirstFailure({RegWriteString(HKEY_LOCAL_MACHINE, row, "Key", key),
                           RegWriteString(HKEY_LOCAL_MACHINE, row, "ValueName", valueName)});
    // Without a value the row gets neither "Type" nor "Data", which PutBack takes as the sign to
    // delete the value again.
    if (value)
        rc = FirstFailure({rc, RegWriteDWORD(HKEY_LOCAL_MACHINE, row, "Type", value->type),
                           RegWriteBinary(HKEY_LOCAL_MACHINE, row, "Data", value->data.data(),
                                          static_cast<DWORD>(value->data.size()))});
    return rc;
}

// The key as a "+" row, its values, then its subkeys the same way.
int SaveTree(const std::string& key, std::size_t depth) {
    if (depth > 64) return kRegTreeFailed;  // deeper than any registration this library writes
    // The key's own row is what brings back a key that had no values. A failure is kept in rc, but
    // the rest of the tree is still saved.
    int rc = SaveValue(key, "+", std::nullopt);
    for (const TypedValue& value : ValuesOf(HKEY_LOCAL_MACHINE, key)) rc = FirstFailure({rc, SaveValue(key, value.name, value)});
    for (const std::string& sub : SubkeyNames(HKEY_LOCAL_MACHINE, key).value_or(std::vector<std::string>{}))
        rc = FirstFailure({rc, SaveTree(key + "\\" + sub, depth + 1)});
    return rc;
}

void PutBack(const std::string& row) {
    std::string key, valueName;
    if (RegReadString(HKEY_LOCAL_MACHINE, row, "Key", key) != kRegOk ||
        RegReadString(HKEY_LOCAL_MACHINE, row, "ValueName", valueName) != kRegOk)
        return;
    if (valueName == "+") {
        HKEY created = nullptr;
        // RegCreateKeyEx opens a key that already exists and leaves its contents alone, so values
        // put back earlier under this key survive.
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &created, nullptr) == ERROR_SUCCESS)
            RegCloseKey(created);
        return;
    }
    DWORD type = 0;
    const auto data = RegReadTyped(HKEY_LOCAL_MACHINE, row, "Data");
    if (data && RegReadDWORD(HKEY_LOCAL_MACHINE, row, "Type", type) == kRegOk) {
        RegWriteTyped(HKEY_LOCAL_MACHINE, key, TypedValue{valueName, type, data->data});
    } else {
        RegDeleteValueOf(HKEY_LOCAL_MACHINE, key, valueName);  // it did not exist before
    }
}

}  // namespace

// Starts at the larger of the load's counter and the stored number, then steps past ids in use.
// With counter 0 and 7 stored, it tries the prefix with ".7"; if that is free, both move to 8.
std::string TakeRowId(int& counter, std::string_view prefix) {
    const std::string mark(prefix);
    DWORD next = 0;
    RegReadDWORD(HKEY_LOCAL_MACHINE, kPendingKey, mark, next);
    int n = std::max(counter, next > static_cast<DWORD>(INT_MAX) ? 0 : static_cast<int>(next));
    for (;;) {
        std::string id = mark + "." + std::to_string(n);
        n = n == INT_MAX ? 0 : n + 1;
        if (RowExists(id)) continue;
        counter = n;
        RegWriteDWORD(HKEY_LOCAL_MACHINE, kPendingKey, mark, static_cast<DWORD>(n));
        return id;
    }
}

int& HangingRowSerial() {
    static int serial = 0;
    return serial;
}

std::vector<std::string>& Rows() {
    static std::vector<std::string> rows;
    return rows;
}

int JournalAdd(const std::string& rowId, const std::string& key, const std::string& valueName, const std::string& value) {
    const std::string row = kPendingAddKey + rowId;
    Rows().push_back("Add\\" + rowId);
    return FirstFailure({RegWriteString(HKEY_LOCAL_MACHINE, row, "Key", key),
                         RegWriteString(HKEY_LOCAL_MACHINE, row, "ValueName", valueName),
                         RegWriteString(HKEY_LOCAL_MACHINE, row, "Value", value)});
}

int JournalDelete(const std::string& rowId, const std::string& key, const std::string& valueName, bool pendingAfter) {
    const std::string row = kPendingDeleteKey + rowId;
    if (!pendingAfter) Rows().push_back("Delete\\" + rowId);
    return FirstFailure({RegWriteString(HKEY_LOCAL_MACHINE, row, "Key", key),
                         RegWriteString(HKEY_LOCAL_MACHINE, row, "ValueName", valueName)});
}

int JournalRestorePoint(const std::string& key, const std::string& valueName) {
    // A key that does not exist leaves nothing to save, and that counts as success.
    if (valueName == "-") return KeyExists(HKEY_LOCAL_MACHINE, key) ? SaveTree(key, 0) : kRegOk;
    return SaveValue(key, valueName, RegReadTyped(HKEY_LOCAL_MACHINE, key, valueName));
}

int WriteAtOnce(const std::string& key, const TypedValue& value) {
    // The save has to come first, since it reads the value that the write replaces. A failed save
    // does not stop the write; its status is returned only when the write itself succeeds.
    const int saved = JournalRestorePoint(key, value.name);
    const int rc = RegWriteTyped(HKEY_LOCAL_MACHINE, key, value);
    return rc != kRegOk ? rc : saved;
}

int DeleteAtOnce(const std::string& key, const std::string& valueName) {
    const int saved = JournalRestorePoint(key, valueName);
    const int rc = valueName == "-" ? RegDeleteKeyTree(HKEY_LOCAL_MACHINE, key) : RegDeleteValueOf(HKEY_LOCAL_MACHINE, key, valueName);
    return rc != kRegOk ? rc : saved;
}

std::string JoinRows(const std::vector<std::string>& rows) {
    std::string list;
    for (const std::string& row : rows) list += (list.empty() ? "" : ";") + row;
    return list;
}

std::vector<std::string> SplitRows(std::string_view list) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        // Empty pieces are dropped: "a;;b;" gives a and b.
        if (end > start) rows.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

std::size_t ClearRows(const std::vector<std::string>& rows) {
    std::size_t cleared = 0;
    for (const std::string& row : rows) {
        if (!IsRowName(row) || !KeyExists(HKEY_LOCAL_MACHINE, kPendingKey + "\\" + row)) continue;
        if (RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kPendingKey + "\\" + row) == kRegOk) ++cleared;
    }
    return cleared;
}

std::size_t RollBackRows(const std::vector<std::string>& rows) {
    // Last first, so the oldest saved value wins: a value changed from 1 to 2 to 3 has rows
    // holding 1 and 2, and writing 2 then 1 ends at 1. ClearRows must follow, because it deletes
    // the rows PutBack reads.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (IsRowName(*it) && it->rfind("Restore\\", 0) == 0) PutBack(kPendingKey + "\\" + *it);
    return ClearRows(rows);
}

}  // namespace zanfell
