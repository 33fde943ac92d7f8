// The Torwick server through its C API against the test controller on a pseudo-terminal: reads and writes
// of every item kind with data full of F1 and 59, device error replies, read-only items, the retry rule,
// slave numbers, settings left unset, item checks and error texts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/com/oleauto.h"
#include "tests/serverhost/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace torwick_test {
namespace {

using serialkit::Hex;

class SimulatorTest : public TorwickHostTest {
protected:
    void SetUp() override {
        TorwickHostTest::SetUp();
        Start({{"COM1", pty.slavePath()}},
              {{"PLC", "1", "COM1", "3:1000"},
               {"Short", "1", "COM1", "3:300"},  // the same controller with a short time-out
               {"Quiet", "3", "COM1", "2:100"},  // no controller answers slave 3
               {"Bare", "1", "COM1", {}, DeviceDef::Form::Missing},
               {"Far", "17", "COM1", "3:1000"}},
              {{"PLC", "Level", "%MW4", "VT_UI2", 1}});
    }

    serialkit::PtyPair pty;
    // Slave 1, replying with F in the high nibble of the slave byte: every reply's slave byte is F1, stuffed.
    TorwickSimulator controller{pty.master(), 1, 0xF};
};

TEST_F(SimulatorTest, ReadsOfEveryKind) {
    controller.Store(0, Hex("F1 59"));                             // %MW0
    controller.Store(2, Hex("00 00 00 01 00 00 00 02"));           // %MD1 x2 (word 1 is byte 2)
    controller.Store(20, Hex("10 00"));                            // %MX10.x
    controller.Store(0x7007, Hex("F1 F1"));                        // %IB3.1 x2
    controller.Store(0x7800, Hex("59 59 F1 F1"));                  // %QW0 x2
    controller.Store(0x100, Bytes(255, 0xF1));                     // %MB128.0 x255
    struct Row {
        const char* item;
        VARTYPE vt;
        DWORD count;
        Bytes expected;
    } rows[] = {
        {"%MW0", VT_UI2, 1, Hex("59 F1")},
        {"%MD1", VT_UI4, 2, Hex("01 00 00 00 02 00 00 00")},
        {"%MX10.3", VT_BOOL, 1, Hex("01 00")},
        {"%MX10.4", VT_BOOL, 1, Hex("00 00")},
        {"%IB3.1", VT_UI1, 2, Hex("F1 F1")},
        {"%QW0", VT_UI2, 2, Hex("59 59 F1 F1")},
        {"%MB128.0", VT_UI1, 255, Bytes(255, 0xF1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        const Outcome outcome = ReadOnce(Point("PLC", row.item, row.vt, row.count), static_cast<DWORD>(row.expected.size()));
        EXPECT_EQ(outcome.status, 0u);
        EXPECT_EQ(outcome.data, row.expected);
    }
    ReadOnce(Point("PLC", "%MW0", VT_UI2), 2);
    EXPECT_EQ(controller.Requests().back(), Hex("F1 59 00 06 A2 01 00 00 00 03 1E"));

    const DWORD tag = [&] {
        DWORD point = 0;
        EXPECT_EQ(api().CreateTagIOPoint("Level", "PLC", &point), 0u);
        return point;
    }();
    controller.Store(8, Hex("AB CD"));
    const Outcome level = ReadOnce(tag, 2);
    EXPECT_EQ(level.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(level.data), 0xABCD);
}

TEST_F(SimulatorTest, WritesReachTheControllerAndReadBack) {
    struct Row {
        const char* item;
        VARTYPE vt;
        DWORD count;
        Bytes caller;
        std::size_t byteIndex;
        Bytes memory;
    } rows[] = {
        {"%MW0", VT_UI2, 1, BytesOf<std::uint16_t>(0x1234), 0, Hex("12 34")},
        {"%QD3", VT_UI4, 2, Hex("59 F1 59 F1 F1 F1 F1 F1"), 0x7806, Hex("F1 59 F1 59 F1 F1 F1 F1")},
        {"%MB7.1", VT_UI1, 3, Hex("F1 59 00"), 15, Hex("F1 59 00")},
        {"%MB0.0", VT_UI1, 252, Bytes(252, 0x59), 0, Bytes(252, 0x59)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        const DWORD point = Point("PLC", row.item, row.vt, row.count);
        EXPECT_EQ(WriteOnce(point, row.caller), 0u);
        EXPECT_EQ(controller.Load(row.byteIndex, row.memory.size()), row.memory);
        const Outcome back = ReadOnce(point, static_cast<DWORD>(row.caller.size()));
        EXPECT_EQ(back.status, 0u);
        EXPECT_EQ(back.data, row.caller);
    }
    EXPECT_EQ(WriteOnce(Point("PLC", "%MW0", VT_UI2), BytesOf<std::uint16_t>(0x1234)), 0u);
    EXPECT_EQ(controller.Requests().back(), Hex("F1 59 00 08 A1 01 00 00 00 03 12 34 B2"));
}

// The frame carries the item's bytes whatever the caller's type: a wider caller's type sends no more, a
// narrower one is filled up with zeros; a read never writes past the caller's buffer.
TEST_F(SimulatorTest, TheCallersTypeNeverSizesTheFrame) {
    const DWORD wide = Point("PLC", "%MW2", VT_R8);
    EXPECT_EQ(WriteOnce(wide, Hex("34 12 99 99 99 99 99 99")), 0u);
    EXPECT_EQ(controller.Requests().back(), Hex("F1 59 00 08 A1 01 00 08 00 0B 12 34 30"));
    EXPECT_EQ(controller.Load(4, 3), Hex("12 34 00"));

    controller.Store(8, Hex("00 00 00 07"));
    const Outcome narrow = ReadOnce(Point("PLC", "%MD4", VT_UI1), 1);
    EXPECT_EQ(narrow.status, 0u);
    EXPECT_EQ(narrow.data, Hex("07"));
}

// Every status the server can return has a text: its own codes and every sum of two error bytes.
TEST_F(SimulatorTest, EveryStatusHasAText) {
    ExpectEveryStatusHasText({"servers/serial/torwick/protocol/torwick_status.h"}, {{32896, 32896 + 2 * 0xFF}});
}

TEST_F(SimulatorTest, DeviceErrorRepliesShowTheDevicesCode) {
    struct Row {
        const char* item;
        DWORD count;
        BYTE first;
        BYTE second;
        DWORD status;
    } rows[] = {
        {"%MW0", 1, 24, 0, 32920},
        {"%MW0", 10, 24, 0, 32920},  // a read of 20 bytes: its error reply is shorter than its data reply
        {"%MB0.0", 255, 0x80, 0x01, 33025},
        {"%MX0.0", 1, 43, 0, 32939},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.item) + " x" + std::to_string(row.count));
        controller.ArmError(row.first, row.second);
        const DWORD point = Point("PLC", row.item, VT_UI2, row.count);
        EXPECT_EQ(ReadOnce(point, 2 * row.count).status, row.status);
        EXPECT_EQ(ReadOnce(point, 2 * row.count).status, 0u);  // the next read is good again
    }
    controller.ArmError(26, 0);
    EXPECT_EQ(WriteOnce(Point("PLC", "%MW0", VT_UI2), BytesOf<std::uint16_t>(1)), 32922u);
    // More bytes than one read carries: refused before anything is sent.
    const std::size_t before = controller.Requests().size();
    EXPECT_EQ(ReadOnce(Point("PLC", "%MB0.0", VT_UI1, 256), 256).status, 32845u);
    EXPECT_EQ(controller.Requests().size(), before);

    std::array<char, 256> text{};
    EXPECT_EQ(api().ErrorMsg(32920, text.data()), 0u);
    EXPECT_STREQ(text.data(), "Illegal parameter");
    EXPECT_EQ(api().ErrorMsg(32844, text.data()), 0u);
    EXPECT_STREQ(text.data(), "The checksum of the response packet is invalid");
    EXPECT_EQ(api().ErrorMsg(32842, text.data()), 0u);
    EXPECT_STREQ(text.data(), "The start bits from the device are out of sync");
    EXPECT_EQ(api().ErrorMsg(32897, text.data()), 0u);
    EXPECT_STREQ(text.data(), "The device answered with an error code that has no text of its own");
    EXPECT_EQ(api().ErrorMsg(33407, text.data()), 32805u);
}

TEST_F(SimulatorTest, ReadOnlyItemsSendNothing) {
    for (const char* item : {"%IW0", "%MX10.3", "%QX0.0"}) {
        SCOPED_TRACE(item);
        const std::size_t before = controller.Requests().size();
        EXPECT_EQ(WriteOnce(Point("PLC", item, VT_UI2), Hex("01 00")), 32820u);
        EXPECT_EQ(controller.Requests().size(), before);
    }
}

TEST_F(SimulatorTest, RetryCountFailuresThenOfflineUntilAGoodReply) {
    const DWORD point = Point("Short", "%MW0", VT_UI2);
    controller.SetSilent(true);
    for (const DWORD expected : {32828u, 32828u, 32828u, 32827u, 32827u}) {
        EXPECT_EQ(ReadOnce(point, 2).status, expected);
    }
    controller.SetSilent(false);
    EXPECT_EQ(ReadOnce(point, 2).status, 0u);
    controller.SetSilent(true);
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);
    controller.SetSilent(false);

    // No controller answers slave 3: retry count 2.
    const DWORD quiet = Point("Quiet", "%MW0", VT_UI2);
    for (const DWORD expected : {32828u, 32828u, 32827u}) {
        EXPECT_EQ(ReadOnce(quiet, 2).status, expected);
    }
    EXPECT_EQ(ReadOnce(Point("PLC", "%MW0", VT_UI2), 2).status, 0u);
}

TEST_F(SimulatorTest, SlaveNumbersAndUnsetSettings) {
    // A row without settings gets the proposals (3 retries, 2000 ms) and works.
    controller.Store(0, Hex("00 2A"));
    const Outcome bare = ReadOnce(Point("Bare", "%MW0", VT_UI2), 2);
    EXPECT_EQ(bare.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(bare.data), 42);
    // Slave 17 could never be matched in 4 bits: the device is refused.
    DWORD status = 0;
    EXPECT_EQ(Point("Far", "%MW0", VT_UI2, 1, &status), 0u);
    EXPECT_EQ(status, 32800u);
}

TEST_F(SimulatorTest, ItemChecks) {
    struct Row {
        const char* item;
        DWORD count;
        DWORD status;
        VARTYPE vt;
        WORD access;
    } rows[] = {
        {"%MW0", 1, 0, VT_UI2, 2},   {"%IB3.1", 2, 0, VT_UI1, 0}, {"%QD2", 1, 0, VT_UI4, 2},
        {"%MX10.3", 1, 0, VT_BOOL, 0}, {"%MB1.2", 1, 32819, 0, 0},  {"%IW1024", 1, 32819, 0, 0},
        {"", 1, 32800, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        VARTYPE vt = 99;
        WORD access = 99;
        EXPECT_EQ(api().ValidateIOPoint("PLC", row.item, row.count, &vt, &access), row.status);
        EXPECT_EQ(vt, row.vt);
        EXPECT_EQ(access, row.access);
        if (*row.item != '\0') {
            DWORD status = 0;
            Point("PLC", row.item, VT_UI2, row.count, &status);
            EXPECT_EQ(status, row.status == 0 ? 0u : 32819u);
        }
    }
}

}  // namespace
}  // namespace torwick_test
