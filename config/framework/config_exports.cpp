// The exported configuration API: each entry point hands over to the framework's operation on the
// library's application object. No exception leaves an entry point.
#include "config/framework/config_api.h"
#include "config/framework/config_lib_app.h"
#include "config/framework/duplicate_item.h"
#include "config/framework/list_queries.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"

using qy::cfg::TheConfigLibApp;

namespace {

// A failure to build the application object itself (out of memory at load) answers as a database failure.
template <class F>
DWORD Guarded(F&& call) {
    // The callables fetch the application object themselves, inside this try. Passed in as an
    // argument it would be built before the try began, and an exception from its constructor would
    // reach the caller.
    try {
        return call();
    } catch (...) {
        // Only exceptions are turned into this code; a result the framework returns passes through
        // unchanged.
        return kConfigDatabaseFailure;
    }
}

}  // namespace

DWORD RegisterServer(const char* databasePath) {
    // The exports and the framework's operations share their names, so each call is qualified with
    // qy::cfg, and the using declaration above brings in TheConfigLibApp alone.
    return Guarded([&] { return qy::cfg::RegisterServer(TheConfigLibApp(), databasePath); });
}
DWORD UnRegisterServer() { return Guarded([] { return qy::cfg::UnRegisterServer(TheConfigLibApp()); }); }
// Answers without fetching the application object, so the result is the same whether or not the
// library is connected.
DWORD EditServer() { return kConfigNotSupported; }

// The buffer travels without its size, so the caller must supply the full 257 bytes: 256
// characters and the NUL.
DWORD RegisterCommResource(char* name) {
    return Guarded([&] { return qy::cfg::RegisterCommResource(TheConfigLibApp(), name); });
}
DWORD UnRegisterCommResource(const char* name) {
    return Guarded([&] { return qy::cfg::UnRegisterCommResource(TheConfigLibApp(), name); });
}
DWORD EditCommResource(char* name) {
    return Guarded([&] { return qy::cfg::EditCommResource(TheConfigLibApp(), name); });
}
DWORD DuplicateCommResource(const char*) { return kConfigNotSupported; }

DWORD RegisterDevice(char* name) { return Guarded([&] { return qy::cfg::RegisterDevice(TheConfigLibApp(), name); }); }
DWORD UnRegisterDevice(const char* device) {
    return Guarded([&] { return qy::cfg::UnRegisterDevice(TheConfigLibApp(), device); });
}
DWORD EditDevice(char* name) { return Guarded([&] { return qy::cfg::EditDevice(TheConfigLibApp(), name); }); }
DWORD DuplicateDevice(const char*) { return kConfigNotSupported; }

// Device and item are two separate name buffers, each needing the full size; the attributes go
// back in a VARIANT that the caller clears.
DWORD RegisterItem(char* device, char* item, VARIANT* attributes) {
    return Guarded([&] { return qy::cfg::RegisterItem(TheConfigLibApp(), device, item, attributes); });
}
DWORD UnRegisterItem(const char* device, const char* item) {
    return Guarded([&] { return qy::cfg::UnRegisterItem(TheConfigLibApp(), device, item); });
}
DWORD EditItem(char* device, char* item, VARIANT* attributes) {
    return Guarded([&] { return qy::cfg::EditItem(TheConfigLibApp(), device, item, attributes); });
}
DWORD DuplicateItem(const char* device, const char* item, long count) {
    return Guarded([&] { return qy::cfg::DuplicateItem(TheConfigLibApp(), device, item, count); });
}

DWORD GetCommResourceList(VARIANT* rows) {
    return Guarded([&] { return qy::cfg::GetCommResourceList(TheConfigLibApp(), rows); });
}
DWORD GetDeviceList(VARIANT* rows) { return Guarded([&] { return qy::cfg::GetDeviceList(TheConfigLibApp(), rows); }); }
DWORD GetItemList(const char* device, VARIANT* rows) {
    return Guarded([&] { return qy::cfg::GetItemList(TheConfigLibApp(), device, rows); });
}

// Reads the mask from the library's identity, with no connection test, so it answers before
// RegisterServer too. A null pointer is accepted: nothing is written and the result is still 0.
DWORD GetSupportedProcedures(DWORD* mask) {
    return Guarded([&] {
        if (mask != nullptr) *mask = TheConfigLibApp().Identity().supportedProcedures;
        return kConfigOk;
    });
}

// Acts on the connection, not on the application object's lifetime: a later RegisterServer goes
// through the same accessor and can connect again.
DWORD Uninitialize() { return Guarded([] { return qy::cfg::Uninitialize(TheConfigLibApp()); }); }
