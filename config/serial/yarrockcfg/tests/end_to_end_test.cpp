// A thread, a device and an item written through the simulation dialogs into a configuration database, in
// this process and by the qy-config program; the simulation server then loads that database and reads and
// writes the item through its C API.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/framework/dialog/tests/dialog_session.h"
#include "config/serial/yarrockcfg/simulation_device_dialog.h"
#include "config/serial/yarrockcfg/simulation_item_dialog.h"
#include "config/serial/yarrockcfg/simulation_thread_dialog.h"
#include "config/serial/testkit/qy_config_runs.h"
#include "config/serial/yarrockcfg/yarrock_strings.h"
#include "tests/serverhost/serial_host.h"

namespace qy::cfg::yarrock::testing {
namespace {

class YarrockEndToEndTest : public qy::test::SerialHostTest {
protected:
    YarrockEndToEndTest() : SerialHostTest({kServerName, QY_YARROCK_PATH, ""}) {}
    void SetUp() override {
        SerialHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    }

    // The server keeps what is written to the point and reads it back.
    void ExpectTheServerServes(DWORD point) {
        ASSERT_EQ(WriteOnce(point, qy::test::BytesOf<std::int32_t>(-42)), 0u);
        const Outcome outcome = ReadOnce(point, 4);
        EXPECT_EQ(outcome.status, 0u);
        EXPECT_EQ(qy::test::ValueOf<std::int32_t>(outcome.data), -42);
    }
};
using QyConfigEndToEndTest = cfg::testing::ConfiguredByQyConfig<YarrockEndToEndTest>;

TEST_F(YarrockEndToEndTest, ARecordWrittenThroughTheDialogsIsServedByTheServer) {
    RecordDialogRequest cell;
    {
        cfg::testing::DialogSession session(databasePath_);
        const DialogLibrary& library = YarrockDialogLibrary();
        ui::ScriptedHost& host = session.host;

        CTestThreadDlg thread(library, session.manager, session.resources);
        ASSERT_TRUE(host.Open(thread));
        host.Type(kThreadName, "T1");
        host.ClickOk();
        ASSERT_EQ(thread.Result(), kDialogOk);

        CTestDeviceDlg device(library, session.manager, session.devices);
        ASSERT_TRUE(host.Open(device));
        host.Type(kTestDeviceName, "Sim");
        host.ClickOk();
        ASSERT_EQ(device.Result(), kDialogOk);

        CTestItemDlg item("Sim", library, session.manager, session.devices, session.items);
        ASSERT_TRUE(host.Open(item));
        host.Type(kTestItemName, "Cell");
        host.Select(kTestFunction, "INT32");
        host.Type(kTestParameter1, "3");
        host.ClickOk();
        ASSERT_EQ(item.Result(), kDialogOk);
        item.CopyOut(cell);
        EXPECT_TRUE(host.Boxes().empty());
    }
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(cell.item.address, "INT32:3");
    ExpectTheServerServes(Point(cell.device, cell.item.address, VT_I4));
}

TEST_F(QyConfigEndToEndTest, AnItemQyConfigAddedIsServedByTheServer) {
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{kThreadName, "T1"}},
                                             {{kTestDeviceName, "Sim"}},
                                             "Sim",
                                             {{kTestItemName, "Cell"},
                                              {kTestFunction, "INT32"},
                                              {kTestParameter1, "3"}}}));
    ASSERT_NO_FATAL_FAILURE(Launch());
    // The item by its name: its address and type as its row holds them.
    DWORD point = 0;
    ASSERT_EQ(api().CreateTagIOPoint("Cell", "Sim", &point), 0u);
    ExpectTheServerServes(point);
}

TEST_F(QyConfigEndToEndTest, TheLibraryReportsTheProceduresOfEverySerialLibrary) {
    const qy::test::ProgramResult run = Procedures();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "0x5FFBC\n");
}

}  // namespace
}  // namespace qy::cfg::yarrock::testing
