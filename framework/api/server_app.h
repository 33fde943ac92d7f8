#pragma once
// CVEXASrvrDLL: the device-server library's one application object, built when the library is loaded
// (InitInstance) and destroyed when it is unloaded (ExitInstance). It serves no COM class.
//
// Client records follow threads. A shared library gets no thread-attach call on Linux, so a thread attaches
// the first time it enters the library through an export (and the loading thread at load); its record goes
// when the thread ends (platform/win32/thread_attach.h, through CClient). The application object remembers
// every record it attached so that a terminate can detach them all: results still listed for a caller then
// never reach it after the server has been torn down and built anew. A thread whose record was detached
// that way gets a fresh one at its next export.
//
// Threads: every member may be called from any thread.
#include <memory>
#include <vector>

#include "platform/win32/sync.h"

namespace qy {

class CClient;

class CVEXASrvrDLL {
public:
    CVEXASrvrDLL();
    ~CVEXASrvrDLL();
    CVEXASrvrDLL(const CVEXASrvrDLL&) = delete;
    CVEXASrvrDLL& operator=(const CVEXASrvrDLL&) = delete;

    // Process attach: the loading thread's client record. False when it could not be made (the thread
    // then attaches at its first export).
    bool InitInstance() noexcept;
    // Process detach: the calling thread's record goes.
    void ExitInstance() noexcept;

    // Thread attach for the calling thread, made on its first export; a record detached by a terminate is
    // replaced. Without memory the thread goes on without one (its synchronous results are dropped).
    void AttachCallingThread() noexcept;
    // Detaches every record attached so far, dropping the results listed in them undelivered. Terminate,
    // under the exclusive server-state hold.
    void DetachAllClients() noexcept;

private:
    CriticalSection lock_;
    std::vector<std::weak_ptr<CClient>> attached_;  // guarded by lock_
};

// The library's application object.
CVEXASrvrDLL& TheVEXASrvrDLL();

}  // namespace qy
