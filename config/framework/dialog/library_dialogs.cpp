/*
 * Runs a library's record dialogs and turns the way they end into the code the configuration API
 * returns. The entry made here picks a factory by record kind, builds the dialog, runs it modally
 * and copies the names back into the request after OK. On the other paths CopyOut is skipped, so
 * the request keeps the names it came with.
 */
#include "config/framework/dialog/library_dialogs.h"

#include "config/framework/config_lib_app.h"

namespace qy::cfg {
namespace {

constexpr DWORD kNotSupported = 2;
constexpr DWORD kCouldNotRun = 32800;

const DialogFactory& FactoryFor(const LibraryDialogs& dialogs, RecordKind kind) {
    switch (kind) {
        case RecordKind::CommResource: return dialogs.resource;
        case RecordKind::Device: return dialogs.device;
        case RecordKind::Item: break;
    }
    return dialogs.item;
}

DWORD RunLibraryDialog(const LibraryDialogs& dialogs, CConfigLibApp& app, RecordDialogRequest& request) {
    const DialogFactory& factory = FactoryFor(dialogs, request.kind);
    if (!factory) {
        return kNotSupported;
    }
    const ConfigLibraryIdentity& identity = app.Identity();
    // Declared before the dialog, which keeps a reference to it, so it is destroyed after the
    // dialog.
    const DialogLibrary library{identity.serverName, identity.helpFile, &identity.strings};
    const std::unique_ptr<RecordDialog> dialog = factory(library, app.Database(), request);
    if (dialog == nullptr) {
        return kCouldNotRun;
    }
    const int end = dialog->DoModal();
    if (end == -1) {
        return kCouldNotRun;
    }
    // Tested before the end code is compared with IDOK: an unreadable record also ends with
    // IDCANCEL, and the other order would turn its 3 into 5.
    if (dialog->Result() != kDialogOk) {
        return static_cast<DWORD>(dialog->Result());
    }
    if (end != ui::IDOK) {
        // Ended some other way than OK (a host that gave up on it): nothing was written.
        return static_cast<DWORD>(kDialogCancelled);
    }
    dialog->CopyOut(request);
    return static_cast<DWORD>(kDialogOk);
}

}  // namespace

ConfigLibraryIdentity LibraryIdentity(const std::string& serverName, const std::string& helpFile, DWORD procedures,
                                      std::initializer_list<std::pair<UINT, const char*>> texts) {
    ConfigLibraryIdentity identity;
    identity.serverName = serverName;
    identity.helpFile = helpFile;
    identity.supportedProcedures = procedures;
    identity.strings.Set(string_id::kServerName, serverName);
    for (const auto& [id, text] : texts) {
        identity.strings.Set(id, text);
    }
    return identity;
}

DialogEntry OpenLibraryDialogs(LibraryDialogs dialogs) {
    // The factories are captured by value, so the entry does not depend on the caller's
    // LibraryDialogs staying alive.
    return [dialogs = std::move(dialogs)](CConfigLibApp& app, RecordDialogRequest& request) {
        return RunLibraryDialog(dialogs, app, request);
    };
}

}  // namespace qy::cfg
