// The Modbus server through its C API against a scripted slave, for what a real slave never does: noise
// before the reply, a bad CRC, a wrong byte count or function, another slave's reply, silence, exception
// codes on demand, and the 4-byte-register mode.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "platform/com/oleauto.h"
#include "servers/serial/modbus/tests/wire_bytes.h"
#include "tests/serverhost/rudlow_host.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serialkit/scripted_peer.h"

namespace qy::rudlow::test {
namespace {

using modbus_test::Concat;
using modbus_test::Frame;
using modbus_test::Hex;

// A request is whole at 8 bytes, or for functions 15 and 16 at 9 bytes plus its byte count.
serialkit::FrameRule ModbusRequests() {
    // Runs against the bytes gathered so far and says whether they form a whole request. A request
    // that is still too short gives false, so the peer keeps collecting.
    return {[](std::span<const std::uint8_t> f) {
        if (f.size() >= 2 && (f[1] == 15 || f[1] == 16)) {
            // The 7-byte test comes first because the byte count is the seventh byte and must have
            // arrived before f[6] is read. One 4-byte register written by function 16 has f[6] = 4
            // and is whole at 13 bytes.
            return f.size() >= 7 && f.size() >= 9u + f[6];
        }
        return f.size() >= 8;
    }};
}

// Two devices share port COM3 and one scripted line: "PLC" is slave 1 with 2-byte registers,
// "Wide" is slave 2 with 4-byte registers. A test sets the reply, makes a call through the API,
// then compares the status and the request the peer recorded.
class ScriptedSlaveTest : public RudlowHostTest {
protected:
    // The responder is installed before Start, so no request can reach the peer while it has no
    // answer to give.
    void SetUp() override {
        RudlowHostTest::SetUp();
        peer.SetResponder([this](const serialkit::Bytes&) {
            // The reply is copied out while the lock is held, so a test can set the next one
            // without tearing the copy.
            std::lock_guard lock(mutex);
            return reply;
        });
        Start({{"COM3", pty.slavePath(), 1000}},
              {{"PLC", "1", "COM3", SettingsText(2, 100, 200)}, {"Wide", "2", "COM3", SettingsText(4, 100, 200)}});
    }
    // The bytes stay in force until the next call, so a request that is sent again gets the same
    // answer.
    void Reply(Bytes bytes) {
        std::lock_guard lock(mutex);
        reply = std::move(bytes);
    }

    // The order of these members matters: the peer is built from the pty's master side, and being
    // declared last it is destroyed first, before the mutex and the reply its responder uses.
    serialkit::PtyPair pty;
    std::mutex mutex;
    Bytes reply;  // guarded by mutex
    serialkit::ScriptedPeer peer{pty.master(), ModbusRequests()};
};

// The good reply carries registers 0x000A and 0x0102 high byte first; the caller gets each one low
// byte first, hence 0A 00 02 01. Rows built with Hex instead of Frame carry their bytes exactly as
// written, which is how a wrong CRC or a cut reply is made.
TEST_F(ScriptedSlaveTest, RepliesAThirdPartySlaveWouldNotSend) {
    const DWORD point = Point("PLC", "4:0", VT_UI2, 2);
    const Bytes good = Frame("01 03 04 00 0A 01 02");
    struct Row {
        const char* name;
        Bytes reply;
        DWORD status;
    } rows[] = {
        {"good", good, 0},
        {"two stray bytes first", Concat(Hex("FF 00"), good), 0},
        {"five stray bytes first", Concat(Hex("01 02 03 04 05"), good), 32826},
        {"bad CRC", Concat(Hex("01 03 04 00 0A 01 02"), Hex("00 00")), 32912},
        {"byte count not asked for", Frame("01 03 02 00 0A"), 32826},
        {"other function", Frame("01 04 04 00 0A 01 02"), 32826},
        {"other slave", Frame("02 03 04 00 0A 01 02"), 32826},
        {"silence", {}, 32828},
        {"cut short", Hex("01 03 04 00"), 32828},
        {"exception 1", Frame("01 83 01"), 32905},
        {"exception 2", Frame("01 83 02"), 32906},
        {"exception 3", Frame("01 83 03"), 32907},
        {"exception 4", Frame("01 83 04"), 32908},
        {"exception 5", Frame("01 83 05"), 32826},
        {"exception 6", Frame("01 83 06"), 32909},
        {"exception 7", Frame("01 83 07"), 32911},
        {"exception 8", Frame("01 83 08"), 32910},
        {"exception with a bad CRC", Hex("01 83 02 00 00"), 32912},
    };
    // The rows run in order on one point and one port, so each also depends on the row before
    // leaving nothing behind that changes its result.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reply(row.reply);
        const Outcome outcome = ReadOnce(point, 4);
        EXPECT_EQ(outcome.status, row.status);
        // The data is compared only for a status of 0; a failed read is judged by its status
        // alone.
        if (row.status == 0) {
            EXPECT_EQ(outcome.data, Hex("0A 00 02 01"));
        }
    }
    // Stops the test here if nothing was recorded, because back() on an empty list is undefined.
    ASSERT_FALSE(peer.Requests().empty());
    EXPECT_EQ(peer.Requests().back(), Frame("01 03 00 00 00 02"));
}

// A good reply to function 6 repeats the offset and value of the request, so a single differing
// byte in either must fail the write. The value 0x1234 travels as 12 34.
TEST_F(ScriptedSlaveTest, WriteEchoesAreChecked) {
    const DWORD point = Point("PLC", "4:4", VT_UI2);
    struct Row {
        const char* name;
        Bytes reply;
        DWORD status;
    } rows[] = {
        {"echo", Frame("01 06 00 04 12 34"), 0},
        {"echo after noise", Concat(Hex("00"), Frame("01 06 00 04 12 34")), 0},
        {"other value echoed", Frame("01 06 00 04 12 35"), 32826},
        {"other offset echoed", Frame("01 06 00 05 12 34"), 32826},
        {"exception", Frame("01 86 04"), 32908},
        {"silence", {}, 32828},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reply(row.reply);
        EXPECT_EQ(WriteOnce(point, BytesOf<std::uint16_t>(0x1234)), row.status);
        // The request must be the same in every row, whatever the reply to it was.
        EXPECT_EQ(peer.Requests().back(), Frame("01 06 00 04 12 34"));
    }
}

// With 4-byte registers one VT_UI4 is one register: the request asks for a quantity of 1, yet the
// reply carries 4 bytes. On 2-byte registers the same 4 bytes take a quantity of 2.
TEST_F(ScriptedSlaveTest, FourByteRegisters) {
    const DWORD point = Point("Wide", "4:0", VT_UI4);
    Reply(Frame("02 03 04 11 22 33 44"));
    const Outcome read = ReadOnce(point, 4);
    EXPECT_EQ(read.status, 0u);
    EXPECT_EQ(ValueOf<std::uint32_t>(read.data), 0x11223344u);
    EXPECT_EQ(peer.Requests().back(), Frame("02 03 00 00 00 01"));

    // One 4-byte register goes by function 16: a single-register write carries two bytes only.
    Reply(Frame("02 10 00 00 00 01"));
    EXPECT_EQ(WriteOnce(point, BytesOf<std::uint32_t>(0x55667788)), 0u);
    EXPECT_EQ(peer.Requests().back(), Frame("02 10 00 00 00 01 04 55 66 77 88"));

    // A 2-byte type does not fit a 4-byte register, so creating the point fails with handle 0 and
    // a status of its own.
    DWORD status = 0;
    EXPECT_EQ(Point("Wide", "4:0", VT_UI2, 1, &status), 0u);
    EXPECT_EQ(status, 32903u);
}

// Validating and creating report the same bad item differently: "4:65536" gives 32898 from the
// first and 32915 from the second.
TEST_F(ScriptedSlaveTest, ItemChecksThroughValidateAndCreate) {
    struct Row {
        const char* item;
        DWORD count;
        DWORD status;
        VARTYPE vt;
        WORD access;
    } validate[] = {
        {"2:0", 1, 0, VT_EMPTY, 0},
        {"X:4:0", 1, 32902, VT_EMPTY, 0},
        {"4:65536", 1, 32898, VT_EMPTY, 0},
        {"0:9", 1, 0, VT_BOOL, 2},
        {"3:9", 4, 0, VT_UI2, 0},
    };
    for (const auto& row : validate) {
        SCOPED_TRACE(row.item);
        // 99 is no expected result, so the comparisons below prove that the call wrote both
        // outputs, on failure too.
        VARTYPE vt = 99;
        WORD access = 99;
        EXPECT_EQ(api().ValidateIOPoint("PLC", row.item, row.count, &vt, &access), row.status);
        EXPECT_EQ(vt, row.vt);
        EXPECT_EQ(access, row.access);
    }
    struct Created {
        const char* item;
        VARTYPE vt;
        DWORD count;
        DWORD status;
    } create[] = {
        {"260:0", VT_UI2, 1, 32901},    // not reference 4
        {"4:65536", VT_UI2, 1, 32915},  // not register 0
        {"4:0", VT_UI2, 101, 32899},    // the default Max HRegs is 100
        {"4:0", VT_UI2, 100, 0},
    };
    // The first two items would look valid if cut to a narrower type: 260 is 4 in 8 bits, and
    // 65536 is 0 in 16 bits. The last two sit on either side of the register limit.
    for (const auto& row : create) {
        SCOPED_TRACE(row.item);
        DWORD status = 0;
        Point("PLC", row.item, row.vt, row.count, &status);
        EXPECT_EQ(status, row.status);
    }
}

}  // namespace
}  // namespace qy::rudlow::test
