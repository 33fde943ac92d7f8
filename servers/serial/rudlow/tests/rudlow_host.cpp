/*
 * Builds a configuration database, loads the server library against it and reads points the way a
 * host does. SetUp chooses the registry and then registers the library in it; Configure creates
 * the database and fills its rows; Start adds binding and initialisation, which TearDown undoes.
 * ReadAsync gets its result from a C-style callback through a thread-local pointer, so it depends
 * on the callback running on the waiting thread.
 */
#include "servers/serial/rudlow/tests/rudlow_host.h"

#include <cstdio>
#include <mutex>

#include "framework/configdb/igeneric_resource.h"
#include "platform/moxl/moxl_setup.h"

namespace qy::rudlow::test {
namespace {

constexpr const char* kServerName = "Rudlow";

ComVariant TextVariant(const std::string& text) {
    ComVariant v;
    DispatchArg<std::string>::Write(text, *v.Receive());
    return v;
}

ComVariant ByteArrayVariant(const Bytes& bytes) {
    ComVariant v;
    // The vector's lower bound is 0, so array indexes equal those of bytes, and empty input gives
    // an array with no elements.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) {
        BYTE b = bytes[static_cast<std::size_t>(i)];
        SafeArrayPutElement(array, &i, &b);
    }
    v.get().vt = VT_ARRAY | VT_UI1;
    v.get().parray = array;
    return v;
}

// Returns void because the ASSERT macros leave a function with a plain return; callers notice a
// failure through ASSERT_NO_FATAL_FAILURE.
void WriteRows(const std::string& path, const std::vector<ResourceDef>& resources,
               const std::vector<DeviceDef>& devices, const std::vector<ItemDef>& items) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        // The inner block ends the wrappers' lives before CoUninitialize, as COM objects must be
        // released while COM is still initialised.
        IManager manager;
        IVEXAServers servers;
        IGenericResource resourceRows;
        IVEXADevices deviceRows;
        IVEXAItems itemRows;
        HRESULT hr = 0;
        ASSERT_TRUE(manager.AttachDispatchByProgID("QYMOXL.IManager", &hr)) << std::hex << hr;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAServers", servers));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IGenericResource", resourceRows));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXADevices", deviceRows));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAItems", itemRows));
        manager.OpenDatabase(path, nullptr);
        // Rows are written from the top down: resources, devices and items name the server,
        // devices name their resource, and items name their device.
        servers.Select(TRUE, kServerName);
        for (const ResourceDef& r : resources) {
            resourceRows.Select(TRUE, r.name, kServerName);
            resourceRows.SetSettings(
                TextVariant("Port=" + r.port + ";BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=" +
                            std::to_string(r.timeout))
                    .get());
        }
        for (const DeviceDef& d : devices) {
            deviceRows.Select(TRUE, kServerName, d.name);
            deviceRows.SetProtocol("Modbus RTU");
            deviceRows.SetAddress(d.address);
            deviceRows.SetCommResource(d.resource);
            // Form::Missing matches neither branch, so the settings are never set; Form::Text with
            // an empty string does set them, to empty text.
            if (d.form == DeviceDef::Form::Text) {
                deviceRows.SetSettings(TextVariant(d.settings).get());
            } else if (d.form == DeviceDef::Form::Bytes) {
                deviceRows.SetSettings(ByteArrayVariant(d.legacyBytes).get());
            }
        }
        for (const ItemDef& i : items) {
            itemRows.Select(TRUE, kServerName, i.device, i.tag);
            itemRows.SetNativeDataType(i.nativeType);
            itemRows.SetAddress(i.item);
            itemRows.SetOnDataChange(TRUE);
            // A raw VARIANT starts with undefined contents, and vt must name the member that is
            // filled: dblVal for the rate, lVal for the count.
            VARIANT rate;
            VariantInit(&rate);
            rate.vt = VT_R8;
            rate.dblVal = 0.0;
            itemRows.SetRate(rate);
            VARIANT count;
            VariantInit(&count);
            count.vt = VT_I4;
            count.lVal = i.count;
            itemRows.SetCount(count);
            itemRows.SetAccess(2);
        }
        manager.CloseDatabase();
    }
    CoUninitialize();
}

// The synchronous callback's record of one delivery; the callback runs inside Wait on this thread.
struct Delivery {
    // Starts as a non-zero value, so a callback that never ran cannot pass for success.
    DWORD status = 0xFFFFFFFF;
    Bytes data;
};
// Set only while ReadAsync is running. A callback on another thread finds its own null pointer
// here and records nothing.
thread_local Delivery* currentDelivery = nullptr;

void RecordDelivery(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD) {
    if (currentDelivery != nullptr) {
        currentDelivery->status = status;
        const auto* bytes = static_cast<const BYTE*>(buffer);
        currentDelivery->data.assign(bytes, bytes + size);
    }
}

}  // namespace

std::string SettingsText(int width, int retries, int timeout, int maxCoils, int maxDiscretes, int maxHRegs,
                         int maxIRegs) {
    // The fixed text takes 80 characters and seven ints take at most 11 each, 157 in all, so the
    // result is never cut.
    char text[200];
    std::snprintf(text, sizeof text,
                  "Reg Width=%d;Retry Count=%d;Timeout=%d;Max Coils=%d;Max Discretes=%d;Max HRegs=%d;Max IRegs=%d",
                  width, retries, timeout, maxCoils, maxDiscretes, maxHRegs, maxIRegs);
    return text;
}

void RudlowHostTest::UseRegistry() { UseInMemoryRegistry(); }

void RudlowHostTest::SetUp() {
    UseRegistry();
    ASSERT_NO_FATAL_FAILURE(hostkit::RegisterServerLibrary(QY_RUDLOW_PATH));
}

void RudlowHostTest::TearDown() {
    // Termination is owed only after a completed Start; a test that just calls Configure has no
    // library. It must come before the reset, because api() reads from library_.
    if (library_ && library_->bound() && started_) {
        EXPECT_EQ(api().TerminateVEXAServer(), 0u);
    }
    library_.reset();
}

void RudlowHostTest::Configure(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                               const std::vector<ItemDef>& items) {
    databasePath_ = moxl::CreateActiveDatabase(dir_.File("config.db"));
    WriteRows(databasePath_, resources, devices, items);
}

void RudlowHostTest::Start(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                           const std::vector<ItemDef>& items) {
    // A fatal failure inside a called function returns from that function alone, so each step is
    // wrapped to keep the next from running on a half-made set-up.
    ASSERT_NO_FATAL_FAILURE(Configure(resources, devices, items));
    ASSERT_NO_FATAL_FAILURE(hostkit::BindAndInitialize(kServerName, library_));
    started_ = true;
}

RudlowHostTest::Outcome RudlowHostTest::ReadAsync(DWORD point, DWORD size) {
    DWORD completion = 0;
    EXPECT_EQ(api().CreateSynchCBCompletion(RecordDelivery, &completion), 0u);
    // The non-zero fill keeps bytes that nobody wrote from looking like zero data.
    Bytes buffer(size, 0xEE);
    Delivery delivery;
    currentDelivery = &delivery;
    DWORD task = 0;
    DWORD status = api().ReadA(point, buffer.data(), size, completion, 0, &task);
    if (status == 0) {
        status = api().Wait(task, 10'000);
        api().Clear(task);
    }
    // Cleared before delivery goes out of scope, so a later callback on this thread cannot write
    // through a dangling pointer.
    currentDelivery = nullptr;
    api().ReleaseCompletion(completion);
    // A failure of ReadA or Wait takes precedence over the callback's status. When both return 0
    // and the callback reports 32828, the outcome is 32828.
    return {status == 0 ? delivery.status : status, delivery.data};
}

}  // namespace qy::rudlow::test
