// ISerial: one row of the legacy serial-resource table, keyed by resource name.
#include "platform/moxl/automation_objects.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/row_object.h"

namespace qy::moxl {

namespace {

class Serial : public RowObject {
public:
    // Unqualified names such as kParity are DISPIDs from serial_dispid, while serial::kParity is
    // the column position; swapping them would compile but address the wrong column. The resource
    // name gets no property, so a row cannot be renamed through this object.
    Serial() : RowObject(kSerialProgId, SerialTable()) {
        using namespace serial_dispid;
        AddColumn(kParity, "Parity", serial::kParity);
        AddColumn(kBaudRate, "BaudRate", serial::kBaudRate);
        AddColumn(kDataBits, "DataBits", serial::kDataBits);
        AddColumn(kStopBits, "StopBits", serial::kStopBits);
        AddColumn(kTimeout, "Timeout", serial::kTimeout);
        AddColumn(kPort, "Port", serial::kPort);
        AddSelect(kSelect);
        AddDelete(kDelete);
    }
};

}  // namespace

IDispatch* NewSerial() { return new Serial; }

}  // namespace qy::moxl
