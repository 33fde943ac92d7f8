/*
 * Keeps the server state in one atomic word, initially "not initialized"; release stores paired
 * with acquire loads let lock-free readers see the writes made before a state change.
 */
#include "framework/base/server_state.h"

#include <atomic>

#include "framework/base/status_codes.h"

namespace qy {
namespace {

std::atomic<DWORD> serverState{status::kNotInitialized};

}  // namespace

DWORD ServerState() noexcept { return serverState.load(std::memory_order_acquire); }

void SetServerState(DWORD state) noexcept { serverState.store(state, std::memory_order_release); }

bool ServerReleasing() noexcept { return ServerState() == status::kTaskTerminated; }

}  // namespace qy
