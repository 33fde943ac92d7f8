/*
 * Connects a configuration library to its database and undoes that again. Connecting binds the
 * dispatch wrappers and then opens the file through the manager; disconnecting closes the file
 * first, because the close needs the manager still bound, and then releases the wrappers.
 * Exceptions from the dispatch calls become FALSE or 32800. The opened flag records whether there
 * is an open to give back, the connected flag whether the whole sequence succeeded.
 */
#include "config/framework/config_database.h"

#include <filesystem>
#include <system_error>

#include "framework/configload/configdb/attach_dispatch.h"
#include "platform/moxl/moxl_contract.h"

namespace qy::cfg {

namespace {

// A path that cannot be resolved is compared as given instead of raising an error.
std::filesystem::path Resolved(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path) : resolved;
}

}  // namespace

ConfigDatabase::~ConfigDatabase() {
    // The result is dropped, as a destructor has nobody to report it to.
    if (connected_) DisconnectConfigDatabase();
}

BOOL ConfigDatabase::CreateDispatchObjects() {
    qy::DispatchDriver* const wrappers[] = {&manager_, &servers_, &devices_, &items_, &genericResource_, &serial_};
    const char* const progIds[] = {moxl::kManagerProgId, moxl::kServersProgId,         moxl::kDevicesProgId,
                                   moxl::kItemsProgId,   moxl::kGenericResourceProgId, moxl::kSerialProgId};
    for (std::size_t i = 0; i < std::size(wrappers); ++i) {
        if (!AttachDispatchByProgID(progIds[i], *wrappers[i])) {
            ReleaseDispatchObjects();
            return FALSE;
        }
    }
    return TRUE;
}

BOOL ConfigDatabase::ReleaseDispatchObjects() {
    try {
        qy::DispatchDriver* const wrappers[] = {&servers_, &devices_, &items_, &genericResource_, &serial_, &manager_};
        for (qy::DispatchDriver* wrapper : wrappers) {
            // The test lets this run after a partial bind, or a second time, without touching
            // unbound wrappers.
            if (wrapper->IsBound()) wrapper->ReleaseDispatch();
        }
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL ConfigDatabase::OpenDatabaseFile(const char* path) {
    if (path == nullptr || !manager_.IsBound()) return FALSE;
    try {
        manager_.OpenDatabase(path, nullptr);
        opened_ = true;
        path_ = path;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL ConfigDatabase::CloseDatabaseFile() {
    // Closing without an open of our own would give back another user's open of the same database.
    if (!opened_ || !manager_.IsBound()) return FALSE;
    // Cleared before the call, so a close that fails or throws is not tried a second time.
    opened_ = false;
    try {
        return manager_.CloseDatabase();
    } catch (...) {
        return FALSE;
    }
}

DWORD ConfigDatabase::ConnectConfigDatabase(const char* path) {
    try {
        // A FALSE here leaves the manager unbound, which the open below reports.
        CreateDispatchObjects();
        if (!OpenDatabaseFile(path)) {
            ReleaseDispatchObjects();
            return 32800;
        }
        connected_ = true;
        return 0;
    } catch (...) {
        ReleaseDispatchObjects();
        return 32800;
    }
}

DWORD ConfigDatabase::DisconnectConfigDatabase() {
    DWORD result = 0;
    try {
        // The flag is tested first because CloseDatabaseFile also answers FALSE when there is
        // nothing to close, which would count as a failure here. The release below runs even when
        // the close failed.
        if (opened_ && !CloseDatabaseFile()) result = 32800;
        if (!ReleaseDispatchObjects()) result = 32800;
    } catch (...) {
        result = 32800;
    }
    connected_ = false;
    opened_ = false;
    path_.clear();
    return result;
}

bool ConfigDatabase::IsConnectedTo(const char* path) const {
    if (!connected_ || path == nullptr) return false;
    // Identical spelling settles the question without asking the file system; otherwise two
    // spellings of one file, such as a relative and a full path, still match.
    return path_ == path || Resolved(path_) == Resolved(path);
}

}  // namespace qy::cfg
