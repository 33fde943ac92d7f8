#include "framework/server_app.h"

#include <algorithm>
#include <mutex>

#include "framework/client.h"
#include "framework/server_lifecycle.h"
#include "framework/status_codes.h"

namespace qy {

CVEXASrvrDLL::CVEXASrvrDLL() { InitInstance(); }

CVEXASrvrDLL::~CVEXASrvrDLL() { ExitInstance(); }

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
