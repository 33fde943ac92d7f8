#pragma once
// libbrannock.so's exports: Graphlon programs open sessions on device servers by name, name configured
// items as tags, read, write and advise them, and collect each result after its occurrence fired. C calling
// convention; texts are zero-terminated; handles are the host's (platform/graphlonrt). Every export answers
// 0 or a status: the device servers' codes with the server's text, or the bridge's own (6 to 13, and 32800
// for a null argument) with the bridge's text, in the error string handle.
//
// Identifiers (sessions, advises) are opaque, never 0 and never reused while the library is loaded; a tag
// identifier is the device server's point handle, an operation identifier the server's task handle.
#include <cstdint>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/win32/types.h"

extern "C" {

std::int32_t wzgn_initialize(const char* server, std::uint32_t* session, GnHandle error);
std::int32_t wzgn_terminate(std::uint32_t session, GnHandle error);

std::int32_t wzgn_create_tag(std::uint32_t session, const char* device, const char* item, std::uint32_t* tag,
                             GnHandle error);
std::int32_t wzgn_read(std::uint32_t session, std::uint32_t tag, std::uint32_t* operation, GnOccurrence occurrence,
                       GnHandle error);
std::int32_t wzgn_write(std::uint32_t session, std::uint32_t tag, std::uint32_t* operation, GnOccurrence occurrence,
                        GnHandle values, GnHandle error);
// advise: 0 starts an advise (its identifier is stored there); an advise's identifier asks after it
// (exists set to 1; 32768 with its last values once it has ended). reserved is neither read nor written.
std::int32_t wzgn_start_advise(std::uint32_t session, std::uint32_t tag, std::uint32_t* advise, std::int32_t rate,
                               std::int32_t onChange, GnOccurrence occurrence, std::int32_t* exists, GnHandle values,
                               double* time, std::uint32_t reserved, GnHandle error);
std::int32_t wzgn_stop_advise(std::uint32_t session, std::uint32_t advise, GnHandle error);
std::int32_t wzgn_service_advise_callback(std::uint32_t session, std::uint32_t* advise, GnHandle values, double* time,
                                          std::int32_t* ended, GnHandle error);
std::int32_t wzgn_service_read_callback(std::uint32_t session, std::uint32_t operation, GnHandle values, double* time,
                                        GnHandle error);
std::int32_t wzgn_service_write_callback(std::uint32_t session, std::uint32_t operation, double* time, GnHandle error);

// The active configuration database's path; 0 with the handle untouched when none is registered.
std::int32_t wzgn_active_moxl(GnHandle path);
// A query of the active database into a text table (cells of at most 256 bytes, "NULL" for a null field).
std::int32_t wzgn_query(const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table, GnHandle error);

HMODULE SetGNRTModule(HMODULE module);

}  // extern "C"
