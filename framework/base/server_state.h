#pragma once
// The server state word: 32808 while the server is not initialised, 0 while it runs, and, for a server whose
// profile asks for it (ServerProfile::stoppingStateDuringRelease), 0x8000 while TerminateVEXAServer releases
// the server's objects. The lifecycle (server_lifecycle.cpp) writes it under the exclusive server-state hold;
// anyone reads it without a lock: the exports under their shared hold, and the workers and a unit's library
// threads during the release, which must not wait for the hold the terminating thread keeps.
//
// Threads: any.
#include "platform/win32/types.h"

namespace qy {

// The state now: 0 running, else the status every export answers.
DWORD ServerState() noexcept;
// The lifecycle's writes.
void SetServerState(DWORD state) noexcept;
// TerminateVEXAServer is releasing the objects (state 0x8000): a unit's grouping leaves its tasks alone.
bool ServerReleasing() noexcept;

}  // namespace qy
