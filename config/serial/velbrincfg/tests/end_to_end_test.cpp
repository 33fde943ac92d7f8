// A line, a device and an item added through Velbrincfg's dialogs (in this process, and by the qy-config
// program), then read by the Velbrin server from the test Optomux unit on a pseudo-terminal that the port
// name the dialog offers stands for.
#include <gtest/gtest.h>

#include "config/serial/testkit/added_through_dialogs.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "config/serial/velbrincfg/optomux_comm_dialog.h"
#include "config/serial/velbrincfg/optomux_device_dialog.h"
#include "config/serial/velbrincfg/optomux_item_dialog.h"
#include "config/serial/velbrincfg/velbrin_library.h"
#include "servers/serial/velbrin/tests/optomux_simulator.h"
#include "tests/serverhost/velbrin_host.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::velbrin::test {
namespace {

using namespace qy::velbrincfg;
using qy::ui::ScriptedHost;
using velbrin_test::OptomuxSimulator;
using velbrin_test::SimUnit;

// Joins the database the dialogs fill, a running server and a simulated unit; the two tests differ
// in how the rows are added.
class ConfiguredByDialogs : public VelbrinHostTest {
protected:
    // Declared before sim, which uses its master end: members are built in this order and
    // destroyed in reverse.
    serialkit::PtyPair pty;
    OptomuxSimulator sim{pty.master()};

    // Call it once the rows are in the database, since Launch starts the server that reads them.
    void ExpectTheServerReadsSwitch() {
        sim.Add(10, SimUnit::Digital());
        // Bit 2 stands for position 2, the one the item was given; 0x0004 has just that bit set.
        sim.Edit(10, [](SimUnit& u) { u.inputStates = 0x0004; });
        ASSERT_NO_FATAL_FAILURE(Launch());
        const Outcome on = ReadTagOnce("Dig", "Switch", 2);  // its address, type and count from its row
        EXPECT_EQ(on.status, 0u);
        EXPECT_NE(ValueOf<std::int16_t>(on.data), 0);
        // Clearing the bit and reading again shows that the value follows the unit and is not a
        // constant.
        sim.Edit(10, [](SimUnit& u) { u.inputStates = 0x0000; });
        const Outcome off = ReadTagOnce("Dig", "Switch", 2);
        EXPECT_EQ(off.status, 0u);
        EXPECT_EQ(ValueOf<std::int16_t>(off.data), 0);
    }
};
using ConfiguredByQyConfig = cfg::testing::ConfiguredByQyConfig<ConfiguredByDialogs>;

TEST_F(ConfiguredByDialogs, TheServerReadsTheItemTheDialogsAdded) {
    // A fatal assertion inside a helper ends only the helper, so the macro is needed to stop the
    // test.
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    // Makes COM3 stand for the pseudo-terminal's slave end, the port name selected in the dialog
    // below.
    ASSERT_NO_FATAL_FAILURE(qy::cfg::testing::MapComPort(pty.slavePath(), "COM3"));
    cfg::testing::AddThroughDialogs(VelbrinIdentity(), VelbrinDialogs, databasePath_, "Dig",
                                    {[](ScriptedHost& h) {
                                         h.Type(comm_control::kName, "Line");
                                         h.Select(comm_control::kPort, "COM3");
                                         h.ClickOk();
                                     },
                                     [](ScriptedHost& h) {
                                         h.Type(device_control::kName, "Dig");
                                         // Matches the simulated unit's address; the type stays at
                                         // its default, Digital, on which the item's module list
                                         // depends.
                                         h.Type(device_control::kAddress, "10");
                                         h.ClickOk();
                                     },
                                     [](ScriptedHost& h) {
                                         h.Type(item_control::kName, "Switch");
                                         // With the default Digital Input this makes the address
                                         // "00:2" and the type VT_BOOL, read back as a 16-bit
                                         // value.
                                         h.Type(item_control::kPosition, "2");
                                         h.ClickOk();
                                     }});
    ExpectTheServerReadsSwitch();
}

TEST_F(ConfiguredByQyConfig, TheServerReadsTheItemQyConfigAdded) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(qy::cfg::testing::MapComPort(pty.slavePath(), "COM3"));
    // The same values as in the test above, given as pairs of control and text, so both ways must
    // lead to the same readings.
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{comm_control::kName, "Line"}, {comm_control::kPort, "COM3"}},
                                             {{device_control::kName, "Dig"}, {device_control::kAddress, "10"}},
                                             "Dig",
                                             {{item_control::kName, "Switch"}, {item_control::kPosition, "2"}}}));
    ExpectTheServerReadsSwitch();
}

}  // namespace
}  // namespace qy::velbrin::test
