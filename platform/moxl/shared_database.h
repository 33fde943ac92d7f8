#pragma once
// The configuration database of this process. Every automation object of the library works on the one
// open file, as the callers expect from the outside database (a transaction begun on the manager covers
// the row objects' writes). Two users in one process (a device server and a configuration library, each
// with its own manager) share that file: each open is a lease, and the file closes when the last lease
// is returned, so neither can close it under the other.
#include <memory>
#include <string>

#include "platform/moxl/database.h"

namespace qy::moxl {

using DatabaseLease = std::shared_ptr<Database>;

// Opens the file as the process's database, or shares it when that same file is open already. Throws
// MoxlError(kCannotOpen) as Database::Open does, and kOtherDatabaseOpen while another file is open.
// Thread-safe.
DatabaseLease AcquireDatabase(const std::string& path);

// The open database, or nullptr when no lease is held. The result keeps the file open only while the
// caller holds it, so take it for one call and let it go. Thread-safe.
DatabaseLease CurrentDatabase();

// As CurrentDatabase, but throws MoxlError(kNoDatabase) when none is open.
DatabaseLease RequireDatabase();

}  // namespace qy::moxl
