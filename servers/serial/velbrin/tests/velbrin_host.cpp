/*
 * Prepares and drives the device server for the tests. SetUp provides a registry and has the
 * library register itself there; Configure creates a database and fills it through COM objects;
 * Start then loads the library from the registered path and initialises it. Only after Start can
 * points be created, read and written, because these calls go through the library that Start
 * binds. TearDown terminates the server if it was started and then unloads it.
 */
#include "servers/serial/velbrin/tests/velbrin_host.h"

#include "framework/configdb/igeneric_resource.h"
#include "platform/moxl/moxl_setup.h"

namespace qy::velbrin::test {
namespace {

// Names both the server row in the database and the registry key that Start reads, so it has to
// match what the library registers.
constexpr const char* kServerName = "Velbrin";

ComVariant TextVariant(const std::string& text) {
    ComVariant v;
    DispatchArg<std::string>::Write(text, *v.Receive());
    return v;
}

// Builds a one-dimensional byte array with lower bound 0, the form in which older tools stored
// device settings.
ComVariant ByteArrayVariant(const Bytes& bytes) {
    ComVariant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) {
        BYTE b = bytes[static_cast<std::size_t>(i)];
        SafeArrayPutElement(array, &i, &b);
    }
    // The type must say both array and element type, or a reader would not treat parray as bytes.
    v.get().vt = VT_ARRAY | VT_UI1;
    v.get().parray = array;
    return v;
}

// Only VT_R8 and 32-bit integer types fit here, since everything but VT_R8 goes through lVal. The
// result owns no memory and needs no clearing.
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
        // The objects live in an inner block so that they are released before CoUninitialize ends
        // COM on this thread.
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
        // The server comes first because the resource, device and item rows are all selected under
        // its name.
        servers.Select(TRUE, kServerName);
        for (const ResourceDef& r : resources) {
            resourceRows.Select(TRUE, r.name, kServerName);
            resourceRows.SetSettings(TextVariant("Port=" + r.port + ";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;"
                                                 "Timeout=" + std::to_string(r.timeout))
                                         .get());
        }
        for (const DeviceDef& d : devices) {
            deviceRows.Select(TRUE, kServerName, d.name);
            deviceRows.SetProtocol(d.typeText);
            deviceRows.SetAddress(d.address);
            deviceRows.SetCommResource(d.resource);
            // The temporary variant lasts until the end of the whole statement, so the reference
            // from get() stays valid during the call.
            deviceRows.SetSettings(d.legacyBytes.empty() ? TextVariant(d.settings).get()
                                                         : ByteArrayVariant(d.legacyBytes).get());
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

// The order is fixed, as the settings parser refuses the device type in front. The numbers are not
// checked, which lets a test ask for unusual ones.
std::string Settings(int retries, int type) {
    return "Retry Count=" + std::to_string(retries) + ";Device Type=" + std::to_string(type);
}

void VelbrinHostTest::UseRegistry() { UseInMemoryRegistry(); }

// The registry must be in place before anything registers, so that the entries land in the one the
// test uses. RegisterClasses makes the QYMOXL objects available to WriteRows, and
// DllRegisterServer writes the launch path that Start looks up. This copy of the library is local
// to SetUp; Start binds its own.
void VelbrinHostTest::SetUp() {
    UseRegistry();
    ASSERT_EQ(qy::moxl::RegisterClasses(), S_OK);
    BoundLibrary installer(QY_VELBRIN_PATH);
    ASSERT_TRUE(installer.bound()) << installer.missing();
    ASSERT_EQ(installer.api().DllRegisterServer(), 0);
}

// Termination has to precede the reset, since api() goes through library_. A test that only
// configured, or whose start failed, skips it.
void VelbrinHostTest::TearDown() {
    if (library_ && library_->bound() && started_) {
        EXPECT_EQ(api().TerminateVEXAServer(), 0u);
    }
    library_.reset();
}

void VelbrinHostTest::Configure(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                                const std::vector<ItemDef>& items) {
    const std::string database = moxl::CreateActiveDatabase(dir_.File("config.db"));
    WriteRows(database, resources, devices, items);
}

void VelbrinHostTest::Start(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                            const std::vector<ItemDef>& items) {
    // An ASSERT leaves just the function it stands in, so a fatal failure in Configure has to be
    // checked for here or the start would go on without a database.
    ASSERT_NO_FATAL_FAILURE(Configure(resources, devices, items));
    std::string launch;
    ASSERT_EQ(RegGetString(HKEY_LOCAL_MACHINE, std::string(QY_VEXA_SERVERS_KEY) + "\\" + kServerName,
                           QY_VEXA_LAUNCH_VALUE, launch),
              ERROR_SUCCESS);
    library_ = std::make_unique<BoundLibrary>(launch);
    ASSERT_TRUE(library_->bound()) << library_->missing();
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    // Set after a successful initialisation, so TearDown does not terminate a server that never
    // came up.
    started_ = true;
}

// Passing status means that the caller expects to judge the result itself; without it a refusal
// fails the test. Either way a refused point comes back as 0.
DWORD VelbrinHostTest::Point(const std::string& device, const std::string& item, VARTYPE type, DWORD* status) {
    DWORD point = 0;
    const DWORD result = api().CreateIOPoint(device.c_str(), item.c_str(), 1, type, &point);
    if (status != nullptr) {
        *status = result;
    } else {
        EXPECT_EQ(result, 0u) << item << " on " << device;
    }
    return result == 0 ? point : 0;
}

VelbrinHostTest::Outcome VelbrinHostTest::ReadOnce(DWORD point, DWORD size) {
    // The buffer starts as 0xEE bytes, so those that Read leaves alone can be told from real
    // zeros.
    Outcome outcome{0, Bytes(size, 0xEE)};
    double time = 0.0;
    outcome.status = api().Read(point, outcome.data.data(), size, &time);
    return outcome;
}

DWORD VelbrinHostTest::WriteOnce(DWORD point, const Bytes& data) {
    return api().Write(point, data.data(), static_cast<DWORD>(data.size()));
}

}  // namespace qy::velbrin::test
