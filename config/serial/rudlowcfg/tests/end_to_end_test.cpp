// A resource, a device and an item written through the Modbus dialogs into a configuration database; the
// Modbus server then loads that database and reads the item from a pymodbus slave behind the serial kit's
// relay, on the port the resource dialog chose: dialogs run in this process and read through the server's
// C API, or dialogs run by the qy-config program and read by the vexa-host program.
#include <gtest/gtest.h>

#include <string>

#include "config/framework/dialog/tests/dialog_session.h"
#include "config/serial/rudlowcfg/modbus_comm_dialog.h"
#include "config/serial/rudlowcfg/modbus_device_dialog.h"
#include "config/serial/rudlowcfg/modbus_item_dialog.h"
#include "config/serial/rudlowcfg/rudlow_strings.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "platform/win32/registry.h"
#include "servers/serial/rudlow/tests/child_programs.h"
#include "servers/serial/rudlow/tests/rudlow_host.h"
#include "tests/serialkit/pty_relay.h"

namespace qy::cfg::rudlow::testing {
namespace {

class RudlowEndToEndTest : public qy::rudlow::test::RudlowHostTest {
protected:
    void SetUp() override {
        RudlowHostTest::SetUp();
        ASSERT_TRUE(slave.WaitReady()) << slave.Output();
        // COM3 is the relay's end, as the machine's serial map would name it.
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", relay.OursPath(), "COM3"),
                  ERROR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    }

    serialkit::PtyRelay relay;
    qy::rudlow::test::PythonPeer slave{QY_PYMODBUS_SLAVE, {relay.PeerPath(), "5"}};
};
using QyConfigEndToEndTest = cfg::testing::ConfiguredByQyConfig<RudlowEndToEndTest>;

TEST_F(RudlowEndToEndTest, ARecordWrittenThroughTheDialogsIsReadByTheServer) {
    RecordDialogRequest item;
    {
        cfg::testing::DialogSession session(databasePath_);
        const DialogLibrary& library = RudlowDialogLibrary();
        ui::ScriptedHost& host = session.host;

        CModbusCommDlg comm(library, session.manager, session.resources);
        ASSERT_TRUE(host.Open(comm));
        host.Type(kCommName, "Line");
        host.Select(kCommPort, "COM3");
        host.Select(kCommBaud, "19200");
        host.ClickOk();
        ASSERT_EQ(comm.Result(), kDialogOk);

        CModbusDeviceDlg device(library, session.manager, session.devices);
        ASSERT_TRUE(host.Open(device));
        host.Type(kDeviceName, "PLC");
        host.Type(kSlaveAddress, "5");
        host.ClickOk();
        ASSERT_EQ(device.Result(), kDialogOk);

        CModbusItemDlg tag("PLC", library, session.manager, session.devices, session.items);
        ASSERT_TRUE(host.Open(tag));
        host.Type(kItemName, "Pressure");
        host.Type(kItemCount, "4");
        host.ClickOk();
        ASSERT_EQ(tag.Result(), kDialogOk);
        tag.CopyOut(item);
        EXPECT_TRUE(host.Boxes().empty());
    }
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(item.item.address, "4:0");
    const DWORD point = Point(item.device, item.item.address, VT_UI2, static_cast<DWORD>(item.item.count));
    const Outcome outcome = ReadOnce(point, 8);
    EXPECT_EQ(outcome.status, 0u);
    EXPECT_EQ(outcome.data, (qy::rudlow::test::Bytes{0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00, 0xFF, 0xFF}));
}

TEST_F(QyConfigEndToEndTest, AnItemQyConfigAddedIsReadByTheHostProgram) {
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{kCommName, "Line"}, {kCommPort, "COM3"}, {kCommBaud, "19200"}},
                                             {{kDeviceName, "PLC"}, {kSlaveAddress, "5"}},
                                             "PLC",
                                             {{kItemName, "Pressure"}}}));
    // The slave's holding register 0 (the item dialog's default address, 4:0) holds 0x1234.
    const qy::test::ProgramResult read = Host({"Rudlow", "read", "PLC", "Pressure"});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find("  PLC  Pressure  4660  "), std::string::npos) << read.output;
}

TEST_F(QyConfigEndToEndTest, TheLibraryReportsTheProceduresOfEverySerialLibrary) {
    const qy::test::ProgramResult run = Procedures();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "0x5FFBC\n");
}

}  // namespace
}  // namespace qy::cfg::rudlow::testing
