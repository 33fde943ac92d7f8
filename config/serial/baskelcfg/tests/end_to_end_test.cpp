// A line, a device and an item added through Baskelcfg's dialogs (in this process, and by the qy-config
// program), then read by the Baskel server from the test controller on a pseudo-terminal that the port name
// the dialog offers stands for.
#include <gtest/gtest.h>

#include "config/serial/baskelcfg/baskel_library.h"
#include "config/serial/baskelcfg/omron_comm_dialog.h"
#include "config/serial/baskelcfg/omron_device_dialog.h"
#include "config/serial/baskelcfg/omron_item_dialog.h"
#include "config/serial/testkit/added_through_dialogs.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "tests/serverhost/baskel_host.h"
#include "servers/serial/baskel/tests/hostlink_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::baskel::test {
namespace {

using namespace qy::baskelcfg;
using baskel_test::HostLinkSimulator;
using baskel_test::SimController;
using qy::ui::ScriptedHost;

// Puts the simulated controller on the master end of a pseudo-terminal; the tests map the slave
// end to COM3, so the server opens it under the port name stored by the dialog.
class ConfiguredByDialogs : public BaskelHostTest {
protected:
    // Has to stay declared before sim, whose initialiser takes the master end; members are built
    // in order of declaration.
    serialkit::PtyPair pty;
    HostLinkSimulator sim{pty.master()};

    // The rows must be in the database before this is called, because it launches the server that
    // reads them.
    void ExpectTheServerReadsLevel() {
        sim.Add(0);
        // Word 100 of DM is what the item's address "DM:100" names, so a wrong area or word in the
        // row would not return 0x1234.
        sim.Edit(0, [](SimController& c) { c.Area("DM")[100] = 0x1234; });
        // A fatal failure inside a helper returns from that helper alone; the macro makes the
        // caller stop as well.
        ASSERT_NO_FATAL_FAILURE(Launch());
        const Outcome level = ReadTagOnce("PLC", "Level", 2);  // its address, type and count from its row
        EXPECT_EQ(level.status, 0u);
        EXPECT_EQ(ValueOf<std::uint16_t>(level.data), 0x1234);
    }
};
using ConfiguredByQyConfig = cfg::testing::ConfiguredByQyConfig<ConfiguredByDialogs>;

TEST_F(ConfiguredByDialogs, TheServerReadsTheItemTheDialogsAdded) {
    // Both lists are empty, which leaves the line, device and item to be added by the dialogs.
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(qy::cfg::testing::MapComPort(pty.slavePath(), "COM3"));
    // The scripts run as line, device, item. The device script chooses no resource and so relies
    // on "Line" being the one offered first. The item script leaves the type at 2-byte UInt, which
    // is why the value is read back as a 16-bit unsigned number.
    cfg::testing::AddThroughDialogs(BaskelIdentity(), BaskelDialogs, databasePath_, "PLC",
                                    {[](ScriptedHost& h) {
                                         h.Type(comm_control::kName, "Line");
                                         h.Select(comm_control::kPort, "COM3");
                                         h.ClickOk();
                                     },
                                     [](ScriptedHost& h) {
                                         h.Type(device_control::kName, "PLC");
                                         h.Select(device_control::kModel, "C200H");
                                         h.ClickOk();
                                     },
                                     [](ScriptedHost& h) {
                                         h.Type(item_control::kName, "Level");
                                         h.Select(item_control::kArea, "DM Area");
                                         h.Type(item_control::kWord, "100");
                                         h.ClickOk();
                                     }});
    ExpectTheServerReadsLevel();
}

TEST_F(ConfiguredByQyConfig, TheServerReadsTheItemQyConfigAdded) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(qy::cfg::testing::MapComPort(pty.slavePath(), "COM3"));
    // The same entries as in the test above, given as pairs of control and text, so both routes
    // have to produce rows that the server reads alike.
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{comm_control::kName, "Line"}, {comm_control::kPort, "COM3"}},
                                             {{device_control::kName, "PLC"}, {device_control::kModel, "C200H"}},
                                             "PLC",
                                             {{item_control::kName, "Level"},
                                              {item_control::kArea, "DM Area"},
                                              {item_control::kWord, "100"}}}));
    ExpectTheServerReadsLevel();
}

}  // namespace
}  // namespace qy::baskel::test
