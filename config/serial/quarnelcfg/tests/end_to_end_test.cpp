// A resource, a device and an item added through Quarnelcfg's dialogs, in this process and by the qy-config
// program; the S5 server then loads that configuration database and reads the item from its simulator on a
// pseudo-terminal.
#include "config/framework/dialog/tests/configure_through_dialogs.h"
#include "config/serial/quarnelcfg/siemens_comm_dialog.h"
#include "config/serial/quarnelcfg/siemens_device_dialog.h"
#include "config/serial/quarnelcfg/siemens_item_dialog.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "tests/serverhost/quarnel_host.h"
#include "servers/serial/quarnel/tests/s5_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::cfg::quarnel {
namespace {

// The simulator answers on the master end of the pseudo-terminal while the server opens the slave
// end under the name COM4. The pair must be declared before the controller, which is constructed
// from its master end. The simulator speaks 3964R, so both tests have to choose "3964(R)" for the
// device.
class QuarnelcfgEndToEndTest : public quarnel_test::QuarnelHostTest {
protected:
    serialkit::PtyPair pty;
    quarnel_test::S5Simulator controller{pty.master(), quarnel_test::Procedure::k3964R};

    void ExpectTheServerReadsLevel() {
        // Block 10 and word 4 are the numbers entered for the item. The high byte comes first: 2 *
        // 256 + 52 = 564.
        controller.StoreBlock('D', 10, 4, serialkit::Hex("02 34"));  // 564
        // The launch has to follow the configuration, since the server takes the item from the
        // rows written before it.
        ASSERT_NO_FATAL_FAILURE(Launch());
        const Outcome read = ReadTagOnce("PLC", "Level", 2);  // its address, type and count from its row
        ASSERT_EQ(read.status, 0u);
        EXPECT_EQ(qy::test::ValueOf<std::int16_t>(read.data), 564);
    }
};
using QyConfigEndToEndTest = testing::ConfiguredByQyConfig<QuarnelcfgEndToEndTest>;

TEST_F(QuarnelcfgEndToEndTest, TheServerReadsTheItemTheDialogsConfigured) {
    ASSERT_NO_FATAL_FAILURE(testing::MapPort("COM4", pty.slavePath()));
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    testing::DialogScripts scripts;
    scripts.resource = [](ui::ScriptedHost& h) {
        h.Type(kResourceName, "Line");
        h.Select(kPort, "COM4");
        h.Type(kTimeout, "500");
        h.ClickOk();
    };
    // No resource is chosen here, because a new device starts on the first one listed.
    scripts.device = [](ui::ScriptedHost& h) {
        h.Type(kDeviceName, "PLC");
        h.Select(kProtocol, "3964(R)");
        h.ClickOk();
    };
    scripts.deviceName = "PLC";
    // The area stays at its default DB, so these entries make the address DB10DW4KF, a signed
    // 16-bit value.
    scripts.item = [](ui::ScriptedHost& h) {
        h.Type(kItemName, "Level");
        h.Type(kBlock, "10");
        h.Type(kWord, "4");
        h.Select(kFormat, "KF - signed decimal");
        h.ClickOk();
    };
    ASSERT_NO_FATAL_FAILURE(testing::ConfigureThroughDialogs(databasePath_, scripts));

    ExpectTheServerReadsLevel();
}

// Passes the same entries as control and value pairs instead of scripts. They have to lead to the
// same item row, as both tests share one final check.
TEST_F(QyConfigEndToEndTest, TheServerReadsTheItemQyConfigAdded) {
    ASSERT_NO_FATAL_FAILURE(testing::MapPort("COM4", pty.slavePath()));
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{kResourceName, "Line"}, {kPort, "COM4"}, {kTimeout, "500"}},
                                             {{kDeviceName, "PLC"}, {kProtocol, "3964(R)"}},
                                             "PLC",
                                             {{kItemName, "Level"},
                                              {kBlock, "10"},
                                              {kWord, "4"},
                                              {kFormat, "KF - signed decimal"}}}));
    ExpectTheServerReadsLevel();
}

}  // namespace
}  // namespace qy::cfg::quarnel
