#pragma once
// The questions the one framework source asks at its revision points: which revision the server in force
// carries (its profile, through the server hooks), so each difference stays a named check at its point.
//
// Threads: any; the profile is fixed while the server runs.
#include "framework/base/server_hooks.h"

namespace qy {

// Tasks with buffers of their own (older_revision.h), callbacks on the worker.
inline bool IsOlderRevision() noexcept { return hook::Profile().revision == FrameworkRevision::Older; }

// Persistent batch advises, the worker's later step order, synchronous serial I/O.
inline bool IsLaterRevision() noexcept { return hook::Profile().revision == FrameworkRevision::Later; }

// The worker lets the unit group before it takes the slot of what the unit returned (WorkerOrder).
inline bool GroupsBeforeSlot() noexcept {
    switch (hook::Profile().workerOrder) {
        case WorkerOrder::GroupBeforeSlot: return true;
        case WorkerOrder::GroupAfterStart: return false;
        default: return IsLaterRevision();
    }
}

// Aligned result slots and counted advises.
inline bool HasWenlowPoints() noexcept { return hook::Profile().wenlow; }

}  // namespace qy
