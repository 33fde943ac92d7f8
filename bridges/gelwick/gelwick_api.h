#pragma once
// libgelwick.so's exports: a process-control host (Pontrel, or a Graphlon program) binds device servers by
// name under ids of its own, one tag per configured item, gets every value through Pontrel's input queue or
// the value queue, and writes tags in batches. C calling convention; handles are the Graphlon host's forms
// (platform/graphlonrt), char tables with int32 rows and width at 0 and 4 and the rows from 8.
#include <cstdint>

#include "platform/graphlonrt/graphlon_runtime.h"

extern "C" {

// 1 when the server runs with its tags and the database was closed again, else 0 (each failure posted).
std::uint8_t ProxyInitServer(const char* server, std::int32_t serverId, GnHandle devices, GnHandle items,
                             const std::int16_t* valueKinds, const std::int16_t* accessModes, std::int32_t unused1,
                             std::int32_t unused2, const std::int32_t* onChange, const std::int32_t* tagIds,
                             GnOccurrence valueOccurrence, GnOccurrence errorOccurrence);
// all >= 1: every server; else the one with that id, its name into the handle. 1 done, 0 unknown id or a
// single server's failed teardown.
std::uint8_t ShutdownServer(std::int32_t serverId, GnHandle name, std::int32_t all, std::int32_t* remaining);
// 1 processed, 32800 for an unknown or idle server or values shorter than the tag ids.
std::int32_t WriteToDevice(std::int32_t serverId, GnHandle tagIds, GnHandle values, const std::uint8_t* kinds,
                           GnHandle texts);
// The value queue's entries into the four arrays, then empty: 0 or the host's resize refusal.
std::int32_t TransferToGN(GnHandle tagIds, GnHandle values, GnHandle times, GnHandle statuses);
// The latest failure: 0 or the host's resize refusal.
std::int32_t SrvErrToGN(GnHandle source, GnHandle message, double* time, std::int32_t* status, std::uint8_t* flag);

}  // extern "C"
