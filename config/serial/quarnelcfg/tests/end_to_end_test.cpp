// A resource, a device and an item added through Quarnelcfg's dialogs; the S5 server then loads that
// configuration database and reads the item from its controller simulator on a pseudo-terminal.
#include "config/framework/dialog/tests/configure_through_dialogs.h"
#include "config/serial/quarnelcfg/siemens_comm_dialog.h"
#include "config/serial/quarnelcfg/siemens_device_dialog.h"
#include "config/serial/quarnelcfg/siemens_item_dialog.h"
#include "servers/serial/quarnel/tests/quarnel_host.h"
#include "servers/serial/quarnel/tests/s5_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::cfg::quarnel {
namespace {

class QuarnelcfgEndToEndTest : public quarnel_test::QuarnelHostTest {
protected:
    serialkit::PtyPair pty;
    quarnel_test::S5Simulator controller{pty.master(), quarnel_test::Procedure::k3964R};
};

TEST_F(QuarnelcfgEndToEndTest, TheServerReadsTheItemTheDialogsConfigured) {
    controller.StoreBlock('D', 10, 4, serialkit::Hex("02 34"));  // 564
    ASSERT_NO_FATAL_FAILURE(testing::MapPort("COM4", pty.slavePath()));
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    testing::DialogScripts scripts;
    scripts.resource = [](ui::ScriptedHost& h) {
        h.Type(kResourceName, "Line");
        h.Select(kPort, "COM4");
        h.Type(kTimeout, "500");
        h.ClickOk();
    };
    scripts.device = [](ui::ScriptedHost& h) {
        h.Type(kDeviceName, "PLC");
        h.Select(kProtocol, "3964(R)");
        h.ClickOk();
    };
    scripts.deviceName = "PLC";
    scripts.item = [](ui::ScriptedHost& h) {
        h.Type(kItemName, "Level");
        h.Type(kBlock, "10");
        h.Type(kWord, "4");
        h.Select(kFormat, "KF - signed decimal");
        h.ClickOk();
    };
    ASSERT_NO_FATAL_FAILURE(testing::ConfigureThroughDialogs(databasePath_, scripts));

    ASSERT_NO_FATAL_FAILURE(Launch());
    // The item as configured (its address, type and count from its row), by its name.
    DWORD point = 0;
    ASSERT_EQ(api().CreateTagIOPoint("Level", "PLC", &point), 0u);
    const Outcome read = ReadOnce(point, 2);
    ASSERT_EQ(read.status, 0u);
    EXPECT_EQ(qy::test::ValueOf<std::int16_t>(read.data), 564);
}

}  // namespace
}  // namespace qy::cfg::quarnel
