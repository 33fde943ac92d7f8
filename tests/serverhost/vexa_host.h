#pragma once
// A test host for a device-server library, doing what a real host does: the library registers itself
// ("Launch"), a real configuration database is made with the stand-in and filled through the dispatch
// wrappers, its path is named in "Active MOXL", and the library is bound from the "Launch" value as every
// host binds it (hosts/binding). Everything lives in a private in-memory registry and a private directory.
// Header-only: it is used only by the tests that load the test device server.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "framework/api/vexa_api.h"
#include "hosts/binding/server_binding.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/moxl/tests/temp_dir.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace qy::test {

using namespace std::chrono_literals;
constexpr auto kDeadline = 10s;  // generous: every wait in these tests normally ends in milliseconds

constexpr const char* kServer = "QYTestServer";
constexpr DWORD kNotInitialized = 32808;
constexpr DWORD kInfinite = 0xFFFFFFFFu;
constexpr VARTYPE kUI2 = 18;

inline std::string ServerKey() { return host::ServerKey(kServer); }

// Every entry point, resolved by name.
using VexaApi = host::VexaEntryPoints;

// The library loaded from a path (or from a server's "Launch" value) as every host binds it, all entry
// points resolved; bound() is false when the load or any entry point failed (missing() names every missing
// one).
class BoundLibrary : public host::ServerBinding {
public:
    using ServerBinding::ServerBinding;

    bool bound() const { return Ok(); }
    const std::string& missing() const { return Error(); }
    const VexaApi& api() const { return EntryPoints(); }
};

struct DeviceRowDef {
    std::string name;
    std::string address;
    std::string resource;
    std::string protocol = "memory";
};

struct ItemRowDef {
    std::string device;
    std::string tag;
    std::string item;
    LONG count = 1;
    SHORT access = 2;
    bool onChange = true;
    double rate = 1000.0;
    std::string nativeType = "VT_UI2";
};

// The configuration every host test starts from.
inline std::vector<DeviceRowDef> StandardDevices() {
    return {{"PLC1", "1", "MEM1"}, {"PLC2", "2", "MEM2"}, {"Empty", "4", "MEM1"}, {"Broken", "9", "MEM3", "unreachable"}};
}
inline std::vector<ItemRowDef> StandardItems() {
    return {{"PLC1", "Tank", "R0", 2, 2, true, 250.0},
            {"PLC1", "Level", "R4", 1, 0, false, 1000.0},
            {"PLC2", "Tank", "R0", 1},
            {"PLC1", "Fault", "E32896", 1, 0},
            {"Broken", "Valve", "R1", 1}};
}

// Fills the active database through the dispatch wrappers, as a configuration library writes it. COM is
// initialised only for the length of the call, so the server can take its own apartment afterwards.
inline void WriteConfiguration(const std::string& path, bool withServerRow, const std::vector<DeviceRowDef>& devices,
                               const std::vector<ItemRowDef>& items) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        IManager manager;
        IVEXAServers servers;
        IVEXADevices deviceRows;
        IVEXAItems itemRows;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IManager", manager));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAServers", servers));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXADevices", deviceRows));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAItems", itemRows));
        manager.OpenDatabase(path, nullptr);
        if (withServerRow) {
            servers.Select(TRUE, kServer);
        }
        for (const DeviceRowDef& d : devices) {
            deviceRows.Select(TRUE, kServer, d.name);
            deviceRows.SetProtocol(d.protocol);
            deviceRows.SetAddress(d.address);
            deviceRows.SetCommResource(d.resource);
        }
        for (const ItemRowDef& i : items) {
            itemRows.Select(TRUE, kServer, i.device, i.tag);
            itemRows.SetNativeDataType(i.nativeType);
            itemRows.SetAddress(i.item);
            itemRows.SetOnDataChange(i.onChange ? TRUE : FALSE);
            VARIANT rate;
            VariantInit(&rate);
            rate.vt = VT_R8;
            rate.dblVal = i.rate;
            itemRows.SetRate(rate);
            VARIANT count;
            VariantInit(&count);
            count.vt = VT_I4;
            count.lVal = i.count;
            itemRows.SetCount(count);
            itemRows.SetAccess(i.access);
        }
        manager.CloseDatabase();
    }
    CoUninitialize();
}

// A transfer a test holds: the item string "P<in>,<out>" makes the test unit's read write one byte to
// <out> when it starts and then wait for one byte on <in>.
class PipeGate {
public:
    PipeGate() {
        EXPECT_EQ(::pipe(open_), 0);
        EXPECT_EQ(::pipe(arrived_), 0);
    }
    ~PipeGate() {
        for (int fd : {open_[0], open_[1], arrived_[0], arrived_[1]}) ::close(fd);
    }
    PipeGate(const PipeGate&) = delete;
    PipeGate& operator=(const PipeGate&) = delete;

    std::string Item() const { return "P" + std::to_string(open_[0]) + "," + std::to_string(arrived_[1]); }
    // Blocks until a transfer has reached the gate.
    void WaitArrival() {
        char byte = 0;
        EXPECT_EQ(::read(arrived_[0], &byte, 1), 1);
    }
    // Lets one transfer through.
    void Open() {
        const char byte = 'o';
        EXPECT_EQ(::write(open_[1], &byte, 1), 1);
    }

private:
    int open_[2] = {-1, -1};
    int arrived_[2] = {-1, -1};
};

// What the callbacks of a test saw, in order, with a condition to wait on. Callbacks are plain functions, so
// the record is process-wide; each test clears it first.
struct Delivery {
    DWORD item;
    DWORD status;
    WORD first;  // the first element of the caller's buffer as the callback saw it
    double time;
    DWORD userData;
    std::thread::id thread;
};

class Deliveries {
public:
    static Deliveries& Get() {
        static Deliveries deliveries;
        return deliveries;
    }
    static void Record(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
        WORD first = 0;
        if (buffer != nullptr && size >= sizeof first) std::memcpy(&first, buffer, sizeof first);
        Get().Add({item, status, first, time, userData, std::this_thread::get_id()});
    }
    void Add(const Delivery& d) {
        std::lock_guard lock(mutex_);
        list_.push_back(d);
        changed_.notify_all();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        list_.clear();
    }
    std::vector<Delivery> List() {
        std::lock_guard lock(mutex_);
        return list_;
    }
    bool WaitCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return list_.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> list_;
};

// The fixture: a registered, configured, bound test device server, not yet initialised. api() is the bound
// library's entry points. The server is terminated at the end of each test.
class HostTest : public ::testing::Test {
public:
    // Makes the database anew with these rows and names it in "Active MOXL".
    void Configure(bool withServerRow, const std::vector<DeviceRowDef>& devices, const std::vector<ItemRowDef>& items) {
        std::remove(databasePath_.c_str());
        databasePath_ = moxl::CreateActiveDatabase(databasePath_);
        WriteConfiguration(databasePath_, withServerRow, devices, items);
    }

protected:
    void SetUp() override {
        UseInMemoryRegistry();
        {
            // The configuration database registers its classes as any in-process server does.
            const HMODULE moxl = LoadLibrary("libqymoxl.so");
            ASSERT_NE(moxl, nullptr);
            const auto registerMoxl = reinterpret_cast<PFN_DllRegisterServer>(GetProcAddress(moxl, "DllRegisterServer"));
            ASSERT_NE(registerMoxl, nullptr);
            ASSERT_EQ(registerMoxl(), S_OK);
            FreeLibrary(moxl);
        }
        {
            BoundLibrary installer(QY_TEST_SERVER_PATH);
            ASSERT_TRUE(installer.bound()) << installer.missing();
            ASSERT_EQ(installer.api().DllRegisterServer(), 0);
        }
        databasePath_ = dir_.File("config.db");
        Configure(true, StandardDevices(), StandardItems());
        library_ = std::make_unique<BoundLibrary>(host::LaunchKey{ServerKey()});
        ASSERT_TRUE(library_->bound()) << library_->missing();
    }

    void TearDown() override {
        if (library_ && library_->bound()) {
            api().TerminateVEXAServer();
        }
        library_.reset();
    }

    const VexaApi& api() const { return library_->api(); }

    DWORD Tag(const char* item, const char* device) const {
        DWORD point = 0;
        EXPECT_EQ(api().CreateTagIOPoint(item, device, &point), 0u) << item << " on " << device;
        return point;
    }

    // An advise ends as a host ends it: Stop, its final result, Clear.
    void EndAdvise(DWORD advise) const {
        EXPECT_EQ(api().Stop(advise), 0u);
        EXPECT_EQ(api().Wait(advise, kInfinite), 0u);
        EXPECT_EQ(api().Clear(advise), 0u);
    }

    static DWORD StopHookRuns() {
        DWORD runs = 0;
        RegGetDword(HKEY_LOCAL_MACHINE, ServerKey(), "Stop Hook Runs", runs);
        return runs;
    }

    moxl::testing::TempDir dir_;
    std::string databasePath_;
    std::unique_ptr<BoundLibrary> library_;
};

}  // namespace qy::test
