#include "framework/api/server_app.h"

#include <algorithm>
#include <mutex>

#include "framework/completions/asynch_cb_completion.h"
#include "framework/api/exports_gate.h"
#include "framework/completions/client.h"
#include "framework/managers/comm_mgr.h"
#include "framework/objects/object_manager.h"
#include "framework/api/server_lifecycle.h"
#include "framework/api/server_state_lock.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"

namespace qy {

namespace {

// The process-wide objects that a terminate touches, built before the application object finishes its
// construction so that they are destroyed after it: statics go in the reverse order of their construction,
// at unload and at exit alike, and the application object's destructor terminates a server the host left
// running (its workers and callback thread then stop while the queues, lists and locks they use still
// exist). Each is built on first use otherwise, which would be after the application object.
void BuildProcessState() noexcept {
    ServerStateLock::Global();
    BuildDefaultHooks();
    CWZObjectMgr::Global();
    TheIOPointTagTable();  // and the device table it refers to
    DestroyAllCommMgrs();  // the manager list: empty at load
    StopAsynchCallbackThread();  // the callback thread's record: no thread runs at load
}

}  // namespace

CVEXASrvrDLL::CVEXASrvrDLL() {
    BuildProcessState();
    InitInstance();
}

CVEXASrvrDLL::~CVEXASrvrDLL() {
    // From here on an export on another thread answers 32808 without touching the client records, the
    // lock or the tables that the teardown is about to destroy; those already inside are waited for.
    TeardownGate::BeginTeardown();
    ExitInstance();
}

bool CVEXASrvrDLL::InitInstance() noexcept {
    AttachCallingThread();
    return CClient::Current() != nullptr;
}

void CVEXASrvrDLL::ExitInstance() noexcept {
    // A host that unloads a running server would leave its workers running code that is about to go.
    if (ServerState() == status::kSuccess) {
        TerminateServer();
    }
    CClient::DetachCurrentThread();
}

void CVEXASrvrDLL::AttachCallingThread() noexcept {
    try {
        const std::shared_ptr<CClient> current = CClient::Current();
        if (current && current->IsAttached()) {
            return;
        }
        if (current) {
            CClient::DetachCurrentThread();
        }
        const std::shared_ptr<CClient> client = CClient::AttachCurrentThread();
        if (!client) {
            return;
        }
        std::lock_guard guard(lock_);
        std::erase_if(attached_, [](const std::weak_ptr<CClient>& known) { return known.expired(); });
        attached_.push_back(client);
    } catch (...) {
        // No memory for the record or its entry: the thread attaches again at its next export.
    }
}

void CVEXASrvrDLL::DetachAllClients() noexcept {
    std::vector<std::weak_ptr<CClient>> attached;
    {
        std::lock_guard guard(lock_);
        attached.swap(attached_);
    }
    for (const std::weak_ptr<CClient>& known : attached) {
        if (const std::shared_ptr<CClient> client = known.lock()) {
            client->Detach();
        }
    }
}

namespace {
// Built at library load, destroyed at unload: the process attach and detach of the library.
CVEXASrvrDLL theApp;
}  // namespace

CVEXASrvrDLL& TheVEXASrvrDLL() { return theApp; }

}  // namespace qy
