/*
 * Ties the server's life cycle to the RSLinx library: the start hook loads and initialises it, the
 * stop hook shuts it down, and error texts are drawn from it in between. Devices ask for a manager
 * by resource name, and the first request that succeeds makes the one that later requests receive.
 * Both the start and the stop hook clear that pointer, so a restarted server makes a new manager.
 */
#include "servers/vendor/allen-bradley/ab_hooks.h"

#include <cstdio>

#include "framework/base/status_codes.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/objects/tag_tables.h"
#include "framework/objects/wz_object.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"

namespace qy::wenlow {

const ServerProfile& WenlowHooks::Profile() const {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const ServerProfile profile{.name = kServerName,
                                       .revision = FrameworkRevision::Current,
                                       .wording = ErrorTextWording{.itemWording = ItemWording::IOPoint},
                                       .wenlow = true,
                                       .workerOrder = WorkerOrder::GroupBeforeSlot,
                                       .stoppingStateDuringRelease = true};
    return profile;
}

DWORD WenlowHooks::ServerStartHook() {
    manager_ = nullptr;
    if (const DWORD loaded = Dtl().Load(); loaded != status::kSuccess) {
        std::fprintf(stderr, "Allen-Bradley (RSLinx): %s\n", Dtl().Failure().c_str());
        return loaded;
    }
    return ab::DtlStatusToError(Dtl().Api().Init(kMaxDefinitions));
}

DWORD WenlowHooks::ServerStopHook() {
    manager_ = nullptr;
    if (Dtl().Loaded()) {
        // The order matters: once the library is uninitialised no completion can arrive, so
        // abandoned transactions can be forgotten, and only then may the library's code be
        // unloaded.
        Dtl().Api().Uninit(0);
        Transactions().ForgetAbandoned();
        Dtl().Unload();
    }
    return status::kSuccess;
}

DWORD WenlowHooks::NewCommMgr(const std::string& resource, CCommMgr*& out) {
    out = nullptr;
    if (manager_ == nullptr) {
        if (const DWORD made = NewStartedCommMgr<CRSLINXMgr>(out, resource); made != status::kSuccess) {
            return made;
        }
        // Stored only after a successful start, so a failed attempt leaves the pointer null and
        // the next device tries again.
        manager_ = static_cast<CRSLINXMgr*>(out);
    }
    out = manager_;
    return status::kSuccess;
}

DWORD WenlowHooks::LoadServerErrorText(DWORD code, std::string& text) {
    // A text may be asked for while the library is not loaded, so it is loaded on demand; if that
    // fails, the code is reported as having no text.
    if (!Dtl().Loaded() && Dtl().Load() != status::kSuccess) return status::kInvalidStatusCode;
    return ab::LoadServerErrorText(Dtl().Api(), code, text);
}

DWORD WenlowHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD, VARTYPE& type,
                                WORD& access) {
    // Cleared first, so that a failed device lookup leaves both outputs at zero.
    type = 0;
    access = 0;
    CDevice* found = nullptr;
    if (const DWORD loaded = TheDeviceTagTable().Lookup(device, found); loaded != status::kSuccess) return loaded;
    const auto* controller = dynamic_cast<const CABDevice*>(found);
    // The cast gives null both for a null device and for one of another class, and either is
    // reported as an unknown tag.
    if (controller == nullptr) return status::kTagNotFound;
    const ab::ABItemCheck check = ab::CheckABItem(controller->PlcType(), item);
    type = check.type;
    access = static_cast<WORD>(check.access);
    return status::kSuccess;
}

}  // namespace qy::wenlow
