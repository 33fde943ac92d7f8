// IVEXAItems: one row of the items table, keyed by server, device and item name.
#include "platform/moxl/automation_objects.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/row_object.h"

namespace qy::moxl {

namespace {

// The constructor is the whole class: it describes the items table to RowObject, member by member,
// and keeps nothing itself. A further member needs its DISPID in the contract and its column in
// the table before it can be listed here.
class Items : public RowObject {
public:
    // DISPIDs are numbered per object, so the using directive below must name this object's
    // namespace: kRate is 0x68030006 here but 0x6803000E for a device.
    Items() : RowObject(kItemsProgId, ItemsTable()) {
        using namespace items_dispid;
        AddSelect(kSelect);
        AddColumn(kOnDataChange, "OnDataChange", items::kOnDataChange);
        AddColumn(kItemFlag, "ItemFlag", items::kItemFlag);
        AddColumn(kDataType, "DataType", items::kDataType);
        AddColumn(kNativeDataType, "NativeDataType", items::kNativeDataType);
        AddColumn(kAccess, "Access", items::kAccess);
        AddColumn(kRate, "Rate", items::kRate);
        AddColumn(kAddress, "Address", items::kAddress);
        AddColumn(kName, "Name", items::kItemName);
        // Device, Server and Name are the row's keys, yet they are listed like the plain columns.
        AddColumn(kDevice, "Device", items::kDevice);
        AddColumn(kCount, "Count", items::kCount);
        AddColumn(kBitCount, "BitCount", items::kBitCount);
        AddColumn(kExtraText, "ExtraText", items::kExtraText);
        AddColumn(kExtraValue1, "ExtraValue1", items::kExtraValue1);
        AddColumn(kExtraValue2, "ExtraValue2", items::kExtraValue2);
        AddColumn(kServer, "Server", items::kServer);
        AddColumn(kOptions, "Options", items::kOptions);
        AddDelete(kDelete);
    }
};

}  // namespace

IDispatch* NewItems() { return new Items; }

}  // namespace qy::moxl
