#pragma once
// DialogEntry: how the configuration API opens a library's dialog. The Register* and Edit* entry points
// build one request, call the library's dialog with it on the caller's thread and, after OK, copy the names
// (and for items the attributes) from the request back to the caller. The dialogs themselves are each
// library's; tests and the stand-in libraries replace them with scripted ones.
//
// Contract of a dialog:
//   - it runs modally on the calling thread and returns 0 after OK, 3 when it cannot read the existing
//     record it was asked to edit (it then writes nothing), 5 after Cancel;
//   - it reads and writes the rows through the library's database (CConfigLibApp::Database), which is
//     connected for the whole call;
//   - after OK it leaves the record's name in `name` (and for an item its device in `device` and its main
//     fields in `item`); names are at most kConfigNameBufferSize - 1 bytes, a longer one is refused by the
//     entry point (32800) rather than cut;
//   - it may throw: the entry point answers 32800.
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/types.h"

namespace qy::cfg {

class CConfigLibApp;

enum class RecordKind { CommResource, Device, Item };

// The fields of an item that RegisterItem and EditItem hand back as the attribute array.
struct ItemAttributes {
    std::string address;
    std::string nativeDataType;  // a VARTYPE name such as "VT_UI2"
    LONG count = 1;
    BOOL onDataChange = FALSE;
    double rate = 0.0;  // milliseconds
    // The rate as the text typed, handed out instead of the number (a BSTR) by a library whose caller reads it
    // so; nullopt: the number.
    std::optional<std::string> rateText = std::nullopt;
};

struct RecordDialogRequest {
    RecordKind kind = RecordKind::CommResource;
    bool isNew = true;       // false: edit the record named by device/name
    std::string device;      // items: the owning device (in and out)
    std::string name;        // the record's name (in for an edit, out after OK)
    ItemAttributes item;     // items: out after OK
};

using DialogEntry = std::function<DWORD(CConfigLibApp& app, RecordDialogRequest& request)>;

}  // namespace qy::cfg
