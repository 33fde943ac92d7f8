// Legacy serial resources becoming generic resources when a library registers.
#include <gtest/gtest.h>

#include "config/framework/server_registration.h"
#include "config/framework/tests/config_fixture.h"

namespace qy::cfg::testing {
namespace {

class MigrationTest : public ConfigTest {
protected:
    void AddLegacy(const std::string& name, const std::string& port) {
        FileProbe(path_).Execute("INSERT INTO serial (\"resource name\", port, \"baud rate\", parity, \"data bits\", "
                                 "\"stop bits\", timeout) VALUES ('" + name + "', '" + port + "', 19200, 2, 7, 1, 500)");
    }
    void AddDeviceRow(const std::string& server, const std::string& device, const std::string& resource) {
        FileProbe(path_).Execute("INSERT INTO devices (\"device name\", server, \"comm resource\") VALUES ('" + device +
                                 "', '" + server + "', '" + resource + "')");
    }
    std::vector<std::string> Generic() {
        return FileProbe(path_).Column(
            "SELECT \"resource name\" || '|' || type || '|' || settings FROM \"generic resources\" "
            "ORDER BY \"resource name\", type");
    }
    std::vector<std::string> Legacy() {
        return FileProbe(path_).Column("SELECT \"resource name\" FROM serial ORDER BY \"resource name\"");
    }
};

TEST_F(MigrationTest, LegacyRowsOfThisServersDevicesBecomeGenericRows) {
    AddLegacy("COM1", "COM1");    // used by this server only: moved
    AddLegacy("Shared", "COM2");  // used by another server too: copied, the legacy row stays for that one
    AddLegacy("Theirs", "COM3");  // used by another server only: not ours
    AddLegacy("Unused", "COM4");  // no device uses it: no owner to give it to
    AddDeviceRow("RUDLOW", "PLC1", "com1");  // keys compare without regard to case
    AddDeviceRow("Rudlow", "PLC2", "Shared");
    AddDeviceRow("Other", "PLC3", "Shared");
    AddDeviceRow("Other", "PLC4", "Theirs");
    Connect();
    EXPECT_EQ(Generic(), (std::vector<std::string>{
                             "COM1|Rudlow|Port=COM1;BaudRate=19200;Parity=2;Databits=7;Stopbits=1;Timeout=500",
                             "Shared|Rudlow|Port=COM2;BaudRate=19200;Parity=2;Databits=7;Stopbits=1;Timeout=500"}));
    EXPECT_EQ(Legacy(), (std::vector<std::string>{"Shared", "Theirs", "Unused"}));
}

TEST_F(MigrationTest, AnExistingGenericRowKeepsItsSettingsAndTheLegacyRowStays) {
    AddLegacy("COM1", "COM1");
    AddDeviceRow("Rudlow", "PLC1", "COM1");
    FileProbe(path_).Execute(
        "INSERT INTO \"generic resources\" (\"resource name\", type, settings) VALUES ('COM1', 'Rudlow', 'mine')");
    Connect();
    EXPECT_EQ(Generic(), std::vector<std::string>{"COM1|Rudlow|mine"});
    EXPECT_EQ(Legacy(), std::vector<std::string>{"COM1"});
}

TEST_F(MigrationTest, AResourceThatFailsToMoveLeavesNothingHalfDoneAndRegistrationSucceeds) {
    AddLegacy("COM1", "COM1");
    AddLegacy("COM2", "COM2");
    AddDeviceRow("Rudlow", "PLC1", "COM1");
    AddDeviceRow("Rudlow", "PLC2", "COM2");
    // The legacy row of COM1 cannot be deleted: its generic row must not be left without it.
    FileProbe(path_).Execute("CREATE TRIGGER keep BEFORE DELETE ON serial WHEN old.\"resource name\" = 'COM1' "
                             "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    Connect();
    EXPECT_EQ(Generic(), std::vector<std::string>{
                             "COM2|Rudlow|Port=COM2;BaudRate=19200;Parity=2;Databits=7;Stopbits=1;Timeout=500"});
    EXPECT_EQ(Legacy(), std::vector<std::string>{"COM1"});
}

}  // namespace
}  // namespace qy::cfg::testing
