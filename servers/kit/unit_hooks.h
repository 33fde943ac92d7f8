#pragma once
// The hooks every unit answers alike, as one class template over the unit's own types: a started manager
// of CommMgr for each resource (the serial manager, an Ethernet unit's own, a vendor library's), the unit's
// Device and IOPoint made with NewObject, and the unit's texts for its status codes. A unit derives its
// hooks class from UnitHooks and states only what is its own: the profile, the item check, and any hook it
// answers otherwise (see framework/base/server_hooks.h for the contract of each hook and the rules the
// framework's wrappers apply).
//
// Device is built from the current device row (the row itself, or the fields ReadDeviceRow reads from it),
// IOPoint from the current item row (the row itself, or ReadItemRow's fields) or from CreateIOPoint's
// arguments. StatusText gives the
// unit's text of a code, empty where it has none; nullptr when the unit has no texts at all (the
// framework's default answers).
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/configload/config_load.h"
#include "framework/managers/comm_mgr.h"
#include "framework/objects/wz_object.h"

namespace qy::kit {

// StatusText: a std::string_view (*)(DWORD code) noexcept, or nullptr. CommMgr: what carries the unit's
// requests; every unit names its own.
template <class Device, class IOPoint, auto StatusText, class CommMgr>
class UnitHooks : public ServerHooks {
public:
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override {
        return NewStartedCommMgr<CommMgr>(out, resource);
    }

    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override {
        // (Devices are made with new and released through the framework: their destructors are not public.)
        if constexpr (requires { new Device(row); }) {
            out = NewObject<Device>(row);
        } else {
            out = NewObject<Device>(ReadDeviceRow(row));
        }
        return status::kSuccess;
    }

    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override {
        // (A point that reads columns beyond ReadItemRow's is built from the row itself.)
        if constexpr (requires { new IOPoint(row); }) {
            out = NewObject<IOPoint>(row);
        } else {
            out = NewObject<IOPoint>(ReadItemRow(row));
        }
        return status::kSuccess;
    }

    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override {
        out = NewObject<IOPoint>(device, item, count, type);
        return status::kSuccess;
    }

    DWORD LoadServerErrorText(DWORD code, std::string& text) override {
        if constexpr (std::is_null_pointer_v<decltype(StatusText)>) {
            return ServerHooks::LoadServerErrorText(code, text);
        } else {
            const std::string_view found = StatusText(code);
            if (found.empty()) {
                return status::kInvalidStatusCode;
            }
            text = found;
            return status::kSuccess;
        }
    }
};

}  // namespace qy::kit
