#pragma once
// IManager: the configuration database itself (open and close the file, transactions, queries).
// Each method is one Invoke with the member's fixed DISPID; a failure throws qy::DispatchException (the
// database's SCODE and text) or qy::OleException, and the wrapper never catches. One thread at a time.
#include <string>

#include "platform/com/dispatch_driver.h"

class IManager : public qy::DispatchDriver {
public:
    void BeginTrans() const;
    void CommitTrans() const;
    void Rollback() const;
    // type: 2 dynaset (device servers), 4 snapshot (configuration libraries). The object handed out may be
    // empty ("no recordset"); read it through CdbRecordset.
    qy::ComPtr<IDispatch> OpenRecordset(const std::string& sql, SHORT type) const;
    BOOL CloseDatabase() const;
    // ok may be null.
    void OpenDatabase(const std::string& path, BOOL* ok) const;
};
