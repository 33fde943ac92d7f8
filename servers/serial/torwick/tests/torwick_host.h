#pragma once
// A host for the Torwick device server, as a real host drives it: the library registers itself ("Launch"),
// a configuration database is made with the stand-in and filled through the QYMOXL dispatch objects (the
// server row, serial resources in the colon form naming a test's pseudo-terminal, devices with their
// settings text, items), and the library is loaded from its "Launch" path with every entry point resolved
// by name. The registry is a private in-memory one.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/tests/vexa_host.h"
#include "platform/moxl/tests/temp_dir.h"
#include "tests/hostkit/host_calls.h"

namespace torwick_test {

using qy::test::BoundLibrary;
using qy::test::VexaApi;
using Bytes = qy::hostkit::Bytes;

struct ResourceDef {
    std::string name;
    std::string settings;  // the colon form, "port:baud:parity:data bits:stop bits"
};
// "<port>:19200:None:8:0"
std::string LineSettings(const std::string& port);

struct DeviceDef {
    std::string name;
    std::string address;
    std::string resource;
    std::optional<std::string> settings;  // nothing: the row has no settings value
};

struct ItemDef {
    std::string device;
    std::string tag;
    std::string item;
    std::string nativeType = "VT_UI2";
    LONG count = 1;
};

class TorwickHostTest : public ::testing::Test {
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
    // Terminates the server now (the tear-down then leaves it).
    DWORD Terminate();

    const VexaApi& api() const { return library_->api(); }

    DWORD Point(const std::string& device, const std::string& item, VARTYPE type, DWORD count = 1,
                DWORD* status = nullptr) {
        return qy::hostkit::CreatePoint(api(), device, item, type, count, status);
    }
    using Outcome = qy::hostkit::Outcome;
    Outcome ReadOnce(DWORD point, DWORD size) { return qy::hostkit::ReadOnce(api(), point, size); }
    DWORD WriteOnce(DWORD point, const Bytes& data) { return qy::hostkit::WriteOnce(api(), point, data); }

    qy::moxl::testing::TempDir dir_;
    std::unique_ptr<BoundLibrary> library_;
    bool started_ = false;
};

using qy::hostkit::BytesOf;
using qy::hostkit::Result;
using qy::hostkit::Results;
using qy::hostkit::ValueOf;

}  // namespace torwick_test
