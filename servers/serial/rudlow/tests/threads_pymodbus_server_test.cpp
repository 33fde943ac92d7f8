// The Modbus server through its C API against a second, independent slave: a pymodbus RTU server behind
// the relay. Reads of every reference, writes read back, and the server's exception for an address it
// does not hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/oleauto.h"
#include "servers/serial/rudlow/tests/child_programs.h"
#include "tests/serverhost/rudlow_host.h"
#include "tests/serialkit/pty_relay.h"

namespace qy::rudlow::test {
namespace {

// The relay is declared before the server because its peer path is an argument of the Python
// program. The unit number 5 stands both there and in the device's settings, and the two must
// agree for the slave to answer.
class PymodbusServerTest : public RudlowHostTest {
protected:
    void SetUp() override {
        RudlowHostTest::SetUp();
        // The child program needs time to start; a request sent before it listens would go
        // unanswered. A failure here ends SetUp, prints the program's output and keeps the test
        // body from running.
        ASSERT_TRUE(server.WaitReady()) << server.Output();
        Start({{"COM2", relay.OursPath(), 1000}}, {{"PLC", "5", "COM2", SettingsText(2, 3, 1000)}});
    }

    serialkit::PtyRelay relay;
    PythonPeer server{QY_PYMODBUS_SLAVE, {relay.PeerPath(), "5"}};
};

// Several rows look at the same data in different ways. The byte 0x0D from coil 0 means that coils
// 0, 2 and 3 are on, which agrees with coil 2 reading 1 and coil 1 reading 0. Registers 0x1234 and
// 0xABCD join to 0xABCD1234, low word first.
TEST_F(PymodbusServerTest, ReadsOfEveryReference) {
    struct Row {
        const char* item;
        VARTYPE vt;
        DWORD count;
        Bytes expected;
    } rows[] = {
        {"4:0", VT_UI2, 4, Bytes{0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00, 0xFF, 0xFF}},
        {"4:0", VT_UI4, 1, BytesOf<std::uint32_t>(0xABCD1234)},
        {"3:0", VT_UI2, 2, Bytes{0x02, 0x01, 0x04, 0x03}},
        {"0:2", VT_BOOL, 1, Bytes{1, 0}},
        {"0:1", VT_BOOL, 1, Bytes{0, 0}},
        {"0:0", VT_UI1, 1, Bytes{0x0D}},
        {"1:8", VT_UI1, 1, Bytes{0x03}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        const DWORD point = Point("PLC", row.item, row.vt, row.count);
        const Outcome outcome = ReadOnce(point, static_cast<DWORD>(row.expected.size()));
        EXPECT_EQ(outcome.status, 0u);
        EXPECT_EQ(outcome.data, row.expected);
    }
}

// The rows are chosen so that single and multiple writes of both registers and coils take place.
// The slave's memory is not looked at directly; the check is the value read back.
TEST_F(PymodbusServerTest, WritesReadBack) {
    struct Row {
        const char* item;
        VARTYPE vt;
        Bytes value;
    } rows[] = {
        {"4:10", VT_UI2, BytesOf<std::uint16_t>(0x0A0B)},           // function 6
        {"4:11", VT_UI4, BytesOf<std::uint32_t>(0x01020304)},       // function 16
        {"4:14", VT_R4, BytesOf(-2.25f)},                           // function 16, swapped words
        {"0:5", VT_BOOL, BytesOf<std::int16_t>(1)},                 // function 5
        {"0:16", VT_UI2, Bytes{0x81, 0x7E}},                        // function 15
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        const DWORD point = Point("PLC", row.item, row.vt);
        // A failed write ends the whole test, since reading back would then compare old contents.
        ASSERT_EQ(WriteOnce(point, row.value), 0u);
        const Outcome back = ReadOnce(point, static_cast<DWORD>(row.value.size()));
        EXPECT_EQ(back.status, 0u);
        EXPECT_EQ(back.data, row.value);
    }
}

// Reading and writing the same absent address must give the same status.
TEST_F(PymodbusServerTest, AnAddressTheServerDoesNotHold) {
    const DWORD point = Point("PLC", "4:40", VT_UI2);
    EXPECT_EQ(ReadOnce(point, 2).status, 32906u);
    EXPECT_EQ(WriteOnce(point, Bytes{0, 0}), 32906u);
}

}  // namespace
}  // namespace qy::rudlow::test
