#pragma once
// A host for a serial-protocol device server, as a real host drives it: the library registers itself
// ("Launch"), a configuration database is made with the stand-in and filled through the dispatch wrappers
// (the server row, serial resources naming a test's line, devices with their protocol text and settings,
// items), and the library is loaded from its "Launch" path with every entry point resolved by name. The
// registry is a private in-memory one unless a test names a file.
//
// Each server's tests derive their fixture from SerialHostTest, naming the server (its registry name, its
// library, the protocol text its device rows carry by default) and, for a server on the older framework
// revision, how its resource rows are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/serverhost/vexa_host.h"
#include "platform/moxl/tests/temp_dir.h"

namespace qy::test {

using HostBytes = std::vector<BYTE>;

struct ResourceDef {
    std::string name;
    std::string port;
    DWORD timeout = 1000;  // not in the colon form, which has no time-out
};

struct DeviceDef {
    std::string name;
    std::string address;
    std::string resource;
    std::string settings;  // the settings string ("" leaves the server's defaults)
    // How the row holds the settings: the string, a byte array as older tools wrote (legacyBytes), or no
    // value at all.
    enum class Form { Text, Bytes, Missing } form = Form::Text;
    HostBytes legacyBytes = {};
    std::string protocol = {};  // the protocol column; empty: the server's default
};

struct ItemDef {
    std::string device;
    std::string tag;
    std::string item;
    std::string nativeType = "VT_UI2";
    LONG count = 1;
};

// How a server's resource rows hold the line's settings: the keyed text
// ("Port=<port>;BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=<timeout>") or the colon form a
// server on the older revision reads ("<port>:19200:None:8:0").
// A resource that is no line (a network adapter) takes its settings text whole from the port field (Text).
enum class LineForm { Keyed, Colon, Text };

struct ServerUnderTest {
    std::string name;         // the registry key, the server row and the rows' server
    std::string libraryPath;  // registered once per test
    std::string protocol;     // the device rows' protocol text when a DeviceDef names none
    LineForm lineForm = LineForm::Keyed;
    std::string resourceType = {};  // the resource rows' type; empty: the server's name
};

class SerialHostTest : public ::testing::Test {
protected:
    explicit SerialHostTest(ServerUnderTest server) : server_(std::move(server)) {}

    void SetUp() override;
    void TearDown() override;

    // The registry the test runs on: a fresh in-memory one unless a test names a file.
    virtual void UseRegistry();
    // Writes a fresh active database with the server row and these rows.
    void Configure(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                   const std::vector<ItemDef>& items = {});
    // Configure, then Launch.
    void Start(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
               const std::vector<ItemDef>& items = {});
    // Binds the library from its "Launch" value and initialises it on the database as it stands (a test may
    // add rows of its own between Configure and Launch).
    void Launch();
    // Terminates the server now (the tear-down then leaves it).
    DWORD Terminate();

    const VexaApi& api() const { return library_->api(); }

    // CreateIOPoint; the point, or 0 with the status in *status (without one, a failure fails the test).
    DWORD Point(const std::string& device, const std::string& item, VARTYPE type, DWORD count = 1,
                DWORD* status = nullptr);

    struct Outcome {
        DWORD status;
        HostBytes data;
    };
    // The synchronous Read and Write exports.
    Outcome ReadOnce(DWORD point, DWORD size);
    // CreateTagIOPoint of the item named tag on device (a failure fails the test), then ReadOnce.
    Outcome ReadTagOnce(const std::string& device, const std::string& tag, DWORD size);
    DWORD WriteOnce(DWORD point, const HostBytes& data);
    // ReadA with a synchronous-callback completion, then Wait: the status the callback saw.
    Outcome ReadAsync(DWORD point, DWORD size);
    // After a bad line: the rest of a damaged reply may still arrive into a later transfer and fail it.
    // Reads until one succeeds, `attempts` more times at most; every failure on the way must be one that
    // `acceptable` takes. The last read's outcome.
    Outcome ReadUntilGood(DWORD point, DWORD size, const std::function<bool(DWORD)>& acceptable, int attempts = 5);

    // Stop, Wait and Clear of each task, each expected to succeed (advises end this way).
    void EndTasks(const std::vector<DWORD>& tasks);

    // Every status the server can return reads as a non-empty text through its ErrorMsg: each code that the
    // framework's status header and the unit's own (unitHeaders, relative to the source tree) declare by
    // name, and each code of the ranges the unit computes codes in (a controller's error numbers).
    struct CodeRange {
        DWORD first;
        DWORD last;
    };
    void ExpectEveryStatusHasText(const std::vector<std::string>& unitHeaders, const std::vector<CodeRange>& ranges);

    ServerUnderTest server_;
    moxl::testing::TempDir dir_;
    std::string databasePath_;
    std::unique_ptr<BoundLibrary> library_;
    bool started_ = false;
};

template <class T>
T ValueOf(const HostBytes& data) {
    T value{};
    std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
    return value;
}

template <class T>
HostBytes BytesOf(T value) {
    HostBytes data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return data;
}

}  // namespace qy::test
