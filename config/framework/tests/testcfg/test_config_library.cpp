// A configuration library for the tests: the framework with a scripted dialog in place of real ones.
//
// The dialog follows QY_TEST_DIALOG, "key=value" pairs separated by "|" (values may hold ";" and "="):
//   result=N    end with N (5 Cancel, 3 unreadable) and write nothing; default 0 (OK)
//   name=X      the record's name after OK (a new record's name, or an edited record's new name)
//   device=X    an item's device after OK (default: the device asked for)
//   settings=X  a resource's or device's settings text
//   resource=X  a device's communication resource
//   address=X, type=VT_x, count=N, change=0|1, rate=N   an item's fields
//   throw=1     throw out of the dialog
// As the real dialogs do, it creates or renames the row first, then writes the fields in one transaction,
// and answers 3 when the record to edit cannot be selected.
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "config/framework/config_lib_app.h"
#include "config/framework/transaction.h"

namespace {

using qy::cfg::CConfigLibApp;
using qy::cfg::RecordDialogRequest;
using qy::cfg::RecordKind;

std::map<std::string, std::string> Script() {
    std::map<std::string, std::string> script;
    const char* text = std::getenv("QY_TEST_DIALOG");
    std::string rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('|'), rest.size());
        const std::string pair = rest.substr(0, end);
        rest.erase(0, std::min(end + 1, rest.size()));
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos) script[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    return script;
}

std::string Value(const std::map<std::string, std::string>& script, const std::string& key, std::string fallback) {
    const auto found = script.find(key);
    return found != script.end() ? found->second : fallback;
}

qy::ComVariant Text(const std::string& text) {
    qy::ComVariant value;
    qy::DispatchArg<std::string>::Write(text, *value.Receive());
    return value;
}

// select(create) selects the edited row or creates the new one; write() writes the fields.
template <class Row, class Select, class Write>
DWORD Edit(CConfigLibApp& app, const Row& row, bool isNew, const std::string& newName, Select&& select,
           Write&& write) {
    if (isNew) {
        select(TRUE);
    } else {
        try {
            select(FALSE);
        } catch (...) {
            return 3;
        }
        row.SetName(newName);
    }
    qy::cfg::Transaction transaction(app.Database().Manager());
    write();
    transaction.Commit();
    return 0;
}

DWORD ScriptedDialog(CConfigLibApp& app, RecordDialogRequest& request) {
    const auto script = Script();
    if (script.count("throw") != 0) throw std::runtime_error("the dialog failed");
    const DWORD result = static_cast<DWORD>(std::stoul(Value(script, "result", "0")));
    if (result != 0) return result;
    const std::string server = app.ServerName();
    const std::string old = request.name;
    const std::string name = Value(script, "name", old);
    auto& db = app.Database();
    DWORD outcome = 0;
    switch (request.kind) {
        case RecordKind::CommResource: {
            auto& row = db.GenericResource();
            outcome = Edit(
                app, row, request.isNew, name,
                [&](BOOL create) { row.Select(create, create ? name : old, server); },
                [&] { row.SetSettings(Text(Value(script, "settings", "")).get()); });
            break;
        }
        case RecordKind::Device: {
            auto& row = db.Devices();
            outcome = Edit(
                app, row, request.isNew, name,
                [&](BOOL create) { row.Select(create, server, create ? name : old); },
                [&] {
                    row.SetCommResource(Value(script, "resource", ""));
                    row.SetSettings(Text(Value(script, "settings", "")).get());
                });
            break;
        }
        case RecordKind::Item: {
            auto& row = db.Items();
            request.item.address = Value(script, "address", "40001");
            request.item.nativeDataType = Value(script, "type", "VT_UI2");
            request.item.count = std::stol(Value(script, "count", "1"));
            request.item.onDataChange = Value(script, "change", "0") == "1" ? TRUE : FALSE;
            request.item.rate = std::stod(Value(script, "rate", "1000"));
            outcome = Edit(
                app, row, request.isNew, name,
                [&](BOOL create) { row.Select(create, server, request.device, create ? name : old); },
                [&] {
                    row.SetAddress(request.item.address);
                    row.SetNativeDataType(request.item.nativeDataType);
                    qy::ComVariant count;
                    count.Receive()->vt = VT_I4;
                    count.get().lVal = request.item.count;
                    row.SetCount(count.get());
                    row.SetOnDataChange(request.item.onDataChange);
                    qy::ComVariant rate;
                    rate.Receive()->vt = VT_R8;
                    rate.get().dblVal = request.item.rate;
                    row.SetRate(rate.get());
                });
            request.device = Value(script, "device", request.device);
            break;
        }
    }
    if (outcome == 0) request.name = name;
    return outcome;
}

}  // namespace

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(
        [] {
            ConfigLibraryIdentity identity;
            identity.serverName = QY_TEST_SERVER_NAME;
            identity.supportedProcedures = 0x5FFBC;
            return identity;
        }(),
        ScriptedDialog);
    return app;
}
