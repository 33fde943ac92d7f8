/*
 * Gives a test a configured, running Torwick server and takes it down again. Start writes the
 * resource, device and item rows into a new active database through the QYMOXL dispatch objects,
 * then binds and initialises the library, which SetUp must have registered first. The started_
 * flag links the rest: Start sets it last, Terminate clears it, and TearDown stops the server only
 * while it is set.
 */
#include "servers/serial/torwick/tests/torwick_host.h"

#include "framework/configdb/igeneric_resource.h"
#include "platform/moxl/moxl_setup.h"

namespace torwick_test {
namespace {

using namespace qy;

constexpr const char* kServerName = "Torwick";
// The configuration library writes the resource type in capitals; rows are found without regard to case.
constexpr const char* kResourceType = "TORWICK";

ComVariant TextVariant(const std::string& text) {
    ComVariant v;
    DispatchArg<std::string>::Write(text, *v.Receive());
    return v;
}

// VT_R8 goes through dblVal and any other type through lVal, so the second path suits only types
// read from a LONG, such as VT_I4. A plain number owns nothing, so callers need no VariantClear.
VARIANT Number(VARTYPE vt, double value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if (vt == VT_R8) {
        v.dblVal = value;
    } else {
        v.lVal = static_cast<LONG>(value);
    }
    return v;
}

void WriteRows(const std::string& path, const std::vector<ResourceDef>& resources,
               const std::vector<DeviceDef>& devices, const std::vector<ItemDef>& items) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        // The inner block destroys these dispatch objects before CoUninitialize runs, since COM
        // pointers must not be released after it.
        IManager manager;
        IVEXAServers servers;
        IGenericResource resourceRows;
        IVEXADevices deviceRows;
        IVEXAItems itemRows;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IManager", manager));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAServers", servers));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IGenericResource", resourceRows));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXADevices", deviceRows));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAItems", itemRows));
        manager.OpenDatabase(path, nullptr);
        servers.Select(TRUE, kServerName);
        for (const ResourceDef& r : resources) {
            // Select comes before the setters because they act on the row it picked.
            resourceRows.Select(TRUE, r.name, kResourceType);
            resourceRows.SetSettings(TextVariant(r.settings).get());
        }
        for (const DeviceDef& d : devices) {
            deviceRows.Select(TRUE, kServerName, d.name);
            deviceRows.SetProtocol("Torwick");
            deviceRows.SetAddress(d.address);
            deviceRows.SetCommResource(d.resource);
            // Making no setter call leaves the row without a settings value, which is not the same
            // as storing an empty text.
            if (d.settings) {
                deviceRows.SetSettings(TextVariant(*d.settings).get());
            }
        }
        for (const ItemDef& i : items) {
            itemRows.Select(TRUE, kServerName, i.device, i.tag);
            itemRows.SetNativeDataType(i.nativeType);
            itemRows.SetAddress(i.item);
            itemRows.SetOnDataChange(TRUE);
            itemRows.SetRate(Number(VT_R8, 0.0));
            itemRows.SetCount(Number(VT_I4, i.count));
            itemRows.SetAccess(2);
        }
        manager.CloseDatabase();
    }
    CoUninitialize();
}

}  // namespace

std::string LineSettings(const std::string& port) { return port + ":19200:None:8:0"; }

void TorwickHostTest::UseRegistry() { UseInMemoryRegistry(); }

void TorwickHostTest::SetUp() {
    UseRegistry();
    ASSERT_NO_FATAL_FAILURE(hostkit::RegisterServerLibrary(QY_TORWICK_PATH));
}

void TorwickHostTest::TearDown() {
    if (started_) {
        EXPECT_EQ(Terminate(), 0u);
    }
    library_.reset();
}

DWORD TorwickHostTest::Terminate() {
    // Cleared before the call, so TearDown makes no second one whatever status this returns.
    started_ = false;
    return api().TerminateVEXAServer();
}

void TorwickHostTest::Configure(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                                const std::vector<ItemDef>& items) {
    const std::string database = moxl::CreateActiveDatabase(dir_.File("config.db"));
    WriteRows(database, resources, devices, items);
}

void TorwickHostTest::Start(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                            const std::vector<ItemDef>& items) {
    ASSERT_NO_FATAL_FAILURE(Configure(resources, devices, items));
    ASSERT_NO_FATAL_FAILURE(hostkit::BindAndInitialize(kServerName, library_));
    // Reached only when both steps passed; after a failed start TearDown therefore skips
    // Terminate, which needs a bound library_.
    started_ = true;
}

}  // namespace torwick_test
