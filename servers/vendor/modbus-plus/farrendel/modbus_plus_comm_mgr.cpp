/*
 * Builds the manager of one adapter by fetching its settings text from the configuration database
 * and parsing the adapter number from it.
 */
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_comm_mgr.h"

#include <new>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

namespace qy::farrendel {

CModbusPlusCommMgr::CModbusPlusCommMgr(std::string resource) : CCommMgr(std::move(resource)) {
    std::string text;
    try {
        IGenericResource row;
        if (!AttachDispatchByProgID("QYMOXL.IGenericResource", row)) ThrowStatus(status::kNetworkConnectionFailed);
        row.Select(FALSE, ResourceName(), kServerName);
        text = modbusplus::SettingsTextOfValue(row.GetSettings().get(), true);
    } catch (const std::bad_alloc&) {
        // Lets a lack of memory through as itself; the clause below would turn it into a
        // connection failure.
        throw;
    } catch (...) {
        ThrowStatus(status::kNetworkConnectionFailed);
    }
    // Parsed outside the try, so the parser's own status reaches the caller.
    if (const DWORD read = modbusplus::ModbusPlusAdapterOf(text, adapter_); read != status::kSuccess) {
        ThrowStatus(read);
    }
}

}  // namespace qy::farrendel
