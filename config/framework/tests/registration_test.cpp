// RegisterServer's server row and its self-registration in the registry.
#include <gtest/gtest.h>

#include "config/framework/config_registration.h"
#include "config/framework/server_registration.h"
#include "config/framework/tests/config_fixture.h"
#include "framework/api/server_registry_keys.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace qy::cfg::testing {
namespace {

const std::string kServerKey = std::string(QY_VEXA_SERVERS_KEY) + "\\Rudlow";

// A null module handle means the running program, which is the path expected in the row's config
// tool column.
std::string ThisProgram() {
    char path[260] = {};
    GetModuleFileName(nullptr, path, sizeof path);
    return path;
}

class RegistrationTest : public ConfigTest {
protected:
    // Stored gives the storage type along with the value, so the tests can tell integer:0 from
    // text:'0'.
    std::vector<std::string> ServerRow(const char* column) {
        return FileProbe(path_).Stored("servers", column);
    }
};

TEST_F(RegistrationTest, RegisterServerCreatesTheRowWithLaunchToolFlagAndCategory) {
    // Launch has to be in the registry before Connect, because RegisterServer copies it into the
    // row's launch path.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kServerKey, "Launch", "/opt/qy/librudlow.so"), ERROR_SUCCESS);
    Connect();
    EXPECT_EQ(ServerRow("server name"), std::vector<std::string>{"text:'Rudlow'"});
    EXPECT_EQ(ServerRow("launch path"), std::vector<std::string>{"text:'/opt/qy/librudlow.so'"});
    EXPECT_EQ(ServerRow("config tool path"), std::vector<std::string>{"text:'" + ThisProgram() + "'"});
    EXPECT_EQ(ServerRow("server flag"), std::vector<std::string>{"integer:0"});
    EXPECT_EQ(ServerRow("category"), std::vector<std::string>{"text:'VEXA'"});

    // Registering again refreshes the same row.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kServerKey, "Launch", "/usr/lib/librudlow.so"), ERROR_SUCCESS);
    Connect();
    // Exactly one value: the second registration updated the row and did not add another.
    EXPECT_EQ(ServerRow("launch path"), std::vector<std::string>{"text:'/usr/lib/librudlow.so'"});
}

TEST_F(RegistrationTest, AServerWhoseDeviceServerNeverRegisteredGetsAnEmptyLaunchPath) {
    Connect();
    EXPECT_EQ(ServerRow("launch path"), std::vector<std::string>{"text:''"});
}

TEST_F(RegistrationTest, AMissingCategoryTextWritesNothingAndFails) {
    ConfigLibraryIdentity identity = TestIdentity("Rudlow");
    // Without the category text registration fails, but only after the connection is made; no
    // server row may be left.
    identity.strings.Remove(string_id::kCategory);
    CConfigLibApp app(identity, nullptr);
    EXPECT_EQ(RegisterServer(app, path_.c_str()), 32800u);
    EXPECT_TRUE(ServerRow("server name").empty());
    EXPECT_TRUE(app.IsConnected()) << "the connection made stays";
}

TEST_F(RegistrationTest, AServerRowThatCannotBeWrittenIsRolledBackAndAnswers502) {
    // The database refuses every write to the servers table: the row created first must not stay behind.
    FileProbe(path_).Execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON servers BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger lets the insert through and aborts the update that fills the row, so an empty
    // table shows that the insert was undone. The answer is 502, not the 32800 of the other
    // failures.
    EXPECT_EQ(RegisterServer(*app_, path_.c_str()), 502u);
    EXPECT_TRUE(ServerRow("server name").empty());
    EXPECT_TRUE(app_->IsConnected());
}

TEST_F(RegistrationTest, UnRegisterServerDeletesTheRowAndFailsWhenItIsGone) {
    Connect();
    EXPECT_EQ(UnRegisterServer(*app_), 0u);
    EXPECT_TRUE(ServerRow("server name").empty());
    EXPECT_EQ(UnRegisterServer(*app_), 32800u);
}

TEST_F(RegistrationTest, UnregisteringRemovesTheKeyOnlyWhenTheDeviceServerIsNotRegistered) {
    struct Case {
        bool launch;
        bool keyStays;
    };
    // With Launch present the key must outlive the configuration library's own unregistration;
    // without it the key goes too.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        // A fresh registry for each case: the key that stays after the first would otherwise still
        // be there in the second.
        UseInMemoryRegistry();
        if (c.launch) {
            ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kServerKey, "Launch", "/lib/librudlow.so"), 0);
        }
        ASSERT_EQ(RegisterConfigLibrary("Rudlow", "/lib/librudlowcfg.so"), ERROR_SUCCESS);
        std::string configuration;
        EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kServerKey, "Configuration", configuration), ERROR_SUCCESS);
        EXPECT_EQ(configuration, "/lib/librudlowcfg.so");

        EXPECT_EQ(UnregisterConfigLibrary("Rudlow"), S_OK);
        // The Configuration value goes in both cases, whether or not the key itself stays.
        EXPECT_NE(RegGetString(HKEY_LOCAL_MACHINE, kServerKey, "Configuration", configuration), ERROR_SUCCESS);
        HKEY key = nullptr;
        const bool keyStays = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServerKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        // The key is still null when it could not be opened, and then there is no handle to close.
        if (key != nullptr) RegCloseKey(key);
        EXPECT_EQ(keyStays, c.keyStays) << "Launch registered: " << c.launch;
    }
    // The path has 256 characters; it is refused with an error rather than stored shortened.
    EXPECT_EQ(RegisterConfigLibrary("Rudlow", std::string(256, 'x')), ERROR_INSUFFICIENT_BUFFER)
        << "a path the utility could not read whole is not registered";
}

}  // namespace
}  // namespace qy::cfg::testing
