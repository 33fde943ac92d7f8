// IVEXADevices: one row of the devices table, keyed by server and device name.
#include "platform/moxl/automation_objects.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/row_object.h"

namespace qy::moxl {

namespace {

// The class adds no state or behaviour of its own. Its constructor hands RowObject the devices
// table and ties each DISPID and member name to a column of it.
class Devices : public RowObject {
public:
    Devices() : RowObject(kDevicesProgId, DevicesTable()) {
        using namespace devices_dispid;
        AddColumn(kProtocol, "Protocol", devices::kProtocol);
        AddSelect(kSelect);
        AddColumn(kAddress, "Address", devices::kAddress);
        AddColumn(kRate, "Rate", devices::kRate);
        AddColumn(kDeviceFlag1, "DeviceFlag1", devices::kDeviceFlag1);
        AddColumn(kDeviceFlag2, "DeviceFlag2", devices::kDeviceFlag2);
        AddColumn(kServer, "Server", devices::kServer);
        AddColumn(kCommResource, "CommResource", devices::kCommResource);
        // The member is called Name but its column is kDeviceName. The devices:: prefix matters
        // throughout this list, as a bare kAddress would mean the DISPID.
        AddColumn(kName, "Name", devices::kDeviceName);
        AddColumn(kSettings, "Settings", devices::kSettings);
        AddDelete(kDelete);
    }
};

}  // namespace

IDispatch* NewDevices() { return new Devices; }

}  // namespace qy::moxl
