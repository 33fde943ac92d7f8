// A line, a device and an item added through Torwickcfg's dialogs (in this process, and by the qy-config
// program), then read by the Torwick server from the test controller on a pseudo-terminal that the port
// name the dialog offers stands for.
#include <gtest/gtest.h>

#include "config/framework/dialog/tests/dialog_session.h"
#include "config/serial/testkit/added_through_dialogs.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "config/serial/torwickcfg/torwick_comm_dialog.h"
#include "config/serial/torwickcfg/torwick_device_dialog.h"
#include "config/serial/torwickcfg/torwick_item_dialog.h"
#include "config/serial/torwickcfg/torwick_library.h"
#include "tests/serverhost/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "framework/configload/configdb/settings_value.h"
#include "tests/serialkit/pty_pair.h"

namespace torwick_test {
namespace {

using namespace qy::torwickcfg;
using qy::ui::ScriptedHost;

class ConfiguredByDialogs : public TorwickHostTest {
protected:
    serialkit::PtyPair pty;
    TorwickSimulator controller{pty.master(), 1};

    void ExpectTheServerReadsLevel() {
        controller.Store(8, serialkit::Hex("AB CD"));
        ASSERT_NO_FATAL_FAILURE(Launch());
        const Outcome level = ReadTagOnce("PLC", "Level", 2);  // its address, type and count from its row
        EXPECT_EQ(level.status, 0u);
        EXPECT_EQ(ValueOf<std::uint16_t>(level.data), 0xABCD);
    }
};
using ConfiguredByQyConfig = qy::cfg::testing::ConfiguredByQyConfig<ConfiguredByDialogs>;

TEST_F(ConfiguredByDialogs, TheServerReadsTheItemTheDialogsAdded) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(qy::cfg::testing::MapComPort(pty.slavePath(), "COM3"));
    qy::cfg::testing::AddThroughDialogs(
        TorwickIdentity(), TorwickDialogs, databasePath_, "PLC",
        {[](ScriptedHost& h) {
             h.Type(comm_control::kName, "Line");
             h.Select(comm_control::kPort, "COM3");
             h.ClickOk();
         },
         [](ScriptedHost& h) {
             h.Type(device_control::kName, "PLC");
             h.Select(device_control::kResource, "Line");
             h.Type(device_control::kSlave, "1");
             h.Type(device_control::kTimeout, "1000");
             h.ClickOk();
         },
         [](ScriptedHost& h) {
             h.Type(item_control::kName, "Level");
             h.Type(item_control::kAddress, "%MW4");
             h.ClickOk();
         }});
    ExpectTheServerReadsLevel();
}

TEST_F(ConfiguredByQyConfig, TheServerReadsTheItemQyConfigAdded) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(qy::cfg::testing::MapComPort(pty.slavePath(), "COM3"));
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig(
        {{{comm_control::kName, "Line"}, {comm_control::kPort, "COM3"}},
         {{device_control::kName, "PLC"},
          {device_control::kResource, "Line"},
          {device_control::kSlave, "1"},
          {device_control::kTimeout, "1000"}},
         "PLC",
         {{item_control::kName, "Level"}, {item_control::kAddress, "%MW4"}}}));
    ExpectTheServerReadsLevel();
}

// The line's settings text as the database holds it (the library writes the type in capitals).
std::string StoredLine(const std::string& databasePath, const std::string& resource) {
    qy::cfg::testing::DialogSession session(databasePath);
    session.resources.Select(FALSE, resource, "TORWICK");
    return qy::SettingsValueText(session.resources.GetSettings().get()).value_or("(no text)");
}

TEST_F(ConfiguredByQyConfig, AResourceOnADevicePathIsEditedByQyConfigAndTheServerReadsThroughIt) {
    // The line on the pseudo-terminal's own path, as the README's walk-through stores /dev/ttyUSB0: no
    // registry entry maps a COMn name to it.
    ASSERT_NO_FATAL_FAILURE(Configure({{"Line", pty.slavePath()}}, {}));
    const qy::test::ProgramResult registered = QyConfig({"register", QY_CONFIG_LIBRARY});
    ASSERT_EQ(registered.exitCode, 0) << registered.output;

    // Another rate and a new name; the port stays the path (the data and stop bits, read-only, as stored:
    // "<path>:19200:None:8:0"; the parity always Even).
    const qy::test::ProgramResult edited =
        QyConfig({"Torwick", "edit-resource", "Line", "--set", std::to_string(comm_control::kName) + "=Press line",
                  "--set", std::to_string(comm_control::kBaudRate) + "=9600", "--ok"});
    ASSERT_EQ(edited.exitCode, 0) << edited.output;
    EXPECT_EQ(StoredLine(databasePath_, "Press line"), pty.slavePath() + ":9600:Even:8:0");
    // Opened again and left as it is: written back unchanged.
    const qy::test::ProgramResult reopened = QyConfig({"Torwick", "edit-resource", "Press line", "--ok"});
    ASSERT_EQ(reopened.exitCode, 0) << reopened.output;
    EXPECT_EQ(StoredLine(databasePath_, "Press line"), pty.slavePath() + ":9600:Even:8:0");

    const qy::test::ProgramResult device = QyConfig(
        {"Torwick", "register-device", "--set", std::to_string(device_control::kName) + "=PLC", "--set",
         std::to_string(device_control::kResource) + "=Press line", "--set", std::to_string(device_control::kSlave) + "=1",
         "--set", std::to_string(device_control::kTimeout) + "=1000", "--ok"});
    ASSERT_EQ(device.exitCode, 0) << device.output;
    const qy::test::ProgramResult item =
        QyConfig({"Torwick", "register-item", "PLC", "--set", std::to_string(item_control::kName) + "=Level", "--set",
                  std::to_string(item_control::kAddress) + "=%MW4", "--ok"});
    ASSERT_EQ(item.exitCode, 0) << item.output;
    ExpectTheServerReadsLevel();
}

}  // namespace
}  // namespace torwick_test
