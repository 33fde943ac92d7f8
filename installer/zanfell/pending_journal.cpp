#include "installer/zanfell/pending_journal.h"

#include <climits>

#include "installer/zanfell/registry_routines.h"

namespace zanfell {

std::string TakeRowId(int& counter, std::string_view prefix) {
    for (;;) {
        const int n = counter;
        counter = counter == INT_MAX ? 0 : counter + 1;
        std::string id = std::string(prefix) + "." + std::to_string(n);
        if (!KeyExists(HKEY_LOCAL_MACHINE, kPendingAddKey + id) && !KeyExists(HKEY_LOCAL_MACHINE, kPendingDeleteKey + id))
            return id;
    }
}

int& HangingRowSerial() {
    static int serial = 0;
    return serial;
}

int JournalAdd(const std::string& rowId, const std::string& key, const std::string& valueName, const std::string& value) {
    const std::string row = kPendingAddKey + rowId;
    RegWriteString(HKEY_LOCAL_MACHINE, row, "Key", key);
    RegWriteString(HKEY_LOCAL_MACHINE, row, "ValueName", valueName);
    return RegWriteString(HKEY_LOCAL_MACHINE, row, "Value", value);
}

int JournalDelete(const std::string& rowId, const std::string& key, const std::string& valueName) {
    const std::string row = kPendingDeleteKey + rowId;
    RegWriteString(HKEY_LOCAL_MACHINE, row, "Key", key);
    return RegWriteString(HKEY_LOCAL_MACHINE, row, "ValueName", valueName);
}

}  // namespace zanfell
