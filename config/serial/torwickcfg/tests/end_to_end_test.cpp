// A line, a device and an item added through Torwickcfg's dialogs, then read by the Torwick server from the
// test controller on a pseudo-terminal that the port name the dialog offers stands for.
#include <gtest/gtest.h>

#include "config/serial/testkit/added_through_dialogs.h"
#include "config/serial/torwickcfg/torwick_comm_dialog.h"
#include "config/serial/torwickcfg/torwick_device_dialog.h"
#include "config/serial/torwickcfg/torwick_item_dialog.h"
#include "config/serial/torwickcfg/torwick_library.h"
#include "servers/serial/torwick/tests/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace torwick_test {
namespace {

using namespace qy::torwickcfg;
using qy::ui::ScriptedHost;

class ConfiguredByDialogs : public TorwickHostTest {
protected:
    serialkit::PtyPair pty;
    TorwickSimulator controller{pty.master(), 1};
};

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

    controller.Store(8, serialkit::Hex("AB CD"));
    ASSERT_NO_FATAL_FAILURE(Launch());
    DWORD tag = 0;
    ASSERT_EQ(api().CreateTagIOPoint("Level", "PLC", &tag), 0u);
    const Outcome level = ReadOnce(tag, 2);
    EXPECT_EQ(level.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(level.data), 0xABCD);
}

}  // namespace
}  // namespace torwick_test
