// yarrock-demo-config: writes the demo's configuration for the simulation server into the active
// configuration database, through the database's dispatch objects and in the order the simulation
// configuration library's dialogs write them: the server row (launch path from the registry), a thread,
// a device on it, and items covering the generators and writable memory cells. The database must exist
// (moxl-create) and the server must be registered (its "Launch" value).
#include <cstdio>
#include <exception>
#include <string>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "framework/api/vexa_api.h"
#include "platform/com/com_api.h"
#include "platform/com/dispatch.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace {

constexpr const char* kServer = "WZ Test";
constexpr const char* kThread = "Thread 1";
constexpr const char* kDevice = "Simulator";
constexpr LONG kDeviceRate = 100;
constexpr double kItemRate = 100.0;

struct DemoItem {
    const char* name;
    const char* address;
    const char* nativeType;
    SHORT access;  // 0 read-only (the generators), 2 read/write (the memory cells)
};

// The native type is the one the item dialog writes for each function.
constexpr DemoItem kItems[] = {
    {"Wave", "SINE:2:4000", "VT_R8", 0},
    {"Ramp", "LINE:0.01:0", "VT_R8", 0},
    {"Noise", "RANDOM:0:100", "VT_R8", 0},
    {"Setpoint", "FLOAT32:1", "VT_R4", 2},
    {"Counter", "INT32:7", "VT_I4", 2},
};

struct Objects {
    IManager manager;
    IVEXAServers servers;
    IGenericResource resources;
    IVEXADevices devices;
    IVEXAItems items;
};

std::string RegistryText(const std::string& key, const char* value) {
    std::string text;
    return qy::RegGetString(HKEY_LOCAL_MACHINE, key, value, text) == 0 ? text : std::string();
}

qy::ComVariant Real(double value) {
    qy::ComVariant variant;
    variant.get().vt = VT_R8;
    variant.get().dblVal = value;
    return variant;
}

qy::ComVariant Long(LONG value) {
    qy::ComVariant variant;
    variant.get().vt = VT_I4;
    variant.get().lVal = value;
    return variant;
}

// Each step in one transaction, rolled back when it fails.
template <class Body>
void InTransaction(const IManager& manager, Body&& body) {
    manager.BeginTrans();
    try {
        body();
        manager.CommitTrans();
    } catch (...) {
        manager.Rollback();
        throw;
    }
}

void WriteServer(const Objects& db, const std::string& launch, const std::string& toolPath) {
    db.servers.Select(TRUE, kServer);
    InTransaction(db.manager, [&] {
        db.servers.SetLaunchPath(launch);
        db.servers.SetConfigToolPath(toolPath);
        db.servers.SetServerFlag(FALSE);
    });
}

void WriteDevice(const Objects& db) {
    db.resources.Select(TRUE, kThread, kServer);
    db.devices.Select(TRUE, kServer, kDevice);
    InTransaction(db.manager, [&] {
        db.devices.SetCommResource(kThread);
        db.devices.SetRate(kDeviceRate);
    });
}

void WriteItem(const Objects& db, const DemoItem& item) {
    db.items.Select(TRUE, kServer, kDevice, item.name);
    InTransaction(db.manager, [&] {
        db.items.SetDevice(kDevice);
        db.items.SetOnDataChange(TRUE);
        db.items.SetRate(Real(kItemRate).get());
        db.items.SetCount(Long(1).get());
        db.items.SetAddress(item.address);
        db.items.SetNativeDataType(item.nativeType);
        db.items.SetAccess(item.access);
    });
}

int Write(Objects& db) {
    const std::string launch = RegistryText(std::string(QY_VEXA_SERVERS_KEY) + "\\" + kServer, QY_VEXA_LAUNCH_VALUE);
    if (launch.empty()) {
        std::fprintf(stderr, "yarrock-demo-config: the server \"%s\" is not registered\n", kServer);
        return 2;
    }
    const std::string path = RegistryText("SOFTWARE\\Tarvex\\QY-Servers", "Active MOXL");
    const std::pair<const char*, qy::DispatchDriver*> bindings[] = {
        {"QYMOXL.IManager", &db.manager},        {"QYMOXL.IVEXAServers", &db.servers},
        {"QYMOXL.IGenericResource", &db.resources}, {"QYMOXL.IVEXADevices", &db.devices},
        {"QYMOXL.IVEXAItems", &db.items},
    };
    for (const auto& [progId, wrapper] : bindings) {
        if (!AttachDispatchByProgID(progId, *wrapper)) {
            std::fprintf(stderr, "yarrock-demo-config: cannot bind %s\n", progId);
            return 2;
        }
    }
    db.manager.OpenDatabase(path, nullptr);
    WriteServer(db, launch, qy::ModulePathOf(reinterpret_cast<const void*>(&Write)));
    WriteDevice(db);
    for (const DemoItem& item : kItems) {
        WriteItem(db, item);
        std::printf("item %s on %s: %s (%s)\n", item.name, kDevice, item.address, item.nativeType);
    }
    db.manager.CloseDatabase();
    std::printf("configured \"%s\" in %s\n", kServer, path.c_str());
    return 0;
}

}  // namespace

int main() {
    if (FAILED(OleInitialize(nullptr))) {
        std::fprintf(stderr, "yarrock-demo-config: cannot initialise OLE\n");
        return 2;
    }
    int result = 2;
    {
        Objects db;
        try {
            result = Write(db);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "yarrock-demo-config: %s\n", error.what());
        }
    }
    OleUninitialize();
    return result;
}
