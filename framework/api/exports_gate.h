#pragma once
// How every export enters the server, and what keeps a host callback from deadlocking it.
//
// ExportScope, at the top of each export (all but ErrorMsg and the registration entry points):
//   0. once the library's teardown (at exit or unload) has begun, the answer is 32808 and nothing else is
//      touched: the client records, the lock and the tables are being destroyed (TeardownGate below);
//   1. the calling thread gets its client record (thread attach; a record that a terminate detached is
//      replaced by a fresh one);
//   2. the server-state lock is held shared for the scope (a thread that already holds it, such as a
//      synchronous callback inside Wait, only deepens its own hold);
//   3. status() is the server state: 0 lets the export go on, anything else is its answer.
//
// The deadlock this guards against: an initialise or terminate (a writer) takes the lock's entry lock and
// then waits for the shared holds to end; a terminate also waits for the callback thread and the workers. A
// host callback running on one of those threads that then calls an export would queue at the entry lock
// behind the writer that waits for it. So a call from inside a host callback (HostCallbackMark below) that
// holds no hold of its own is counted before it touches the lock, and refused with 32811 while a writer is
// pending; a writer announces itself (WriterAnnouncement) and waits until the counted calls have ended
// before it goes for the lock. Calls from hosts' own threads simply wait for the writer, as they should.
//
// Host callbacks are marked by handing the completions a trampoline in place of the host's function: the
// trampoline marks the running thread for the length of the call. The trampolines form a fixed table keyed
// by the host function (hosts have a handful of callback functions); when the table is full the host's
// function is used unmarked.
#include <cstdint>
#include <utility>

#include "framework/completions/completion.h"
#include "framework/api/server_state_lock.h"
#include "framework/base/status_error.h"
#include "platform/win32/types.h"

namespace qy {

// Counts the calls inside the library's exports, so that the teardown can wait for them to leave, and
// answers 32808 instead once it has begun. InitializeVEXAServer and TerminateVEXAServer enter through it
// alone; every other export through ExportScope.
class TeardownGate {
public:
    TeardownGate() noexcept;
    ~TeardownGate();
    TeardownGate(const TeardownGate&) = delete;
    TeardownGate& operator=(const TeardownGate&) = delete;

    // False once the teardown has begun: the export answers 32808 at once.
    bool open() const noexcept { return open_; }

    // The application object's destructor, before anything is destroyed: no export gets in from now on,
    // and those already inside on other threads are waited for (the calling thread's own are not).
    static void BeginTeardown() noexcept;

private:
    bool open_;
};

class ExportScope {
public:
    ExportScope() noexcept;
    ~ExportScope();
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

    // 0 when the export may go on; else its answer (the server state, 32811 inside a callback while a writer
    // is pending).
    DWORD status() const noexcept { return status_; }

private:
    TeardownGate gate_;
    bool held_ = false;
    bool counted_ = false;
    DWORD status_;
};

// The body of an export: runs body (returning a status) inside an ExportScope when the server is running;
// an exception it lets out becomes its status (32835 without memory).
template <class Body>
DWORD RunExport(Body&& body) noexcept {
    const ExportScope scope;
    if (scope.status() != 0) {
        return scope.status();
    }
    return GuardStatus(std::forward<Body>(body));
}

// Held by InitializeServer and TerminateServer around their exclusive hold: refuses new exports from host
// callbacks and waits until those already inside have left. Several writers may announce at once.
class WriterAnnouncement {
public:
    WriterAnnouncement() noexcept;
    ~WriterAnnouncement();
    WriterAnnouncement(const WriterAnnouncement&) = delete;
    WriterAnnouncement& operator=(const WriterAnnouncement&) = delete;
};

// True while the calling thread runs a host callback that this server delivered.
bool InsideHostCallback() noexcept;

// The callback to give a completion for the host's callback: a marking trampoline, or the host's own when
// every trampoline is taken by other host functions.
CompletionCallback MarkedCallback(CompletionCallback host) noexcept;

// A count from a caller or an item row: 32824 when it is negative as a 32-bit signed value or when count x
// element size of type does not fit in 32 bits; else 0.
DWORD CheckElementCount(std::int64_t count, VARTYPE type) noexcept;

}  // namespace qy
