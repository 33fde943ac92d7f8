// IManager: opens and closes the process's configuration database, runs transactions and queries.
//
// Each manager counts its own opens: CloseDatabase gives back one of them and answers FALSE when this
// manager has none, so a second user in the process (another manager, or the same running manager reached
// twice) keeps the file open until its own close.
#include <mutex>
#include <vector>

#include "platform/moxl/automation_errors.h"
#include "platform/moxl/automation_objects.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/query_result.h"
#include "platform/moxl/recordset.h"
#include "platform/moxl/shared_database.h"
#include "platform/win32/registry.h"

namespace qy::moxl {

namespace {

class Manager : public DispatchObject<IDispatch> {
public:
    Manager() : DispatchObject(kManagerProgId) {
        using namespace manager_dispid;
        AddMethod(kBeginTrans, "BeginTrans", [] { Raising([] { RequireDatabase()->BeginTransaction(); }); });
        AddMethod(kCommitTrans, "CommitTrans", [] { Raising([] { RequireDatabase()->CommitTransaction(); }); });
        AddMethod(kRollback, "Rollback", [] { Raising([] { RequireDatabase()->RollbackTransaction(); }); });
        AddMethod(kOpenRecordset, "OpenRecordset",
                  [](std::string sql, SHORT) { return Raising([&] { return OpenRecordset(sql); }); });
        AddMethod(kCloseDatabase, "CloseDatabase", [this] { return CloseDatabase(); });
        AddMethod(kOpenDatabase, "OpenDatabase",
                  [this](std::string path, ComVariant ok) { Raising([&] { OpenDatabase(path, ok); }); });
    }

private:
    // The recordset type (dynaset, snapshot) makes no difference here: every recordset is a read-only
    // copy of the rows.
    static ComPtr<IDispatch> OpenRecordset(const std::string& sql) {
        QueryResult rows = RunReadOnlyQuery(*RequireDatabase(), sql);
        return ComPtr<IDispatch>::Adopt(Recordset::Create(std::move(rows)));
    }

    // ok, when the caller passes one, is a BOOL by reference (VT_BYREF | VT_BOOL); its copy still points at
    // the caller's storage.
    // An empty path opens the active database, the one the registry names.
    void OpenDatabase(const std::string& path, const ComVariant& ok) {
        std::string file = path;
        if (file.empty() && RegGetString(HKEY_LOCAL_MACHINE, kActiveDatabaseKey, kActiveDatabaseValue, file) != ERROR_SUCCESS) {
            throw MoxlError(E_FAIL, std::string("No active configuration database: the registry value \"") +
                                        kActiveDatabaseValue + "\" is missing.");
        }
        DatabaseLease lease = AcquireDatabase(file);
        {
            std::lock_guard hold(mutex_);
            leases_.push_back(std::move(lease));
        }
        if (ok.vt() == (VT_BYREF | VT_BOOL) && ok.get().pboolVal != nullptr) *ok.get().pboolVal = VARIANT_TRUE;
    }

    bool CloseDatabase() {
        DatabaseLease released;  // closes the file, when it is the last lease, after the lock is let go
        std::lock_guard hold(mutex_);
        if (leases_.empty()) return false;
        released = std::move(leases_.back());
        leases_.pop_back();
        return true;
    }

    std::mutex mutex_;
    std::vector<DatabaseLease> leases_;  // guarded by mutex_
};

}  // namespace

IDispatch* NewManager() { return new Manager; }

}  // namespace qy::moxl
