#pragma once
// Test support for the configuration framework: a private registry with the configuration database
// registered, an initialised apartment, an empty active database in a private directory, and a
// configuration library's application object (server "Rudlow") whose dialog each test scripts.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/framework/config_lib_app.h"
#include "platform/moxl/tests/moxl_fixture.h"

namespace qy::cfg::testing {

using moxl::testing::FileProbe;
using moxl::testing::TempDir;

ConfigLibraryIdentity TestIdentity(const std::string& server);

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // RegisterServer with the test's database; the test fails unless it answers 0.
    void Connect();
    // The names of a one-field row array, row by row.
    static std::vector<std::string> Names(const VARIANT& rows);
    // Writes rows as a configuration library's dialogs would (through the connected app's wrappers).
    void AddDevice(const std::string& server, const std::string& device, const std::string& resource = "COM1");
    void AddItem(const std::string& server, const std::string& device, const std::string& item,
                 const std::string& address = "40001");

    TempDir dir_;
    std::string path_;
    std::unique_ptr<CConfigLibApp> app_;
    DialogEntry dialog_;  // what the app's dialog runs; empty: the test has no dialog
};

}  // namespace qy::cfg::testing
