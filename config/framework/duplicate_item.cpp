#include "config/framework/duplicate_item.h"

#include <limits>
#include <set>

#include "config/framework/config_api.h"
#include "config/framework/folded_text.h"
#include "config/framework/query_rows.h"
#include "config/framework/sql_text.h"
#include "config/framework/transaction.h"
#include "platform/moxl/moxl_contract.h"

namespace qy::cfg {

namespace {

// The source's copied fields, read once.
struct ItemFields {
    std::string nativeDataType;
    SHORT dataType = 0;
    std::string address;
    BOOL itemFlag = FALSE;
    BOOL onDataChange = FALSE;
    ComVariant rate;
    ComVariant count;
    SHORT access = 0;
    ComVariant extraValue2;
    ComVariant extraValue1;
    ComVariant bitCount;
    ComVariant extraText;
    ComVariant options;
};

ItemFields ReadItem(const IVEXAItems& items) {
    ItemFields fields;
    fields.nativeDataType = items.GetNativeDataType();
    fields.dataType = items.GetDataType();
    fields.address = items.GetAddress();
    fields.itemFlag = items.GetItemFlag();
    fields.onDataChange = items.GetOnDataChange();
    fields.rate = items.GetRate();
    fields.count = items.GetCount();
    fields.access = items.GetAccess();
    fields.extraValue2 = items.GetExtraValue2();
    fields.extraValue1 = items.GetExtraValue1();
    fields.bitCount = items.GetBitCount();
    fields.extraText = items.GetExtraText();
    fields.options = items.GetOptions();
    return fields;
}

// Writes the fields to the selected row, in the order the configuration utility has always seen them
// written, the VARTYPE number and the options last.
void WriteItem(const IVEXAItems& items, const ItemFields& fields) {
    items.SetNativeDataType(fields.nativeDataType);
    items.SetAddress(fields.address);
    items.SetItemFlag(fields.itemFlag);
    items.SetOnDataChange(fields.onDataChange);
    if (fields.rate.vt() == VT_R8) items.SetRate(fields.rate.get());
    if (fields.count.vt() == VT_I4) items.SetCount(fields.count.get());
    items.SetAccess(fields.access);
    if (fields.extraValue2.vt() == VT_R8) items.SetExtraValue2(fields.extraValue2.get());
    if (fields.extraValue1.vt() == VT_R8) items.SetExtraValue1(fields.extraValue1.get());
    if (fields.bitCount.vt() == VT_I4) items.SetBitCount(fields.bitCount.get());
    if (fields.extraText.vt() == VT_BSTR) items.SetExtraText(fields.extraText.get());
    items.SetDataType(fields.dataType);
    if (fields.options.vt() != VT_EMPTY && fields.options.vt() != VT_NULL) items.SetOptions(fields.options.get());
}

enum class CopyOutcome { Made, NameTaken };

// One copy in its own transaction. Throws what the database throws for anything but a taken name.
CopyOutcome MakeCopy(ConfigDatabase& database, const std::string& server, const std::string& device,
                     const std::string& name, const ItemFields& fields) {
    try {
        Transaction transaction(database.Manager());
        database.Items().Select(TRUE, server, device, name);
        WriteItem(database.Items(), fields);
        transaction.Commit();
        return CopyOutcome::Made;
    } catch (const DispatchException& e) {
        if (e.Scode() == moxl::kDuplicateRowScode) return CopyOutcome::NameTaken;
        throw;
    }
}

// The device's item names as the database compares them, read once: a name known to be taken is passed
// over without a failing create, so a device with thousands of numbered copies costs one query, not one
// refused create per copy. A name taken since is still caught by the create.
std::set<std::string> DeviceItemNames(CConfigLibApp& app, const std::string& device) {
    std::set<std::string> names;
    const std::optional<std::string> query = app.LoadString(string_id::kItemListQuery);
    if (!query) return names;
    const std::optional<ComVariant> rows =
        FetchRows(app.Database().Manager(), BindSqlText(*query, {app.ServerName(), device}));
    if (!rows) return names;
    for (LONG row = 0, n = RowCount(rows->get()); row < n; ++row) names.insert(Folded(FieldText(rows->get(), 0, row)));
    return names;
}

}  // namespace

DWORD DuplicateItem(CConfigLibApp& app, const char* device, const char* item, long count) {
    if (!app.IsConnected()) return 1;
    if (count <= 0) return 5;
    const std::string server = app.ServerName();
    const std::string deviceName = device != nullptr ? device : "";
    const std::string itemName = item != nullptr ? item : "";
    ConfigDatabase& database = app.Database();
    try {
        database.Items().Select(FALSE, server, deviceName, itemName);
        const ItemFields fields = ReadItem(database.Items());
        const std::set<std::string> taken = DeviceItemNames(app, deviceName);
        long made = 0;
        for (long suffix = 1; made < count; ++suffix) {
            const std::string name = itemName + std::to_string(suffix);
            if (name.size() >= kConfigNameBufferSize || suffix == std::numeric_limits<long>::max()) return 32800;
            if (taken.count(Folded(name)) != 0) continue;
            if (MakeCopy(database, server, deviceName, name, fields) == CopyOutcome::Made) ++made;
        }
        return 0;
    } catch (...) {
        return 32800;
    }
}

}  // namespace qy::cfg
