/*
 * Opens the configuration database through the manager, looks up a server's launch path and lets
 * the objects go again. Exceptions raised inside the try blocks become 32800 or false. Connect has
 * to come first: until the servers object is bound, a lookup answers false. Disconnect can also
 * follow a failed Connect, since it closes the database only through a bound manager.
 */
#include "bridges/gelwick/proxy_database.h"

#include "bridges/orlemont/orlemont_query.h"
#include "platform/win32/thread.h"

namespace qy::bridges::gelwick {
namespace {

constexpr std::int32_t kDatabaseFailed = 32800;

}  // namespace

std::int32_t ProxyDatabase::Connect() {
    // The device servers' initialisation runs on this thread too and wants a single-threaded apartment.
    orlemont::EnsureThreadCom(COINIT_APARTMENTTHREADED);
    try {
        if (!orlemont::AttachServerObjects(manager_, servers_, devices_, items_)) return kDatabaseFailed;
        BOOL opened = FALSE;
        manager_.OpenDatabase("", &opened);
        return opened ? 0 : kDatabaseFailed;
    } catch (...) {
        return kDatabaseFailed;
    }
}

std::int32_t ProxyDatabase::Disconnect() {
    std::int32_t result = 0;
    servers_.ReleaseDispatch();
    devices_.ReleaseDispatch();
    items_.ReleaseDispatch();
    try {
        if (manager_.IsBound()) manager_.CloseDatabase();
    } catch (...) {
        // The failure is only noted here, so that the manager is still released below.
        result = kDatabaseFailed;
    }
    manager_.ReleaseDispatch();
    Sleep(0);
    return result;
}

bool ProxyDatabase::GetServerLaunchPath(const std::string& server, std::string& path) const {
    try {
        if (!servers_.IsBound()) return false;
        servers_.Select(FALSE, server);
        std::string found = servers_.GetLaunchPath();
        path.swap(found);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace qy::bridges::gelwick
