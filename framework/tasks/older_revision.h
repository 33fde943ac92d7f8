#pragma once
// The older framework revision (the Torwick, Siemens and Mitsubishi servers) at its named points in the one
// framework source. Its tasks keep their own value buffers instead of a ring sized by the item's buffer
// count: a read or write one buffer, an advise two used alternately (the value being delivered and the
// previous one it is compared with). Here those buffers are the ring's slots, so the rest of the engine
// stays one; the buffer count (attribute 2) is not consulted, and since every result is handed over before
// the advise's next cycle takes a slot (callbacks run in the worker, synchronous results are held apart,
// see held_result.h), taking a slot never fails and 32807 is never reported.
//
// Asynchronous-callback completions have no thread of their own in this revision: the worker that
// completes a task calls the host's callback (asynch_cb_completion.cpp).
//
// Threads: any; the profile is fixed while the server runs.
#include "framework/tasks/revision_points.h"

namespace qy {

// The buffers each task kind keeps in the older revision.
inline constexpr int kOlderReadSlots = 1;
inline constexpr int kOlderWriteSlots = 1;
inline constexpr int kOlderAdviseSlots = 2;

}  // namespace qy
