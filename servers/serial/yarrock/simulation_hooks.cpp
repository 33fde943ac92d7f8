#include "servers/serial/yarrock/simulation_hooks.h"

#include "framework/base/status_codes.h"
#include "framework/objects/wz_object.h"
#include "framework/configload/config_load.h"
#include "servers/serial/yarrock/item_definition.h"
#include "servers/serial/yarrock/simulation_function_map.h"
#include "servers/serial/yarrock/test_comm_mgr.h"
#include "servers/serial/yarrock/test_device.h"
#include "servers/serial/yarrock/test_io_point.h"

namespace qy::yarrock {

const ServerProfile& SimulationHooks::Profile() const {
    static const ServerProfile profile{
        kServerName,
        FrameworkRevision::Current,
        ErrorTextWording{
            .productWord = "VEXA", .internalErrorProductWord = "VEXA", .itemWording = ItemWording::IOPoint},
    };
    return profile;
}

DWORD SimulationHooks::ServerStartHook() { return status::kSuccess; }

DWORD SimulationHooks::ServerStopHook() {
    TheSimulationFunctionMap().Clear();
    return status::kSuccess;
}

DWORD SimulationHooks::NewCommMgr(const std::string& resource, CCommMgr*& out) {
    return NewStartedCommMgr<CTestCommMgr>(out, resource);
}

DWORD SimulationHooks::NewDevice(CdbRecordset& row, CDevice*& out) {
    out = NewObject<CTestDevice>(ReadDeviceRow(row));
    return status::kSuccess;
}

DWORD SimulationHooks::NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) {
    out = NewObject<CTestIOPoint>(ReadItemRow(row));
    return status::kSuccess;
}

DWORD SimulationHooks::NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                                  CIOPoint*& out) {
    out = NewObject<CTestIOPoint>(device, item, count, type);
    return status::kSuccess;
}

DWORD SimulationHooks::LoadServerErrorText(DWORD, std::string&) { return status::kInvalidStatusCode; }

DWORD SimulationHooks::CheckIOPoint(const std::string&, const std::string& item, DWORD count, VARTYPE& type,
                                    WORD& access) {
    return CheckItem(item, count, type, access);
}

}  // namespace qy::yarrock
