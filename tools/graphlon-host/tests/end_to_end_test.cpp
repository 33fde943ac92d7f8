// End to end: a simulation-server device and item written by graphlon-host through Orlemont into a
// database made by moxl-create, then read by vexa-host from the simulation server.
#include "tools/graphlon-host/tests/orlemont_fixture.h"

namespace qy::graphlonhost::test {
namespace {

TEST_F(OrlemontHost, AnItemWrittenThroughOrlemontIsReadFromTheSimulationServer) {
    ASSERT_EQ(Exec(QY_TEST_VEXA_HOST, {"register", QY_TEST_YARROCK}).exit, 0);
    ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {"server", "add", "WZ Test", "--launch", QY_TEST_YARROCK}).exit, 0);
    ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {"resource", "add", "WZ Test", "Thread 1"}).exit, 0);
    const auto lines = HostLines({{"ConnectDB"},
                                  {"SetDeviceRow", "Sim", "", "0", "0", "100.7", "", "WZ Test"},
                                  {"SetItemRow", "Slope", "LINE:0:5", "VT_R8", "1", "100", "0", "0", "0", "0", "0", "",
                                   "0", "0", "0", "Sim", "WZ Test"},
                                  {"DisconnectDB"}});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "SetDeviceRow -> 1");
    EXPECT_EQ(lines[2], "SetItemRow -> 1");
    // The exports write no communication resource; the simulation server runs each device on one.
    const Outcome change = Exec(QY_TEST_MOXL_CREATE, {"device", "change", "WZ Test", "Sim", "--resource", "Thread 1"});
    ASSERT_EQ(change.exit, 0) << change.err;
    const Outcome list = Exec(QY_TEST_MOXL_CREATE, {"device", "list", "WZ Test"});
    EXPECT_NE(list.out.find("device Sim  resource Thread 1"), std::string::npos) << list.out;
    const Outcome read = Exec(QY_TEST_VEXA_HOST, {"WZ Test", "read", "Sim", "Slope"});
    ASSERT_EQ(read.exit, 0) << read.out << read.err;
    EXPECT_NE(read.out.find("  Sim  Slope  5  status 0"), std::string::npos) << read.out;
}

}  // namespace
}  // namespace qy::graphlonhost::test
