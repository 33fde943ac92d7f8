/*
 * Keeps at most one configuration database open for the process. AcquireDatabase opens or shares
 * it, and the row objects borrow it through RequireDatabase. Only a weak pointer is stored here,
 * so the leases alone decide how long it lives.
 */
#include "platform/moxl/shared_database.h"

#include <filesystem>
#include <mutex>

#include "platform/moxl/moxl_error.h"

namespace qy::moxl {

namespace {

std::mutex& CurrentLock() {
    static std::mutex lock;
    return lock;
}

std::weak_ptr<Database>& Current() {
    static std::weak_ptr<Database> current;  // guarded by CurrentLock()
    return current;
}

// A path that cannot be examined gives false instead of throwing, so it counts as another file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

DatabaseLease AcquireDatabase(const std::string& path) {
    std::lock_guard hold(CurrentLock());
    if (DatabaseLease open = Current().lock()) {
        if (SameFile(open->path(), path)) return open;
        throw MoxlError(kOtherDatabaseOpen,
                        "The configuration database " + open->path() + " is open in this process; close it first.");
    }
    // If opening throws, Current() is left without a database and a later call can try again.
    DatabaseLease opened(Database::Open(path));
    Current() = opened;
    return opened;
}

DatabaseLease CurrentDatabase() {
    std::lock_guard hold(CurrentLock());
    return Current().lock();
}

DatabaseLease RequireDatabase() {
    DatabaseLease open = CurrentDatabase();
    if (!open) throw MoxlError(kNoDatabase, "No configuration database is open.");
    return open;
}

}  // namespace qy::moxl
