#pragma once
// CConfigLibApp: the application object of one configuration library: its identity (the server it
// configures, its help file, its string table, its procedure mask), its dialog, and its connection to the
// configuration database. The framework's entry points (config_api.h) act on TheConfigLibApp(), which each
// library defines once:
//
//     qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
//         static CConfigLibApp app(MyIdentity(), MyDialog);
//         return app;
//     }
//
// Used on the configuration utility's thread only; no locks.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog_entry.h"
#include "config/framework/string_table.h"

namespace qy::cfg {

// What GetSupportedProcedures reports for every serial device server's library: the same operations.
inline constexpr DWORD kSerialLibraryProcedures = 0x5FFBC;

struct ConfigLibraryIdentity {
    // The server's registered name: the server key of every device and item row the library writes and
    // the type of its communication resources (string 400 of its table).
    std::string serverName;
    std::string helpFile;          // the dialogs' help file; empty when the library has none
    DWORD supportedProcedures = 0; // what GetSupportedProcedures reports
    StringTable strings = FrameworkStrings();
};

class CConfigLibApp {
public:
    // dialog may be empty: the Register* and Edit* entry points then answer 2 (not supported).
    CConfigLibApp(ConfigLibraryIdentity identity, DialogEntry dialog);

    const ConfigLibraryIdentity& Identity() const { return identity_; }
    const std::string& ServerName() const { return identity_.serverName; }
    std::optional<std::string> LoadString(UINT id) const { return identity_.strings.Find(id); }

    ConfigDatabase& Database() { return database_; }
    bool IsConnected() const { return database_.IsConnected(); }

    const DialogEntry& Dialog() const { return dialog_; }
    void SetDialog(DialogEntry dialog) { dialog_ = std::move(dialog); }

    // The recordsets handed out by the database are always asked for their DAO recordset interface here
    // (what the libraries do on the later systems), so this answers TRUE.
    static BOOL IsNT5OrLater() { return TRUE; }

private:
    ConfigLibraryIdentity identity_;
    DialogEntry dialog_;
    ConfigDatabase database_;
};

// The library's one application object; defined by each configuration library.
CConfigLibApp& TheConfigLibApp();

}  // namespace qy::cfg
