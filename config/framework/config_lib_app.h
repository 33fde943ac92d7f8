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
#include <functional>
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog_entry.h"
#include "config/framework/string_table.h"
#include "platform/com/oleauto.h"

namespace qy::cfg {

// What GetSupportedProcedures reports for every serial device server's library: the same operations.
inline constexpr DWORD kSerialLibraryProcedures = 0x5FFBC;

// What a library keeps in step with its rows outside the database (a settings file its device server reads
// beside them). Each hook is optional; one that throws fails its entry point with 32800.
struct RecordUpkeep {
    // The rows GetCommResourceList and GetDeviceList fetched, (field, row) as they hand them out, before they
    // do: a hook may bring the outside copy in step with them.
    std::function<void(const VARIANT& rows)> resourcesListed;
    std::function<void(const VARIANT& rows)> devicesListed;
    // After UnRegisterCommResource and UnRegisterDevice deleted the row of that name (not when the delete
    // failed, so the outside copy stays while the row does).
    std::function<void(const std::string& name)> resourceDeleted;
    std::function<void(const std::string& name)> deviceDeleted;
};

struct ConfigLibraryIdentity {
    // The server's registered name: the server key of every device and item row the library writes and
    // the type of its communication resources (string 400 of its table).
    std::string serverName;
    std::string helpFile;          // the dialogs' help file; empty when the library has none
    DWORD supportedProcedures = 0; // what GetSupportedProcedures reports
    StringTable strings = FrameworkStrings();
    RecordUpkeep upkeep;
    // The library's own GetCommResourceList, for a library whose resources are kept elsewhere and mirrored into
    // rows when listed; it answers every case itself (not connected too). Empty: the rows of the query.
    std::function<DWORD(CConfigLibApp& app, VARIANT* rows)> commResourceList;
    // Whether RegisterServer writes the server row's flag (FALSE); a library whose server row carries none
    // leaves the column as it is.
    bool writesServerFlag = true;
    // The on-data-change flag of the item attributes that RegisterItem and EditItem hand out, when it is set
    // (VT_BOOL); a library whose caller reads it as the number 1 gives 1.
    VARIANT_BOOL attributeTrue = VARIANT_TRUE;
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
