// A resource, a device and an item added through Kembrelcfg's dialogs, in this process and by the qy-config
// program; the Mitsubishi server then loads that configuration database and reads the item from its simulator on
// a pseudo-terminal.
#include "config/framework/dialog/tests/configure_through_dialogs.h"
#include "config/serial/kembrelcfg/mitsubishi_comm_dialog.h"
#include "config/serial/kembrelcfg/mitsubishi_device_dialog.h"
#include "config/serial/kembrelcfg/mitsubishi_item_dialog.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "servers/serial/kembrel/tests/kembrel_host.h"
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::cfg::kembrel {
namespace {

class KembrelcfgEndToEndTest : public kembrel_test::KembrelHostTest {
protected:
    serialkit::PtyPair pty;
    kembrel_test::MitsubishiSimulator controller{pty.master(), "05", "FF"};

    void ExpectTheServerReadsLevel() {
        controller.Set("D", 100, 564);
        ASSERT_NO_FATAL_FAILURE(Launch());
        const Outcome read = ReadTagOnce("PLC", "Level", 2);  // its address, type and count from its row
        ASSERT_EQ(read.status, 0u);
        EXPECT_EQ(qy::test::ValueOf<std::uint16_t>(read.data), 564);
    }
};
using QyConfigEndToEndTest = testing::ConfiguredByQyConfig<KembrelcfgEndToEndTest>;

TEST_F(KembrelcfgEndToEndTest, TheServerReadsTheItemTheDialogsConfigured) {
    ASSERT_NO_FATAL_FAILURE(testing::MapPort("COM2", pty.slavePath()));
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    testing::DialogScripts scripts;
    scripts.resource = [](ui::ScriptedHost& h) {
        h.Type(kResourceName, "Line");
        h.Select(kPort, "COM2");
        h.ClickOk();
    };
    scripts.device = [](ui::ScriptedHost& h) {
        h.Type(kDeviceName, "PLC");
        h.Type(kStation, "5");  // stored "05": the server answers as station 05 only if it reads it so
        h.ClickOk();
    };
    scripts.deviceName = "PLC";
    scripts.item = [](ui::ScriptedHost& h) {
        h.Type(kItemName, "Level");
        h.Select(kMemoryType, "Data register (D)");
        h.Type(kHeadAddress, "100");
        h.ClickOk();
    };
    ASSERT_NO_FATAL_FAILURE(testing::ConfigureThroughDialogs(databasePath_, scripts));

    ExpectTheServerReadsLevel();
}

TEST_F(QyConfigEndToEndTest, TheServerReadsTheItemQyConfigAdded) {
    ASSERT_NO_FATAL_FAILURE(testing::MapPort("COM2", pty.slavePath()));
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{kResourceName, "Line"}, {kPort, "COM2"}},
                                             {{kDeviceName, "PLC"}, {kStation, "5"}},
                                             "PLC",
                                             {{kItemName, "Level"},
                                              {kMemoryType, "Data register (D)"},
                                              {kHeadAddress, "100"}}}));
    ExpectTheServerReadsLevel();
}

}  // namespace
}  // namespace qy::cfg::kembrel
