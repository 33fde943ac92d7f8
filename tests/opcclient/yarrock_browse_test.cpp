// The OPC server bound to the simulation device server, configured as its configuration library writes
// it, browsed by a client through the class object.
#include <gtest/gtest.h>

#include "framework/api/vexa_api.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/moxl/tests/temp_dir.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"
#include "tests/opcclient/opc_client.h"
#include "tests/opcclient/simulation_server.h"

namespace qy::opcclient {
namespace {

using Names = std::vector<std::u16string>;

// The rows a configuration library writes for two simulated devices on two threads.
void WriteSimulationRows(const std::string& path) {
    const SimulationDevice devices[] = {{"Sim1", "T1"}, {"Sim2", "T2"}};
    // The last column is the access: the two items with 3 are the ones the test expects under the
    // OPC_WRITEABLE filter. The rows are deliberately usable as an order check, since Wave is
    // written before Noise but is expected after it.
    const SimulationItem items[] = {
        {"Sim1", "Wave", "SINE:2:4000", "VT_R8", 0},
        {"Sim1", "Noise", "random:0:100", "VT_R8", 0},
        {"Sim1", "Setpoint", "FLOAT32:1", "VT_R4", 3},
        {"Sim2", "Counter", "INT32:3", "VT_I4", 3},
    };
    opcclient::WriteSimulationRows(path, devices, items);
}

class SimulationBrowse : public ::testing::Test {
protected:
    // The in-memory registry comes first so that both registrations land in it. The database must
    // be active and filled before the session starts the program that serves it.
    void SetUp() override {
        UseInMemoryRegistry();
        RegisterLibrary("libqymoxl.so");
        RegisterLibrary(QY_YARROCK_PATH);
        if (HasFatalFailure()) return;
        const std::string database = moxl::CreateActiveDatabase(dir_.File("simulation.db"));
        WriteSimulationRows(database);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(session_.Start({}, SimulationBuild()));
    }
    // Google Test runs this even when SetUp failed, so Finish can meet a session that never
    // started.
    void TearDown() override { session_.Finish(); }

    // Declared before the session, so it is destroyed after it and the database directory outlasts
    // the run.
    moxl::testing::TempDir dir_;
    ClientSession session_;
};

// The server, browse and enumerator pointers are locals, released when the body ends. That has to
// happen before TearDown, where Finish expects the program to end once its clients have gone.
TEST_F(SimulationBrowse, DevicesAndItemsHierarchicalAndFlat) {
    auto server = CreateServer(SimulationBuild().clsid);
    ASSERT_TRUE(server);
    ComPtr<IOPCBrowseServerAddressSpace> browse;
    ASSERT_EQ(server->QueryInterface(IID_IOPCBrowseServerAddressSpace, browse.ReceiveVoid()), S_OK);
    auto list = [&](OPCBROWSETYPE type, const char16_t* filter, DWORD rights) {
        return BrowseNames(browse.Get(), type, filter, rights);
    };
    EXPECT_EQ(list(OPC_BRANCH, nullptr, 0), (Names{u"Sim1", u"Sim2"}));
    EXPECT_EQ(list(OPC_FLAT, nullptr, 0), (Names{u"Sim1\\Noise", u"Sim1\\Setpoint", u"Sim1\\Wave", u"Sim2\\Counter"}));
    EXPECT_EQ(list(OPC_FLAT, nullptr, OPC_WRITEABLE), (Names{u"Sim1\\Setpoint", u"Sim2\\Counter"}));
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"Sim1"), S_OK);
    // The pattern takes names whose first character is not N, which drops Noise from Sim1's three
    // items.
    EXPECT_EQ(list(OPC_LEAF, u"[!N]*", 0), (Names{u"Setpoint", u"Wave"}));
    // The position is now inside Sim1, which holds items but no further branches.
    EXPECT_EQ(list(OPC_BRANCH, nullptr, 0), Names{});
    LPWSTR id = nullptr;
    ASSERT_EQ(browse->GetItemID(const_cast<LPWSTR>(u"Wave"), &id), S_OK);
    EXPECT_EQ(TakeString(id), u"Sim1\\Wave");
    ComPtr<IEnumString> paths;
    EXPECT_EQ(browse->BrowseAccessPaths(u"Sim1\\Wave", paths.Receive()), S_FALSE);
}

}  // namespace
}  // namespace qy::opcclient
