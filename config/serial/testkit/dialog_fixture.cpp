/*
 * Builds a complete configuration library around a temporary database for each test and takes it
 * down again. The row writers go through the application's database connection under its server
 * name, while the row readers query the database by its path, so tests compare what was really
 * stored.
 */
#include "config/serial/testkit/dialog_fixture.h"

#include "config/framework/dialog/tests/config_rows.h"
#include "config/framework/list_queries.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/win32/registry.h"

namespace qy::cfg {

// The tests hold their own application objects; the framework's entry points name one more.
CConfigLibApp& TheConfigLibApp() {
    static CConfigLibApp app(ConfigLibraryIdentity{}, nullptr);
    return app;
}

namespace testing {

void DialogTest::SetUp() {
    // Comes first so that the class registration and the database setup below work on the
    // in-memory registry.
    UseInMemoryRegistry();
    ASSERT_EQ(moxl::RegisterClasses(), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    path_ = moxl::CreateActiveDatabase(dir_.File("config.db"));
    // Lister() is called before app_ is set; that works because its lambda looks at app_ only when
    // a dialog asks for the names.
    app_ = std::make_unique<CConfigLibApp>(identity_, OpenLibraryDialogs(dialogs_(Lister())));
    // Holds a pointer to the strings inside app_'s identity, so library_ must not be used once
    // app_ is reset.
    library_ = DialogLibrary{app_->ServerName(), app_->Identity().helpFile, &app_->Identity().strings};
    ASSERT_EQ(Db().ConnectConfigDatabase(path_.c_str()), 0u);
}

void DialogTest::TearDown() {
    // GoogleTest runs TearDown even after a failed ASSERT in SetUp, when app_ may still be null.
    // The application is then released before COM is closed.
    if (app_ != nullptr) Db().DisconnectConfigDatabase();
    app_.reset();
    CoUninitialize();
}

CommResourceLister DialogTest::Lister() {
    return [this] { return CommResourceNames(*app_); };
}

// Calls the dialog function given to the application's constructor, so the request takes the same
// way as from a register entry point.
DWORD DialogTest::RunEntry(RecordDialogRequest& request, ui::ScriptedHost::Script script) {
    host_.SetScript(std::move(script));
    return app_->Dialog()(*app_, request);
}

void DialogTest::AddResource(const std::string& name, const std::string& settings) {
    WriteResourceRow(Db(), app_->ServerName(), name, settings);
}

void DialogTest::AddDevice(const std::string& name, const std::string& resource, const std::string& address,
                           const VARIANT& settings, const std::string& protocol) {
    WriteDeviceRow(Db(), app_->ServerName(), {name, resource, address, protocol}, settings);
}

void DialogTest::AddItem(const std::string& device, const std::string& name, const std::string& address,
                         const std::string& type, LONG count, double rate) {
    WriteItemRow(Db(), app_->ServerName(), {device, name, address, type, count, rate, std::nullopt});
}

Strings DialogTest::Rows(const std::string& sql) const { return QueryRows(path_, sql); }

Strings DialogTest::ResourceRows() const {
    // Without coalesce, one NULL column would turn the whole joined row into NULL.
    return Rows("SELECT \"resource name\" || '=' || coalesce(\"settings\", '') FROM \"generic resources\" "
                "ORDER BY \"resource name\"");
}

Strings DialogTest::DeviceRows() const {
    return Rows("SELECT \"device name\" || '|' || coalesce(\"comm resource\", '') || '|' || coalesce(\"address\", '') "
                "|| '|' || coalesce(\"protocol\", '') || '|' || coalesce(\"rate\", '') || '|' || "
                "coalesce(\"settings\", '') FROM \"devices\" ORDER BY \"device name\"");
}

Strings DialogTest::ItemRows() const {
    // Sorting by device and then by item gives a fixed order, so a test can compare the whole list
    // at once.
    return Rows("SELECT \"device\" || '|' || \"item name\" || '|' || coalesce(\"address\", '') || '|' || "
                "coalesce(\"native data type\", '') || '|' || coalesce(\"count\", '') || '|' || coalesce(\"rate\", '') "
                "|| '|' || coalesce(\"on data change\", '') || '|' || coalesce(\"access\", '') FROM \"items\" "
                "ORDER BY \"device\", \"item name\"");
}

}  // namespace testing
}  // namespace qy::cfg
