#pragma once
// A host for the Optomux device server, as a real host drives it: the library registers itself
// ("Launch"), a configuration database is made with the stand-in and filled through the QYMOXL dispatch
// objects (the server row, serial resources naming a test's line, devices with their type text and
// settings, items), and the library is loaded from its "Launch" path with every entry point resolved by
// name. The registry is a private in-memory one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/tests/vexa_host.h"
#include "platform/moxl/tests/temp_dir.h"

namespace qy::velbrin::test {

using qy::test::BoundLibrary;
using qy::test::VexaApi;
using Bytes = std::vector<BYTE>;

struct ResourceDef {
    std::string name;
    std::string port;
    DWORD timeout = 300;
};

struct DeviceDef {
    std::string name;
    std::string address;
    std::string resource;
    std::string settings;  // "Retry Count=..;Device Type=.."
    std::string typeText = "Digital";
    // How the row holds the settings: the string, or a byte array as older tools wrote it.
    Bytes legacyBytes = {};
};

struct ItemDef {
    std::string device;
    std::string tag;
    std::string item;
    std::string nativeType;
    LONG count = 1;
};

// "Retry Count=<retries>;Device Type=<type>".
std::string Settings(int retries, int type);

class VelbrinHostTest : public ::testing::Test {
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
    DWORD Point(const std::string& device, const std::string& item, VARTYPE type, DWORD* status = nullptr);

    struct Outcome {
        DWORD status;
        Bytes data;
    };
    // The synchronous Read and Write exports.
    Outcome ReadOnce(DWORD point, DWORD size);
    DWORD WriteOnce(DWORD point, const Bytes& data);

    moxl::testing::TempDir dir_;
    std::unique_ptr<BoundLibrary> library_;
    bool started_ = false;
};

template <class T>
T ValueOf(const Bytes& data) {
    T value{};
    std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
    return value;
}

template <class T>
Bytes BytesOf(T value) {
    Bytes data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return data;
}

}  // namespace qy::velbrin::test
