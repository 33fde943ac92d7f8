/*
 * Opens a database through a COM manager object, in two ways. BridgeDatabase stays attached to a
 * manager and three further server objects from a successful Open until Close, while
 * QueryActiveDatabase attaches a manager of its own for one query. Both prepare COM on the calling
 * thread before they attach anything, and both return 0 on success.
 */
#include "bridges/brannock/bridge_database.h"

#include <exception>

#include "bridges/brannock/bridge_texts.h"
#include "bridges/hostforms/host_forms.h"
#include "bridges/orlemont/orlemont_query.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "platform/com/dispatch_driver.h"
#include "platform/win32/thread.h"

namespace qy::bridges {
namespace {

constexpr std::int32_t kDatabaseUnreachable = 32832;
constexpr std::size_t kBridgeCellText = 256;
constexpr std::size_t kFailureText = 255;
// A program's thread runs the device servers' initialisation too, which wants a single-threaded apartment.
constexpr DWORD kProgramThread = COINIT_APARTMENTTHREADED;

// Hands back the code as well, so a catch block can report and return in one statement. A
// 300-character text is cut to its first 255; a shorter one passes whole, since substr stops at
// the end.
std::int32_t QueryFailed(std::string_view text, GnHandle error) {
    CopyToHostString(text.substr(0, kFailureText), error);
    return kTextResizeRefused;
}

}  // namespace

void EnsureProgramThreadCom() { orlemont::EnsureThreadCom(kProgramThread); }

// A failed attach and a failed open give the same code, and both go through Close first so that no
// half-attached set remains.
std::int32_t BridgeDatabase::Open(const std::string& path) {
    orlemont::EnsureThreadCom(kProgramThread);
    try {
        if (!orlemont::AttachServerObjects(manager_, servers_, devices_, items_)) {
            Close();
            return kDatabaseUnreachable;
        }
        manager_.OpenDatabase(path, nullptr);
        return 0;
    } catch (...) {
        Close();
        return kDatabaseUnreachable;
    }
}

void BridgeDatabase::Close() {
    try {
        // The database must be closed while the manager is still bound; an exception here is
        // swallowed so that the releases below still run.
        if (manager_.IsBound()) manager_.CloseDatabase();
    } catch (...) {
        // A database that will not close is let go with its manager.
    }
    servers_.ReleaseDispatch();
    devices_.ReleaseDispatch();
    items_.ReleaseDispatch();
    manager_.ReleaseDispatch();
    Sleep(0);
}

std::int32_t QueryActiveDatabase(const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table,
                                 GnHandle error) {
    if (sql == nullptr || rows == nullptr || columns == nullptr || table == nullptr || error == nullptr) {
        SetHostErrorText(kNullArguments, error);
        return kTextResizeRefused;
    }
    std::string path;
    if (!ReadActiveDatabasePath(path)) {
        SetHostErrorText(kNoActiveDatabase, error);
        return kNoActiveDatabase;
    }
    orlemont::EnsureThreadCom(kProgramThread);
    IManager manager;
    if (!manager.AttachDispatchByProgID("QYMOXL.IManager")) {
        SetHostErrorText(kDatabaseUnreachable, error);
        return kDatabaseUnreachable;
    }
    // The manager's open ends with its release, on every path.
    try {
        manager.OpenDatabase(path, nullptr);
        // NoRecordset returns the same code as null arguments or a thrown failure, so only the
        // error text tells them apart.
        switch (orlemont::WriteQueryTable(manager, sql, rows, columns, table, kBridgeCellText)) {
            case orlemont::QueryTable::NoRecordset: SetHostErrorText(kNoResults, error); return kTextResizeRefused;
            case orlemont::QueryTable::Refused: SetHostErrorText(kValuesResizeRefused, error); return kValuesResizeRefused;
            case orlemont::QueryTable::Written: break;
        }
        manager.CloseDatabase();
        manager.ReleaseDispatch();
        Sleep(0);
        return 0;
    } catch (const CdbException& failure) {
        return QueryFailed(failure.Description(), error);
    } catch (const std::exception& failure) {
        return QueryFailed(failure.what(), error);
    } catch (...) {
        // An unknown exception carries no text to copy, so the error handle is left as it was.
        return kTextResizeRefused;
    }
}

}  // namespace qy::bridges
