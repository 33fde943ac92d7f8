// The stand-in's file of slaves' memory (QY_NETLIB_SLAVES), read and written on a state of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "platform/netlib/netlib_slave_file.h"

namespace qy::netlib::test {
namespace {

TEST(NetlibSlaveFile, ReadsRunsOfValuesAndWritesBackEverySlavesNonZeroMemory) {
    NetlibState state;
    ASSERT_EQ(ApplySlaveText("0 dm.12 4 98 0x0101 4660 0x0202\n"
                             "# the second adapter\n"
                             "\n"
                             "1 DM.3 0 0 1 0 1\r\n"
                             "1 DM.3 3 65535 0xffff\n"
                             "0 DM.1 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
                             state),
              0);
    EXPECT_EQ(SlaveText(state),
              "0 DM.1.0.0.0.0 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
              "0 DM.1.0.0.0.0 1 16 1\n"
              "0 DM.12.0.0.0.0 4 98 0x0101 0x1234 0x0202\n"
              "1 DM.3.0.0.0.0 0 0 1\n"
              "1 DM.3.0.0.0.0 0 2 1\n"
              "1 DM.3.0.0.0.0 3 65535 0xFFFF\n");
}

TEST(NetlibSlaveFile, ALineNotUnderstoodIsNamedAndNothingOfItIsSet) {
    const char* const bad[] = {
        "0 DM.1 0 5 2",        // a bit other than 0 or 1
        "0 DM.1 4 5 65536",    // a register past 16 bits
        "0 DM.1 2 5 1",        // no memory of kind 2
        "2 DM.1 4 5 1",        // an adapter other than 0 or 1
        "0 MB.1 4 5 1",        // a path that is not a routing path
        "0 DM.1 4 5",          // no values
        "0 DM.1 4 65535 1 1",  // past the slave's last register
        "0 DM.1 4 -1 1",       // a signed start
        "0 DM.1 4 5 0x",       // a prefix without digits
        "0 DM.1 4 5 1x",       // trailing letters
        "0 DM.1",              // the start missing
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        NetlibState state;
        EXPECT_EQ(ApplySlaveText(std::string("0 DM.1 4 0 7\n") + line + "\n0 DM.1 4 9 9\n", state), 2);
        EXPECT_EQ(SlaveText(state), "0 DM.1.0.0.0.0 4 0 0x0007\n");
    }
}

}  // namespace
}  // namespace qy::netlib::test
