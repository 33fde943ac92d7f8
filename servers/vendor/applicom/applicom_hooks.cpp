/*
 * Picks the local or image class behind each factory call of the framework, by the run-time class
 * of the device found in the device tag table or of the point handed in. The start hook loads the
 * Applicom library the points transfer through, and the stop hook lets it go. A point is made from
 * a configuration row or from a caller's arguments; both routes look the device up first and
 * return a failed lookup's status unchanged. CheckIOPoint takes the same lookup to the item check
 * but builds no point.
 */
#include "servers/vendor/applicom/applicom_hooks.h"

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/objects/tag_tables.h"
#include "framework/objects/wz_object.h"
#include "servers/vendor/applicom/applicom_library.h"
#include "servers/vendor/applicom/protocol/applicom_item_check.h"

namespace qy::sarnet {

const ServerProfile& ApplicomHooks::Profile() const {
    // A batch is built before the slot of what the worker serves is taken: the batch takes its members'
    // slots itself.
    static const ServerProfile profile{.name = kServerName,
                                       .revision = FrameworkRevision::Current,
                                       .wording = ErrorTextWording{},
                                       .workerOrder = WorkerOrder::GroupBeforeSlot};
    return profile;
}

DWORD ApplicomHooks::ServerStartHook() { return TheApplicomLibrary().Load(applicom::ApplicomLibrary::Binding::Whole); }

DWORD ApplicomHooks::ServerStopHook() {
    applicom::ReleaseItemSyntaxLibraries();
    TheApplicomLibrary().Unload();
    return status::kSuccess;
}

DWORD ApplicomHooks::NewCommMgr(const std::string& resource, CCommMgr*& out) {
    return NewApplicomCommMgr(resource, out);
}

DWORD ApplicomHooks::NewDevice(CdbRecordset& row, CDevice*& out) { return NewApplicomDevice(ReadDeviceRow(row), out); }

// The out pointer is set only on success. An item that fails its check leaves as an exception from
// the point's constructor, not as a returned status, so callers must expect both.
DWORD ApplicomHooks::NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) {
    const ItemRow item = ReadItemRow(row);
    CDevice* device = nullptr;
    if (const DWORD loaded = TheDeviceTagTable().Lookup(item.device, device); loaded != status::kSuccess)
        return loaded;
    if (dynamic_cast<CImageDevice*>(device) != nullptr) {
        out = NewObject<CImageIOPoint>(item);
        return status::kSuccess;
    }
    // A device that loaded but is neither image nor local has no point class here.
    if (dynamic_cast<CLocalDevice*>(device) == nullptr) return status::kInternalError;
    out = NewObject<CLocalIOPoint>(item);
    return status::kSuccess;
}

DWORD ApplicomHooks::NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                                CIOPoint*& out) {
    CDevice* found = nullptr;
    if (const DWORD loaded = TheDeviceTagTable().Lookup(device, found); loaded != status::kSuccess) return loaded;
    if (dynamic_cast<CImageDevice*>(found) != nullptr) {
        out = NewObject<CImageIOPoint>(device, item, count, type);
        return status::kSuccess;
    }
    if (dynamic_cast<CLocalDevice*>(found) == nullptr) return status::kInternalError;
    out = NewObject<CLocalIOPoint>(device, item, count, type);
    return status::kSuccess;
}

// The copy constructors take over the decoded fields, so the item address is not checked again.
DWORD ApplicomHooks::CloneIOPoint(const CIOPoint& source, CIOPoint*& out) {
    if (const auto* local = dynamic_cast<const CLocalIOPoint*>(&source)) {
        out = NewObject<CLocalIOPoint>(*local);
        return status::kSuccess;
    }
    if (const auto* image = dynamic_cast<const CImageIOPoint*>(&source)) {
        out = NewObject<CImageIOPoint>(*image);
        return status::kSuccess;
    }
    return status::kInternalError;
}

DWORD ApplicomHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                  WORD& access) {
    // Cleared before the first return, so a refused item leaves 0 in both.
    type = 0;
    access = 0;
    CDevice* found = nullptr;
    if (const DWORD loaded = TheDeviceTagTable().Lookup(device, found); loaded != status::kSuccess) return loaded;
    applicom::ItemFields fields;
    // Stands when the device is of neither class and both branches below are passed over.
    DWORD refused = status::kTagNotFound;
    if (dynamic_cast<CLocalDevice*>(found) != nullptr) {
        // The caller's real count goes into the check here, whereas a point's constructor passes
        // the largest DWORD and compares the count itself.
        refused = applicom::CheckApplicomItem(item.c_str(), applicom::ItemMode::Local, 0, 0, count, fields);
    } else if (auto* image = dynamic_cast<CImageDevice*>(found)) {
        const auto* channel = dynamic_cast<CImageCommMgr*>(image->GetCommMgr());
        // Without an image channel there is no protocol to check the item against.
        if (channel == nullptr) return status::kTagNotFound;
        refused = applicom::CheckApplicomItem(item.c_str(), applicom::ItemMode::Image, channel->Protocol(),
                                              image->Syntax(), count, fields);
    }
    if (refused != status::kSuccess) return refused;
    type = fields.varType;
    access = static_cast<WORD>(fields.access);
    return status::kSuccess;
}

}  // namespace qy::sarnet
