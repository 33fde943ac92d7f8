// A line, a device and an item added through Velbrincfg's dialogs, then read by the Velbrin server from the
// test Optomux unit on a pseudo-terminal that the port name the dialog offers stands for.
#include <gtest/gtest.h>

#include "config/serial/testkit/added_through_dialogs.h"
#include "config/serial/velbrincfg/optomux_comm_dialog.h"
#include "config/serial/velbrincfg/optomux_device_dialog.h"
#include "config/serial/velbrincfg/optomux_item_dialog.h"
#include "config/serial/velbrincfg/velbrin_library.h"
#include "servers/serial/velbrin/tests/optomux_simulator.h"
#include "servers/serial/velbrin/tests/velbrin_host.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::velbrin::test {
namespace {

using namespace qy::velbrincfg;
using qy::ui::ScriptedHost;
using velbrin_test::OptomuxSimulator;
using velbrin_test::SimUnit;

class ConfiguredByDialogs : public VelbrinHostTest {
protected:
    serialkit::PtyPair pty;
    OptomuxSimulator sim{pty.master()};
};

TEST_F(ConfiguredByDialogs, TheServerReadsTheItemTheDialogsAdded) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(qy::cfg::testing::MapComPort(pty.slavePath(), "COM3"));
    cfg::testing::AddThroughDialogs(VelbrinIdentity(), VelbrinDialogs, databasePath_, "Dig",
                                    {[](ScriptedHost& h) {
                                         h.Type(comm_control::kName, "Line");
                                         h.Select(comm_control::kPort, "COM3");
                                         h.ClickOk();
                                     },
                                     [](ScriptedHost& h) {
                                         h.Type(device_control::kName, "Dig");
                                         h.Type(device_control::kAddress, "10");
                                         h.ClickOk();
                                     },
                                     [](ScriptedHost& h) {
                                         h.Type(item_control::kName, "Switch");
                                         h.Type(item_control::kPosition, "2");
                                         h.ClickOk();
                                     }});

    sim.Add(10, SimUnit::Digital());
    sim.Edit(10, [](SimUnit& u) { u.inputStates = 0x0004; });
    ASSERT_NO_FATAL_FAILURE(Launch());
    DWORD tag = 0;
    ASSERT_EQ(api().CreateTagIOPoint("Switch", "Dig", &tag), 0u);
    const Outcome on = ReadOnce(tag, 2);
    EXPECT_EQ(on.status, 0u);
    EXPECT_NE(ValueOf<std::int16_t>(on.data), 0);
    sim.Edit(10, [](SimUnit& u) { u.inputStates = 0x0000; });
    const Outcome off = ReadOnce(tag, 2);
    EXPECT_EQ(off.status, 0u);
    EXPECT_EQ(ValueOf<std::int16_t>(off.data), 0);
}

}  // namespace
}  // namespace qy::velbrin::test
