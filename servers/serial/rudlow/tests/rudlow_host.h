#pragma once
// A host for the Modbus device server, as a real host drives it: the library registers itself ("Launch"),
// a configuration database is made with the stand-in and filled through the dispatch wrappers (the server
// row, serial resources naming a test's pseudo-terminal, devices with their settings, items), and the
// library is loaded from its "Launch" path with every entry point resolved by name. The registry is a
// private in-memory one unless a test names a file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/tests/vexa_host.h"
#include "platform/com/dispatch.h"
#include "platform/moxl/tests/temp_dir.h"
#include "tests/hostkit/host_calls.h"

namespace qy::rudlow::test {

using qy::test::BoundLibrary;
using qy::test::VexaApi;
using Bytes = std::vector<BYTE>;

struct ResourceDef {
    std::string name;
    std::string port;
    DWORD timeout = 1000;
};

struct DeviceDef {
    std::string name;
    std::string address;
    std::string resource;
    std::string settings;  // the settings string ("" leaves the defaults)
    // How the row holds the settings: the string, a byte array as older tools wrote (legacyBytes), or no
    // value at all.
    enum class Form { Text, Bytes, Missing } form = Form::Text;
    Bytes legacyBytes = {};
};

struct ItemDef {
    std::string device;
    std::string tag;
    std::string item;
    std::string nativeType = "VT_UI2";
    LONG count = 1;
};

// "Reg Width=..;..": the settings string with these values.
std::string SettingsText(int width, int retries, int timeout, int maxCoils = 1000, int maxDiscretes = 1000,
                         int maxHRegs = 100, int maxIRegs = 100);

class RudlowHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The registry the test runs on: a fresh in-memory one unless a test names a file.
    virtual void UseRegistry();
    // Writes a fresh active database with the server row and these rows.
    void Configure(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
                   const std::vector<ItemDef>& items = {});
    // Configure, then binds the library from its "Launch" value and initialises it.
    void Start(const std::vector<ResourceDef>& resources, const std::vector<DeviceDef>& devices,
               const std::vector<ItemDef>& items = {});

    const VexaApi& api() const { return library_->api(); }

    // CreateIOPoint; the point, or 0 with the status in *status.
    DWORD Point(const std::string& device, const std::string& item, VARTYPE type, DWORD count = 1,
                DWORD* status = nullptr) {
        return hostkit::CreatePoint(api(), device, item, type, count, status);
    }

    using Outcome = hostkit::Outcome;
    // The synchronous Read and Write exports.
    Outcome ReadOnce(DWORD point, DWORD size) { return hostkit::ReadOnce(api(), point, size); }
    DWORD WriteOnce(DWORD point, const Bytes& data) { return hostkit::WriteOnce(api(), point, data); }
    // ReadA with a synchronous-callback completion, then Wait: the status the callback saw.
    Outcome ReadAsync(DWORD point, DWORD size);

    moxl::testing::TempDir dir_;
    std::string databasePath_;
    std::unique_ptr<BoundLibrary> library_;
    bool started_ = false;
};

using hostkit::BytesOf;
using hostkit::ValueOf;

}  // namespace qy::rudlow::test
