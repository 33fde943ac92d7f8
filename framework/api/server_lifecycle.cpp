#include "framework/api/server_lifecycle.h"

#include <atomic>

#include "framework/configload/config_load.h"
#include "framework/api/exports_gate.h"
#include "framework/api/exports_synch.h"
#include "framework/base/server_hooks.h"
#include "framework/api/server_state_lock.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/completions/synch_cb_completion.h"
#include "framework/base/time_base.h"
#include "framework/objects/wz_object.h"
#include "platform/com/com_api.h"
#include "platform/win32/thread.h"

namespace qy {
namespace {

std::atomic<DWORD> synchReadCompletion{0};

// OLE for the length of the configuration load; a failed initialisation is not paired with an
// uninitialise, so the thread's count stays as the caller left it.
class OleForLoad {
public:
    OleForLoad() : result_(OleInitialize(nullptr)) {}
    ~OleForLoad() {
        if (ok()) {
            OleUninitialize();
        }
    }
    OleForLoad(const OleForLoad&) = delete;
    OleForLoad& operator=(const OleForLoad&) = delete;
    bool ok() const { return result_ == S_OK || result_ == S_FALSE; }

private:
    HRESULT result_;
};

// Everything a failure after the database is open leaves behind goes, and the unit's stop hook runs.
DWORD Unwind(DWORD failure) noexcept {
    CloseConfigDatabase();
    ReleaseServerObjects();
    hook::ServerStopHook();
    return failure;
}

// The steps from the server row to the synchronous-read completion; the database is open.
DWORD LoadAndPrepare(const std::string& server) noexcept {
    DWORD status = FindServerRecord(server);
    if (status == status::kSuccess) {
        status = LoadDevices(server);
    }
    if (status == status::kSuccess) {
        status = LoadItems(server);
    }
    if (status != status::kSuccess) {
        return Unwind(status);
    }
    CloseConfigDatabase();
    ::Sleep(0);
    status = GuardStatus([] {
        synchReadCompletion.store(NewObject<CSynchCBCompletion>(&SynchReadCallback)->Handle());
        return status::kSuccess;
    });
    return status == status::kSuccess ? status : Unwind(status);
}

}  // namespace

DWORD SynchReadCompletion() noexcept { return synchReadCompletion.load(); }

DWORD InitializeServer() noexcept {
    if (ServerStateLock::Global().HoldDepth() > 0) {
        // Only a running server's callback holds the lock here.
        return status::kAlreadyInitialized;
    }
    if (InsideHostCallback()) {
        // A callback thread waiting for the exclusive hold would keep every Wait for its deliveries, and so
        // every shared hold, from ever ending.
        return status::kShutdown;
    }
    const WriterAnnouncement announcement;
    const ExclusiveServerHold hold;
    if (ServerState() != status::kNotInitialized) {
        return status::kAlreadyInitialized;
    }
    const OleForLoad ole;
    if (!ole.ok()) {
        return status::kGeneralFailure;
    }
    InitTimeBase();
    DWORD status = hook::ServerStartHook();
    if (status != status::kSuccess) {
        return status;
    }
    status = OpenConfigDatabase();
    if (status != status::kSuccess) {
        return status;
    }
    status = LoadAndPrepare(hook::Profile().name);
    if (status == status::kSuccess) {
        SetServerState(status::kSuccess);
    }
    return status;
}

DWORD TerminateServer() noexcept {
    if (ServerStateLock::Global().HoldDepth() > 0 || InsideHostCallback()) {
        // It would wait for the very hold or callback it is called from.
        return status::kShutdown;
    }
    const WriterAnnouncement announcement;
    const ExclusiveServerHold hold;
    const DWORD state = ServerState();
    if (state != status::kSuccess) {
        return state;
    }
    // Workers finishing their drain and a unit's library threads read it without the hold this thread keeps.
    if (hook::Profile().stoppingStateDuringRelease) {
        SetServerState(status::kTaskTerminated);
    }
    DWORD status = ReleaseServerObjects();
    if (status == status::kSuccess) {
        synchReadCompletion.store(0);
        status = hook::ServerStopHook();
    }
    // A release or stop hook that failed leaves the server running.
    SetServerState(status == status::kSuccess ? status::kNotInitialized : status::kSuccess);
    return status;
}

}  // namespace qy
