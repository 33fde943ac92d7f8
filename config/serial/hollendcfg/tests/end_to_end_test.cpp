// A resource, a device and an item added through Hollendcfg's dialogs, in this process and by the qy-config
// program; the DirectNET server then loads that configuration database and reads the item from its simulator on
// a pseudo-terminal.
#include "config/framework/dialog/tests/configure_through_dialogs.h"
#include "config/serial/hollendcfg/directnet_comm_dialog.h"
#include "config/serial/hollendcfg/directnet_device_dialog.h"
#include "config/serial/hollendcfg/directnet_item_dialog.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "servers/serial/hollend/tests/directnet_simulator.h"
#include "tests/serverhost/hollend_host.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::cfg::hollend {
namespace {

// Holds the serial line and the simulated PLC for both ways of configuring. pty must stay declared
// before sim, because members are constructed in declaration order and sim takes the master end of
// pty.
class HollendcfgEndToEndTest : public qy::hollend::test::HollendHostTest {
protected:
    serialkit::PtyPair pty;
    hollend_test::DirectNetSimulator sim{pty.master()};

    // Runs after the rows are written. Slave 5 has to match the address given to the device, and
    // the word is set before Launch so that the first read already finds it.
    void ExpectTheServerReadsSpeed() {
        sim.AddSlave(5);
        // The 2000 in V2000 is octal, which is 1024 or 0x400; the reference used here is one
        // higher, 0x401.
        sim.Edit(5, [](hollend_test::SimSlave& s) { s.SetWord(0x401, 0x1234); });  // V2000
        ASSERT_NO_FATAL_FAILURE(Launch());
        const Outcome read = ReadTagOnce("PLC", "Speed", 2);  // its address, type and count from its row
        ASSERT_EQ(read.status, 0u);
        EXPECT_EQ(qy::test::ValueOf<std::uint16_t>(read.data), 0x1234);
    }
};
using QyConfigEndToEndTest = testing::ConfiguredByQyConfig<HollendcfgEndToEndTest>;

TEST_F(HollendcfgEndToEndTest, TheServerReadsTheItemTheDialogsConfigured) {
    // The port list holds COM names, so COM3 is mapped to the slave end of the pseudo-terminal and
    // the stored resource can simply say COM3.
    ASSERT_NO_FATAL_FAILURE(testing::MapPort("COM3", pty.slavePath()));
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    testing::DialogScripts scripts;
    scripts.resource = [](ui::ScriptedHost& h) {
        h.Type(kResourceName, "Line");
        h.Select(kPort, "COM3");
        h.ClickOk();
    };
    scripts.device = [](ui::ScriptedHost& h) {
        h.Type(kDeviceName, "PLC");
        h.Type(kSlaveAddress, "5");
        h.ClickOk();
    };
    scripts.deviceName = "PLC";
    scripts.item = [](ui::ScriptedHost& h) {
        h.Type(kItemName, "Speed");
        // No data type is chosen: selecting this area makes the dialog propose 2-byte UInt, on
        // which the 16-bit comparison relies.
        h.Select(kMemoryType, "Data Words");
        h.Type(kItemAddress, "2000");
        h.ClickOk();
    };
    ASSERT_NO_FATAL_FAILURE(testing::ConfigureThroughDialogs(databasePath_, scripts));

    ExpectTheServerReadsSpeed();
}

// Gives the same values as control and value pairs instead of scripts, and ends in the same read,
// so both routes must store a row the server can use.
TEST_F(QyConfigEndToEndTest, TheServerReadsTheItemQyConfigAdded) {
    ASSERT_NO_FATAL_FAILURE(testing::MapPort("COM3", pty.slavePath()));
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{kResourceName, "Line"}, {kPort, "COM3"}},
                                             {{kDeviceName, "PLC"}, {kSlaveAddress, "5"}},
                                             "PLC",
                                             {{kItemName, "Speed"},
                                              {kMemoryType, "Data Words"},
                                              {kItemAddress, "2000"}}}));
    ExpectTheServerReadsSpeed();
}

}  // namespace
}  // namespace qy::cfg::hollend
