#pragma once
// Read and Write: the synchronous forms, built on ReadA/WriteA, Wait and Clear under the caller's one
// shared hold, with the server's own synchronous-read completion.
//
// The completion's callback runs on the thread that called Read (inside its Wait), so each Read keeps its
// status and time in a record of the calling thread's own small table, keyed by a number that travels as
// the task's 32-bit user data. No pointer is pushed through the user data, and a nested Read (from a
// synchronous callback inside a Wait) has a record of its own.
#include "platform/win32/types.h"

namespace qy {

// The callback of the synchronous-read completion: stores status and time in the calling thread's record
// named by userData; a result without a record (a host that used the completion itself) is ignored.
void SynchReadCallback(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData);

// The body of Read (time may be null) and Write, called under the export's shared hold with the server
// running: the task's start status when it cannot be started, else the status its completion delivered.
// Failures inside throw for the export to map.
DWORD ReadSynchronously(DWORD point, void* buffer, DWORD size, double* time);
DWORD WriteSynchronously(DWORD point, const void* buffer, DWORD size);

}  // namespace qy
