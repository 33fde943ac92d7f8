#include "servers/serial/quarnel/s5_hooks.h"

#include <new>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/objects/tag_tables.h"
#include "platform/com/oleauto.h"
#include "servers/serial/quarnel/protocol/s5_address.h"
#include "servers/serial/quarnel/protocol/s5_status.h"
#include "servers/serial/quarnel/s5_device.h"
#include "servers/serial/quarnel/s5_io_point.h"

namespace qy::quarnel {
namespace {

// Runs make: a status it throws passes on, and so does running out of memory (32835 at the hook's
// wrapper); any other failure becomes `other`, the hook's own code for it.
template <class Make>
DWORD Made(DWORD other, Make&& make) {
    try {
        return make();
    } catch (const StatusError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return other;
    }
}

}  // namespace

const ServerProfile& SiemensHooks::Profile() const {
    static const ServerProfile profile{kServerName, FrameworkRevision::Older, ErrorTextWording{}};
    return profile;
}

DWORD SiemensHooks::NewCommMgr(const std::string& resource, CCommMgr*& out) {
    const DWORD made =
        Made(status::kNetworkConnectionFailed, [&] { return UnitHooks::NewCommMgr(resource, out); });
    // A manager that does not start is a port that cannot be used.
    return made == status::kGeneralFailure ? status::kNetworkConnectionFailed : made;
}

DWORD SiemensHooks::NewDevice(CdbRecordset& row, CDevice*& out) {
    return Made(status::kDeviceOffline, [&] { return UnitHooks::NewDevice(row, out); });
}

DWORD SiemensHooks::NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) {
    return Made(status::kInvalidItemDefinition, [&] { return UnitHooks::NewIOPointFromRecord(row, out); });
}

DWORD SiemensHooks::NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                               CIOPoint*& out) {
    return Made(status::kInvalidItemDefinition,
                [&] { return UnitHooks::NewIOPoint(device, item, count, type, out); });
}

DWORD SiemensHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD, VARTYPE& type,
                                 WORD& access) {
    type = VT_EMPTY;
    access = s5::kAccessReadWrite;
    CDevice* found = nullptr;
    TheDeviceTagTable().Lookup(device, found);
    const auto* siemens = dynamic_cast<CSiemensDevice*>(found);
    s5::S5Address address;
    if (siemens == nullptr || !s5::ParseSiemensAddress(item, address)) {
        return status::kInvalidItemDefinition;
    }
    // A format outside the table has no type and no bytes: no item could be made of it.
    if (s5::SiemensFormatVarType(address.format) == VT_EMPTY) {
        return status::kInvalidItemDefinition;
    }
    if (siemens->Protocol() == s5::kProcedureAS511 && address.area != s5::kDB && address.area != s5::kAB) {
        return status::kInvalidItemDefinition;
    }
    type = s5::SiemensFormatVarType(address.format);
    access = s5::AreaAccess(address.area);
    return status::kSuccess;
}

}  // namespace qy::quarnel
