#pragma once
// How a configuration library hands its dialogs to the configuration API: one factory for each kind of
// record, building the library's dialog for a request (a new record, or the existing one the request names).
// The entry point the library registers with its application object (CConfigLibApp's dialog) builds the
// dialog, runs it modally through the installed dialog services (a window for a person, the scripted host for
// a non-interactive run or a test) and, after OK, takes the record's names back from it.
//
//     static CConfigLibApp app(MyIdentity(), OpenLibraryDialogs({MakeCommDialog, MakeDeviceDialog, MakeItemDialog}));
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <memory>
#include <optional>

#include "config/framework/config_database.h"
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/record_dialog.h"
#include "config/framework/dialog_entry.h"

namespace qy::cfg {

// Builds the dialog for the request: isNew, and for an existing record its names (an item's device too).
// library and database outlive the dialog.
using DialogFactory = std::function<std::unique_ptr<RecordDialog>(
    const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request)>;

// The factory of a resource or device dialog whose constructors take (library, manager, row wrapper) for a new
// record and (name, library, manager, row wrapper) for an existing one; row picks the wrapper.
template <class Dialog, class Row>
DialogFactory NamedRecordFactory(Row& (ConfigDatabase::*row)()) {
    return [row](const DialogLibrary& library, ConfigDatabase& database,
                 const RecordDialogRequest& request) -> std::unique_ptr<RecordDialog> {
        if (request.isNew) return std::make_unique<Dialog>(library, database.Manager(), (database.*row)());
        return std::make_unique<Dialog>(request.name, library, database.Manager(), (database.*row)());
    };
}

struct LibraryDialogs {
    DialogFactory resource;
    DialogFactory device;
    DialogFactory item;
};

// A library's identity: its server's name (also its string 400), help file and procedure mask, and its
// texts (tooltips, messages) on top of the framework's.
ConfigLibraryIdentity LibraryIdentity(const std::string& serverName, const std::string& helpFile, DWORD procedures,
                                      std::initializer_list<std::pair<UINT, const char*>> texts);

// The name of the record a request edits; nullopt for a new record.
inline std::optional<std::string> ExistingRecordName(const RecordDialogRequest& request) {
    return request.isNew ? std::nullopt : std::optional<std::string>(request.name);
}

// The factory of a dialog class built as Dialog(library, database, request).
template <class Dialog>
DialogFactory MakeDialogFactory() {
    return [](const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request) {
        return std::make_unique<Dialog>(library, database, request);
    };
}

// The factory of a device dialog class built as Dialog(library, database, resources, request), whose
// resource list comes from the library's application object.
template <class Dialog>
DialogFactory MakeDeviceDialogFactory(CConfigLibApp& (*app)()) {
    return [app](const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request) {
        return std::make_unique<Dialog>(library, database, [app] { return CommResourceNames(app()); }, request);
    };
}

// The dialog entry for these dialogs. It answers the dialog's result (0 OK, 3 unreadable, 5 cancelled);
// 32800 when the dialog could not run; 2 (not supported) for a kind without a factory.
DialogEntry OpenLibraryDialogs(LibraryDialogs dialogs);

}  // namespace qy::cfg
