/*
 * Gives each test its own registry, database file and application object, and lends helpers that
 * write rows through that object or read names back from a result. SetUp only creates the object;
 * it connects when Connect registers the server, so AddDevice and AddItem are for use after that.
 * The path and the scripted dialog are shared state that the tests and the object work from.
 */
#include "config/framework/tests/config_fixture.h"

#include "config/framework/query_rows.h"
#include "config/framework/server_registration.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/win32/registry.h"

namespace qy::cfg {

// The test programs hold their own application objects; the entry points' object is one more.
CConfigLibApp& TheConfigLibApp() {
    static CConfigLibApp app(testing::TestIdentity("Rudlow"), nullptr);
    return app;
}

namespace testing {

ConfigLibraryIdentity TestIdentity(const std::string& server) {
    ConfigLibraryIdentity identity;
    identity.serverName = server;
    identity.helpFile = "rudlow.hlp";
    identity.supportedProcedures = 0x5FFBC;
    return identity;
}

void ConfigTest::SetUp() {
    UseInMemoryRegistry();
    ASSERT_EQ(moxl::RegisterClasses(), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    path_ = moxl::CreateActiveDatabase(dir_.File("config.db"));
    // The lambda looks at dialog_ when called, so a test can set or clear it after SetUp; with
    // none set the answer is 2.
    app_ = std::make_unique<CConfigLibApp>(TestIdentity("Rudlow"), [this](CConfigLibApp& app, RecordDialogRequest& r) {
        return dialog_ ? dialog_(app, r) : DWORD{2};
    });
}

void ConfigTest::TearDown() {
    // Goes before CoUninitialize, so the object is destroyed while the apartment still exists.
    app_.reset();
    CoUninitialize();
}

void ConfigTest::Connect() { ASSERT_EQ(RegisterServer(*app_, path_.c_str()), 0u); }

std::vector<std::string> ConfigTest::Names(const VARIANT& rows) {
    std::vector<std::string> names;
    for (LONG row = 0; row < RowCount(rows); ++row) names.push_back(FieldText(rows, 0, row));
    return names;
}

void ConfigTest::AddDevice(const std::string& server, const std::string& device, const std::string& resource) {
    IVEXADevices& devices = app_->Database().Devices();
    devices.Select(TRUE, server, device);
    devices.SetCommResource(resource);
}

void ConfigTest::AddItem(const std::string& server, const std::string& device, const std::string& item,
                         const std::string& address) {
    IVEXAItems& items = app_->Database().Items();
    items.Select(TRUE, server, device, item);
    items.SetAddress(address);
}

}  // namespace testing
}  // namespace qy::cfg
