/*
 * Sets up a real server library for a test and drives it through its exported calls. SetUp
 * registers the library, Configure writes a database of resource, device and item rows through the
 * automation objects, and Launch loads the server by its key and initializes it; Start does the
 * last two in that order. The started_ flag carries the server's state from Launch to TearDown, so
 * that termination is asked for once. The read and write helpers then work on points made by a
 * launched server, and a thread-local pointer links the completion callback to the read waiting
 * for it.
 */
#include "tests/serverhost/serial_host.h"
#include "tests/serverhost/task_load.h"

#include <fstream>
#include <sstream>
#include <set>

#include "framework/configload/configdb/igeneric_resource.h"
#include "platform/moxl/moxl_setup.h"

namespace qy::test {
namespace {

ComVariant TextVariant(const std::string& text) {
    ComVariant v;
    DispatchArg<std::string>::Write(text, *v.Receive());
    return v;
}

// SafeArrayPutElement copies each byte, so the variant doesn't depend on bytes afterwards. The vt
// set at the end has to name the same element type the array was created with, VT_UI1.
ComVariant ByteArrayVariant(const HostBytes& bytes) {
    ComVariant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) {
        BYTE b = bytes[static_cast<std::size_t>(i)];
        SafeArrayPutElement(array, &i, &b);
    }
    v.get().vt = VT_ARRAY | VT_UI1;
    v.get().parray = array;
    return v;
}

// For port COM1 the Colon form gives "COM1:19200:None:8:0". Text passes r.port through as it
// stands, so that field can hold a whole settings string. Only the keyed form carries r.timeout.
std::string LineSettings(LineForm form, const ResourceDef& r) {
    if (form == LineForm::Colon) return r.port + ":19200:None:8:0";
    if (form == LineForm::Text) return r.port;
    return "Port=" + r.port + ";BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=" + std::to_string(r.timeout);
}

// Anything but VT_R8 is stored through lVal, which drops a fraction; the callers here pass only
// VT_R8 and VT_I4.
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

// Each row is selected before its fields are set, and rows come before those that name them: the
// server, its resources, the devices, then the items.
void WriteRows(const std::string& path, const ServerUnderTest& server, const std::vector<ResourceDef>& resources,
               const std::vector<DeviceDef>& devices, const std::vector<ItemDef>& items) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        // This inner scope ends the automation objects' lives before CoUninitialize runs.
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
        servers.Select(TRUE, server.name);
        for (const ResourceDef& r : resources) {
            // A server without a resource type of its own has its resources filed under its name.
            resourceRows.Select(TRUE, r.name, server.resourceType.empty() ? server.name : server.resourceType);
            resourceRows.SetSettings(TextVariant(LineSettings(server.lineForm, r)).get());
        }
        for (const DeviceDef& d : devices) {
            deviceRows.Select(TRUE, server.name, d.name);
            deviceRows.SetProtocol(d.protocol.empty() ? server.protocol : d.protocol);
            deviceRows.SetAddress(d.address);
            deviceRows.SetCommResource(d.resource);
            // A device of any other form, such as Missing, gets no settings written at all, which
            // differs from writing an empty text.
            if (d.form == DeviceDef::Form::Text) {
                deviceRows.SetSettings(TextVariant(d.settings).get());
            } else if (d.form == DeviceDef::Form::Bytes) {
                deviceRows.SetSettings(ByteArrayVariant(d.legacyBytes).get());
            }
        }
        for (const ItemDef& i : items) {
            itemRows.Select(TRUE, server.name, i.device, i.tag);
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

// The synchronous callback's record of one delivery; the callback runs inside Wait on this thread.
struct ReadDelivery {
    // Keeps this value if the callback never runs, so a lost delivery can't pass for status 0.
    DWORD status = 0xFFFFFFFF;
    HostBytes data;
};
// Null except while ReadAsync waits; a delivery arriving at another time, or on another thread, is
// ignored.
thread_local ReadDelivery* currentDelivery = nullptr;

// Copies the data out, because the buffer belongs to the read and ends with it.
void RecordDelivery(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD) {
    if (currentDelivery != nullptr) {
        currentDelivery->status = status;
        const auto* bytes = static_cast<const BYTE*>(buffer);
        currentDelivery->data.assign(bytes, bytes + size);
    }
}

// The status codes a header declares by name ("constexpr DWORD kName = 32823;"): the numbers of the framework's
// and the units' ranges, but for the bounds of the ranges (names ending in First or Last), which are no
// status of their own; other constants (sizes, limits) are passed over.
std::set<DWORD> DeclaredStatusCodes(const std::string& path) {
    // A file that can't be opened yields an empty set, which the caller reports as a failure.
    std::ifstream file(path);
    std::set<DWORD> codes;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string word, name, equals, number;
        // Skips leading words, so "inline constexpr DWORD" is recognized too.
        while (words >> word && word != "constexpr") {
        }
        if (!(words >> word) || word != "DWORD" || !(words >> name >> equals >> number) || equals != "=" ||
            name.size() < 2 || name[0] != 'k' || name.ends_with("First") || name.ends_with("Last")) {
            continue;
        }
        // The first non-digit must be the closing semicolon: in "32823;" it is at index 5 of 6
        // characters, while "0x8000;" stops at the x and is passed over. The size limit allows
        // five digits at most.
        if (number.empty() || number.back() != ';' ||
            number.find_first_not_of("0123456789") != number.size() - 1 || number.size() > 6) {
            continue;  // an expression, not a number
        }
        const DWORD code = static_cast<DWORD>(std::stoul(number));
        if (code >= 32768 && code <= 33792) codes.insert(code);
    }
    return codes;
}

}  // namespace

// A hook for derived fixtures: SetUp calls it before registering anything, so an override decides
// where the registration lands.
void SerialHostTest::UseRegistry() { UseInMemoryRegistry(); }

void SerialHostTest::SetUp() {
    UseRegistry();
    ASSERT_EQ(qy::moxl::RegisterClasses(), S_OK);
    // Serves only to register the server; Launch later finds the library through its server key
    // instead of this path.
    BoundLibrary installer(server_.libraryPath);
    ASSERT_TRUE(installer.bound()) << installer.missing();
    ASSERT_EQ(installer.api().DllRegisterServer(), 0);
}

// Terminates only a server that Launch initialized and Terminate hasn't already stopped, and does
// so before the library is let go.
void SerialHostTest::TearDown() {
    if (library_ && library_->bound() && started_) {
        EXPECT_EQ(api().TerminateVEXAServer(), 0u);
    }
    library_.reset();
}

void SerialHostTest::EndTasks(const std::vector<DWORD>& tasks) { qy::test::EndTasks(api(), tasks); }

// Gathers codes in a set, so one declared in a header and also covered by a range is asked for
// once. Both ends of a range are included.
void SerialHostTest::ExpectEveryStatusHasText(const std::vector<std::string>& unitHeaders,
                                              const std::vector<CodeRange>& ranges) {
    std::vector<std::string> headers{"framework/base/status_codes.h"};
    headers.insert(headers.end(), unitHeaders.begin(), unitHeaders.end());
    std::set<DWORD> codes;
    for (const std::string& header : headers) {
        const std::set<DWORD> declared = DeclaredStatusCodes(std::string(QY_SOURCE_DIR) + "/" + header);
        EXPECT_FALSE(declared.empty()) << header;  // a moved header must not pass by declaring nothing
        codes.insert(declared.begin(), declared.end());
    }
    for (const CodeRange& range : ranges) {
        for (DWORD code = range.first; code <= range.last; ++code) codes.insert(code);
    }
    for (DWORD code : codes) {
        char text[256];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(api().ErrorMsg(code, text), 0u) << "status " << code;
        EXPECT_GT(std::strlen(text), 0u) << "status " << code;
    }
}

DWORD SerialHostTest::Terminate() {
    // Cleared before the call, so TearDown won't terminate a second time even if this one returns
    // a failure.
    started_ = false;
    return api().TerminateVEXAServer();
}

void SerialHostTest::Configure(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                               const std::vector<ItemDef>& items) {
    databasePath_ = moxl::CreateActiveDatabase(dir_.File("config.db"));
    WriteRows(databasePath_, server_, resources, devices, items);
}

void SerialHostTest::Start(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                           const std::vector<ItemDef>& items) {
    // A fatal assertion returns only from the function it stands in; the wrapper keeps Launch from
    // running on a database that wasn't fully written.
    ASSERT_NO_FATAL_FAILURE(Configure(resources, devices, items));
    ASSERT_NO_FATAL_FAILURE(Launch());
}

void SerialHostTest::Launch() {
    library_ = std::make_unique<BoundLibrary>(host::LaunchKey{host::ServerKey(server_.name)});
    ASSERT_TRUE(library_->bound()) << library_->missing();
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    // Set only after initialization returned 0, so a failed launch isn't followed by a
    // termination.
    started_ = true;
}

// Passing status lets a test expect a refusal; without it, a nonzero result fails the test. Either
// way a refused point comes back as 0.
DWORD SerialHostTest::Point(const std::string& device, const std::string& item, VARTYPE type, DWORD count,
                            DWORD* status) {
    DWORD point = 0;
    const DWORD result = api().CreateIOPoint(device.c_str(), item.c_str(), count, type, &point);
    if (status != nullptr) {
        *status = result;
    } else {
        EXPECT_EQ(result, 0u) << item << " on " << device;
    }
    return result == 0 ? point : 0;
}

SerialHostTest::Outcome SerialHostTest::ReadOnce(DWORD point, DWORD size) {
    // The 0xEE fill makes bytes the server didn't write stand out from zeros.
    Outcome outcome{0, HostBytes(size, 0xEE)};
    double time = 0.0;
    outcome.status = api().Read(point, outcome.data.data(), size, &time);
    return outcome;
}

SerialHostTest::Outcome SerialHostTest::ReadTagOnce(const std::string& device, const std::string& tag, DWORD size) {
    DWORD point = 0;
    const DWORD status = api().CreateTagIOPoint(tag.c_str(), device.c_str(), &point);
    if (status != 0) {
        ADD_FAILURE() << "tag " << tag << " on " << device << ": " << status;
        return {status, {}};
    }
    return ReadOnce(point, size);
}

DWORD SerialHostTest::WriteOnce(DWORD point, const HostBytes& data) {
    return api().Write(point, data.data(), static_cast<DWORD>(data.size()));
}

// Reads through a synchronous completion, whose callback runs inside Wait on this thread. The
// buffer and delivery are locals, so they must outlast the task. A failed ReadA or Wait gives its
// own status; otherwise the result is the status and bytes the callback recorded.
SerialHostTest::Outcome SerialHostTest::ReadAsync(DWORD point, DWORD size) {
    DWORD completion = 0;
    EXPECT_EQ(api().CreateSynchCBCompletion(RecordDelivery, &completion), 0u);
    HostBytes buffer(size, 0xEE);
    ReadDelivery delivery;
    currentDelivery = &delivery;
    DWORD task = 0;
    DWORD status = api().ReadA(point, buffer.data(), size, completion, 0, &task);
    if (status == 0) {
        status = api().Wait(task, 10'000);
        api().Clear(task);
    }
    // The pointer must not outlive delivery, which is on this function's stack.
    currentDelivery = nullptr;
    api().ReleaseCompletion(completion);
    return {status == 0 ? delivery.status : status, delivery.data};
}

// Makes one read plus up to attempts more: with attempts 3, four reads at most. Each failure that
// leads to another read must be acceptable; the last outcome is returned unchecked, so the caller
// has to test its status.
SerialHostTest::Outcome SerialHostTest::ReadUntilGood(DWORD point, DWORD size,
                                                      const std::function<bool(DWORD)>& acceptable, int attempts) {
    Outcome outcome = ReadOnce(point, size);
    for (int attempt = 0; attempt < attempts && outcome.status != 0; ++attempt) {
        EXPECT_TRUE(acceptable(outcome.status)) << outcome.status;
        outcome = ReadOnce(point, size);
    }
    return outcome;
}

}  // namespace qy::test
