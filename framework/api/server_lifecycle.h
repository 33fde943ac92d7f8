#pragma once
// The server's lifecycle: the server state every export reads, InitializeVEXAServer and TerminateVEXAServer,
// and the synchronous-read completion that Read and Write use.
//
// State (server_state.h): 32808 (not initialised) from library load until an initialisation succeeds, 0 while
// running, 0x8000 while a terminate releases the objects when the server's profile asks for it, 32808 again
// after a successful terminate. Written only under the exclusive server-state hold, read under shared holds
// (an atomic, so a read outside a hold is safe too).
//
// Initialisation runs, under the exclusive hold: OLE, time base, start hook, configuration load (config_load.h),
// then creates the synchronous-read completion BEFORE it publishes the state, so no Read can find the server
// running without its completion; any failure after the database is open unwinds everything it built and runs
// the stop hook, leaving 32808. OLE is held only while the configuration is loaded.
//
// Termination releases every object (communication managers first, so every queued task gets its final
// result), drops the results still waiting in the callers' records, runs the stop hook and sets 32808.
//
// Neither may run from inside one of the server's own callbacks or under this thread's own shared hold: it
// would wait for itself. Such a call answers 32811 (32809 for an initialise under the thread's own hold, which
// only a running server's synchronous callback has).
#include "framework/base/server_state.h"
#include "platform/win32/types.h"

namespace qy {

// The handle of the synchronous-read completion; 0 while the server is not running.
DWORD SynchReadCompletion() noexcept;

// The two lifecycle exports. Any thread; never throw.
DWORD InitializeServer() noexcept;
DWORD TerminateServer() noexcept;

}  // namespace qy
