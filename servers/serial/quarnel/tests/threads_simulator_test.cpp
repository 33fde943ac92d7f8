// The S5 server through its C API against the test controllers on pseudo-terminals, one per procedure:
// reads and writes of every format with data full of DLEs under 3964 and 3964(R), the controller's error
// numbers, the retry rule, a reply that never closes, the AS511 dialogues with their data blocks, item
// checks and error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "tests/serverhost/quarnel_host.h"
#include "servers/serial/quarnel/tests/s5_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace quarnel_test {
namespace {

using serialkit::Hex;
using serialkit::ToHex;

// Joins the values in the host's own byte order, the form the caller's buffers use. On a
// little-endian machine 0x1003 becomes 03 10, while the wire data in these tests is written high
// byte first as 10 03.
template <class T>
Bytes Caller(std::initializer_list<T> values) {
    Bytes bytes;
    for (T v : values) {
        const Bytes one = BytesOf(v);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// The last telegram the controller received (the frames around it are single handshake bytes).
Bytes LastTelegram(const S5Simulator& sim) {
    // The list is kept in a local so that the reverse iterators stay valid through the loop.
    // Searching from the back finds the newest telegram, and a controller that has received
    // nothing but handshake bytes gives an empty result.
    const std::vector<Bytes> frames = sim.Frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->size() > 2) return *it;
    }
    return {};
}

// Joins the server to three simulated controllers, one per COM port. Plain, Odd and Bare share
// COM1 and therefore the same simulator, so a test can use plain to see whether traffic for Odd or
// Bare reached the line.
class SimulatorTest : public QuarnelHostTest {
protected:
    void SetUp() override {
        QuarnelHostTest::SetUp();
        // The first number given to Settings selects the procedure: 0 for 3964, 1 for 3964(R), 2
        // for AS511, and 3 for none of them. The second is the retry count.
        // RetryCountsConsecutiveFailuresOnly depends on Plain's 3, so changing it moves the point
        // at which that test expects 32827.
        Start({{"COM1", plainLine.slavePath(), 500},
               {"COM2", checkedLine.slavePath(), 500},
               {"COM3", programmingLine.slavePath(), 500}},
              {{"Plain", "2", "COM1", Settings(0, 3)},
               // Many retries: each failure reports its own status rather than the device being offline.
               {"Checked", "2", "COM2", Settings(1, 20)},
               {"Port", "2", "COM3", Settings(2, 20)},
               {"Odd", "2", "COM1", Settings(3)},
               {"Bare", "2", "COM1", "", DeviceDef::Form::Missing}},
              {{"Checked", "Level", "DB10DW4KF", "VT_I2", 1}});
    }
    // The gates are opened before the base class tears down, so that a transfer left waiting at
    // one can finish instead of holding up the teardown.
    void TearDown() override {
        plain.Gate().Open();
        checked.Gate().Open();
        programming.Gate().Open();
        QuarnelHostTest::TearDown();
    }

    // The lines must stay declared ahead of the simulators: members are built in declaration
    // order, and each simulator's initialiser calls master() on its line. Destruction runs the
    // other way, so the simulators go before the lines they use.
    serialkit::PtyPair plainLine, checkedLine, programmingLine;
    S5Simulator plain{plainLine.master(), Procedure::k3964};
    S5Simulator checked{checkedLine.master(), Procedure::k3964R};
    S5Simulator programming{programmingLine.master(), Procedure::kAS511};
};

// Stores the same image in both telegram controllers and reads it through both devices, so a
// difference between 3964 and 3964(R) shows up as a failing row. The two wire checks that follow
// rely on checked and plain having just served the read whose telegram is inspected.
TEST_F(SimulatorTest, ReadsEveryFormatUnderBothTelegramProcedures) {
    for (S5Simulator* sim : {&plain, &checked}) {
        // Block addresses count 16-bit data words, not bytes: these four bytes fill DW4 and DW5,
        // which read as -2 and 16.
        sim->StoreBlock('D', 10, 4, Hex("FF FE 00 10"));
        sim->StoreBlock('D', 10, 8, Hex("01 40 00 00 7F 80 00 01"));
        // Chosen to strain the framing: 10 is DLE and 03 is ETX, so the data ends in the very pair
        // that closes a telegram. The reader must undo DLE doubling to return 0x1010 and 0x1003
        // whole.
        sim->StoreBlock('D', 16, 16, Hex("10 10 10 03"));
        sim->StoreBlock('X', 7, 20, Hex("12 10"));
        // Flat areas are stored under the controller's letter, which differs from the item's
        // prefix: FB items live in 'M', CR in 'Z', TR in 'T', IB in 'E', AB in 'S' and SA in 'B'.
        sim->Store('M', 3, Hex("10 02 03"));
        sim->Store('Z', 3, Hex("09 87"));
        sim->Store('T', 1, Hex("12 34"));
        sim->Store('E', 12, Hex("AA 10"));
        sim->Store('S', 4096, Hex("80 00"));
        sim->Store('B', 2, Hex("41 42"));
    }
    // The value of the wire bytes 7F 80 00 01: exponent 127 and a 24-bit two's complement mantissa
    // of 800001, which is -0x7FFFFF.
    const float mostNegative = -std::ldexp(static_cast<float>(0x7FFFFF) / 0x800000, 127);
    struct Row {
        const char* item;
        VARTYPE type;
        DWORD count;
        Bytes expected;
    } rows[] = {
        {"DB10DW4KF", VT_I2, 2, Caller<std::int16_t>({-2, 16})},
        {"DB10DW8KG", VT_R4, 2, Caller<float>({1.0f, mostNegative})},
        {"DB16DW16KH", VT_UI2, 2, Caller<std::uint16_t>({0x1010, 0x1003})},
        {"DX7DW20KY", VT_UI2, 1, Caller<std::uint16_t>({0x1210})},
        {"FB3KB", VT_UI1, 3, Hex("10 02 03")},
        {"CR3KC", VT_UI2, 1, Caller<std::uint16_t>({987})},
        {"TR1KT", VT_UI2, 1, Caller<std::uint16_t>({1234})},
        {"IB12KB", VT_UI1, 2, Hex("AA 10")},
        {"AB4096KF", VT_I2, 1, Caller<std::int16_t>({-32768})},
        {"SA2KS", VT_UI2, 1, Caller<std::uint16_t>({0x4142})},
    };
    for (const char* device : {"Plain", "Checked"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(device) + " " + row.item);
            // The buffer size comes from the expected bytes, so it must agree with type and count:
            // two VT_R4 elements need 8 bytes.
            const Outcome outcome =
                ReadOnce(Point(device, row.item, row.type, row.count), static_cast<DWORD>(row.expected.size()));
            EXPECT_EQ(outcome.status, 0u);
            EXPECT_EQ(ToHex(outcome.data), ToHex(row.expected));
        }
    }
    // The wire form: the telegram after our STX, with its block check under 3964(R) only.
    ReadOnce(Point("Checked", "DB10DW4KF", VT_I2, 2), 4);
    // The telegram asks for 2 words from block 0A, word 04, and ends with DLE ETX. The last byte
    // is the XOR of everything before it, DLE and ETX included: the bytes up to FF FF give 0D,
    // then 0D ^ 10 ^ 03 = 1E.
    EXPECT_EQ(ToHex(LastTelegram(checked)), ToHex(Hex("00 00 45 44 0A 04 00 02 FF FF 10 03 1E")));
    ReadOnce(Point("Plain", "DB10DW4KF", VT_I2, 2), 4);
    EXPECT_EQ(ToHex(LastTelegram(plain)), ToHex(Hex("00 00 45 44 0A 04 00 02 FF FF 10 03")));

    DWORD tag = 0;
    // Level is the tag that SetUp defines on DB10DW4KF with one element, so the read returns the
    // first of the two stored words, -2.
    ASSERT_EQ(api().CreateTagIOPoint("Level", "Checked", &tag), 0u);
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(tag, 2).data), -2);
}

// Each row is checked twice: against the controller's memory in wire order, and by reading it back
// in the caller's order. The round trip alone would miss a byte swap made in both directions.
TEST_F(SimulatorTest, WritesReachTheControllerAndReadBack) {
    struct Row {
        const char* item;
        VARTYPE type;
        Bytes caller;
        char area;
        std::uint8_t block;
        std::size_t address;
        Bytes wire;
    } rows[] = {
        {"DB10DW4KF", VT_I2, Caller<std::int16_t>({-2, 4112}), 'D', 10, 4, Hex("FF FE 10 10")},
        {"DB16DW0KG", VT_R4, Caller<float>({-1.0f}), 'D', 16, 0, Hex("01 C0 00 00")},
        {"DB1DW1KC", VT_UI2, Caller<std::uint16_t>({1234, 10}), 'D', 1, 1, Hex("12 34 00 10")},
        {"FB16KB", VT_UI1, Hex("10 03 10"), 'M', 0, 16, Hex("10 03 10")},
        {"SA16KM", VT_UI2, Caller<std::uint16_t>({0x1003}), 'B', 0, 16, Hex("10 03")},
    };
    for (S5Simulator* sim : {&plain, &checked}) {
        const char* device = sim == &plain ? "Plain" : "Checked";
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(device) + " " + row.item);
            // The element count follows from the caller's bytes and the type's size: 4 bytes of
            // VT_I2 are 2 elements, 4 bytes of VT_R4 are 1.
            const DWORD count = static_cast<DWORD>(row.caller.size() / (row.type == VT_UI1  ? 1
                                                                        : row.type == VT_R4 ? 4
                                                                                            : 2));
            const DWORD point = Point(device, row.item, row.type, count);
            EXPECT_EQ(WriteOnce(point, row.caller), 0u);
            // Data blocks are addressed by block and word, the other areas by a plain address, so
            // the row's area decides which accessor to use; block is ignored for 'M' and 'B'.
            const Bytes stored = row.area == 'D' ? sim->LoadBlock('D', row.block, row.address, row.wire.size())
                                                 : sim->Load(row.area, row.address, row.wire.size());
            EXPECT_EQ(ToHex(stored), ToHex(row.wire));
            const Outcome back = ReadOnce(point, static_cast<DWORD>(row.caller.size()));
            EXPECT_EQ(back.status, 0u);
            EXPECT_EQ(ToHex(back.data), ToHex(row.caller));
        }
    }
    // A read-only item is never written; a NaN has no S5 form and is never sent.
    EXPECT_EQ(WriteOnce(Point("Plain", "IB0KB", VT_UI1), Hex("01")), 32820u);
    // Sampled before the NaN write and compared after it, so that 32825 is known to come from the
    // conversion and not from a controller's answer.
    const std::size_t requests = checked.Requests();
    EXPECT_EQ(WriteOnce(Point("Checked", "DB2DW0KG", VT_R4), Caller<float>({std::numeric_limits<float>::quiet_NaN()})),
              32825u);
    EXPECT_EQ(checked.Requests(), requests);
}

// Every status the server can return has a text: the unit's codes and every reply error number's.
TEST_F(SimulatorTest, EveryStatusHasAText) {
    // The extra range holds the statuses computed from reply error numbers as 32906 plus the
    // number, so it runs from 32907 for error 1 to 33161 for error 0xFF.
    ExpectEveryStatusHasText({"servers/serial/quarnel/protocol/s5_status.h"}, {{32907, 32906 + 0xFF}});
}

// A reply's error number n is reported as 32906 + n: 0x0A gives 32916, 0x10 gives 32922 and 0x14
// gives 32926. An armed error is spent by one transfer, so it has to be armed again before each
// expected failure.
TEST_F(SimulatorTest, ControllerErrorNumbersBecomeTheirStatuses) {
    const DWORD word = Point("Checked", "DB3DW0KH", VT_UI2);
    checked.ArmError(0x0A);
    EXPECT_EQ(ReadOnce(word, 2).status, 32916u);
    checked.ArmError(0x10);  // its DLE is doubled in the reply telegram
    EXPECT_EQ(WriteOnce(word, Caller<std::uint16_t>({1})), 32922u);
    checked.ArmError(0x14);
    EXPECT_EQ(WriteOnce(word, Caller<std::uint16_t>({1})), 32926u);
    plain.ArmError(0x10);
    EXPECT_EQ(ReadOnce(Point("Plain", "DB3DW0KH", VT_UI2), 2).status, 32922u);
    // The controller refuses what is beyond its image: 4096 bytes per block.
    EXPECT_EQ(ReadOnce(Point("Checked", "DB3DW200KH", VT_UI2, 1900), 3800).status, 32916u);
    // The refused read covered words 200 to 2099 and would have ended at byte 4200. An ordinary
    // read succeeds straight afterwards, so neither that refusal nor the armed errors leave
    // anything behind.
    EXPECT_EQ(ReadOnce(word, 2).status, 0u);

    char text[512] = {};
    ASSERT_EQ(api().ErrorMsg(32926, text), 0u);
    EXPECT_STREQ(text, "Data block error. ");
    ASSERT_EQ(api().ErrorMsg(32897, text), 0u);
    EXPECT_STREQ(text, "Unexpected response from device. May be using wrong protocol.");
}

// Plain allows 3 retries: three silent reads in a row report 32828, and the fourth reports 32827,
// the device being offline.
TEST_F(SimulatorTest, RetryCountsConsecutiveFailuresOnly) {
    const DWORD word = Point("Plain", "DB3DW0KH", VT_UI2);
    plain.SetSilent(true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadOnce(word, 2).status, 32828u) << i;
    EXPECT_EQ(ReadOnce(word, 2).status, 32827u);
    plain.SetSilent(false);
    // Being offline does not block the next read: it still goes out, and its success brings the
    // device back and clears the count. The failure after it is therefore a first one, 32828
    // again.
    EXPECT_EQ(ReadOnce(word, 2).status, 0u);
    plain.SetSilent(true);
    EXPECT_EQ(ReadOnce(word, 2).status, 32828u) << "a good transfer starts the count again";
}

TEST_F(SimulatorTest, AReplyThatNeverClosesEndsTheReadAndTheLineRecovers) {
    const DWORD word = Point("Checked", "DB3DW0KH", VT_UI2);
    checked.SetEndlessReply(true);
    EXPECT_EQ(ReadOnce(word, 2).status, 32830u);
    checked.SetEndlessReply(false);
    // Stored after the endless reply is switched off, so the value can only come from a fresh
    // answer. Leftover bytes of the earlier reply would not read as BE EF.
    checked.StoreBlock('D', 3, 0, Hex("BE EF"));
    const Outcome after = ReadOnce(word, 2);
    EXPECT_EQ(after.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(after.data), 0xBEEF);
}

TEST_F(SimulatorTest, ADeviceWithoutAProcedureFailsEveryTransfer) {
    const DWORD word = Point("Odd", "DB3DW0KH", VT_UI2);
    // Odd shares COM1 with plain, so an unchanged frame count shows that both transfers failed
    // before a byte was sent, not even a handshake.
    const std::size_t frames = plain.Frames().size();
    EXPECT_EQ(ReadOnce(word, 2).status, 32837u);
    EXPECT_EQ(WriteOnce(word, Caller<std::uint16_t>({1})), 32837u);
    EXPECT_EQ(plain.Frames().size(), frames);
    // Settings left unset take the defaults: 3964, one retry.
    plain.StoreBlock('D', 3, 0, Hex("00 07"));
    // Bare has no settings but talks to the plain controller on COM1. The read can succeed only if
    // the procedure defaults to 3964.
    EXPECT_EQ(ValueOf<std::uint16_t>(ReadOnce(Point("Bare", "DB3DW0KH", VT_UI2), 2).data), 7u);
}

// Covers both ways of addressing under AS511: absolute items use the memory address as it stands,
// while a data block item is placed from the block's start and length. The steps share one
// connection and build on each other, so their order matters.
TEST_F(SimulatorTest, ProgrammingPortReadsAndWritesMemoryAndDataBlocks) {
    programming.StoreMemory(0x1000, Hex("10 01 10 02"));
    // Block 5 starts at 0x2000 and is ten words long, so DW2 lies at 0x2000 + 2 * 2 = 0x2004,
    // where 10 10 00 04 is stored next.
    programming.DefineBlock(5, 0x2000, 10);
    programming.StoreMemory(0x2000, Hex("00 01 00 02 10 10 00 04"));
    const Outcome absolute = ReadOnce(Point("Port", "AB4096KF", VT_I2, 2), 4);
    EXPECT_EQ(absolute.status, 0u);
    EXPECT_EQ(ToHex(absolute.data), ToHex(Caller<std::int16_t>({0x1001, 0x1002})));
    // The frame carries the first and last byte address, 0x1000 and 0x1003, so the end is
    // inclusive. Index 3 is counted from the start of the line's traffic: a transfer added before
    // this one would shift it.
    EXPECT_EQ(ToHex(programming.Frames()[3]), ToHex(Hex("10 06 10 00 10 03 10 04")));

    const DWORD words = Point("Port", "DB5DW2KF", VT_I2, 2);
    const Outcome block = ReadOnce(words, 4);
    EXPECT_EQ(block.status, 0u);
    EXPECT_EQ(ToHex(block.data), ToHex(Caller<std::int16_t>({0x1010, 4})));
    EXPECT_EQ(WriteOnce(words, Caller<std::int16_t>({0x1003, -1})), 0u);
    EXPECT_EQ(ToHex(programming.LoadMemory(0x2004, 4)), ToHex(Hex("10 03 FF FF")));

    // Ten data words: word 9 is the last; the next is beyond the block and no memory is touched.
    const std::size_t requests = programming.Requests();
    // DW9 is a single word and still fits. The refused items run past the end in different ways:
    // two words from DW9, a start at DW10, and one float that needs words 9 and 10.
    EXPECT_EQ(ReadOnce(Point("Port", "DB5DW9KF", VT_I2), 2).status, 0u);
    EXPECT_EQ(ReadOnce(Point("Port", "DB5DW9KF", VT_I2, 2), 4).status, 32926u);
    EXPECT_EQ(WriteOnce(Point("Port", "DB5DW10KF", VT_I2), Caller<std::int16_t>({7})), 32926u);
    EXPECT_EQ(WriteOnce(Point("Port", "DB5DW9KG", VT_R4), Caller<float>({1.0f})), 32926u);
    EXPECT_EQ(ToHex(programming.LoadMemory(0x2000 + 20, 4)), ToHex(Hex("00 00 00 00")));
    // Just one request is added, by the successful read of DW9. The three refusals are settled
    // from the block's known length without asking for data.
    EXPECT_EQ(programming.Requests(), requests + 1);

    // A block the controller does not have, and block 0 (the empty cache's), are refused.
    EXPECT_EQ(ReadOnce(Point("Port", "DB6DW0KF", VT_I2), 2).status, 32926u);
    EXPECT_EQ(ReadOnce(Point("Port", "DB0DW0KF", VT_I2), 2).status, 32926u);
    EXPECT_EQ(ReadOnce(words, 4).status, 0u) << "block 5 is looked up again";
}

// Checks the two calls side by side because they differ. ValidateIOPoint accepts DB10DW4KB and
// CR3KF, which CreateIOPoint refuses, and it refuses the lower-case text that CreateIOPoint takes.
// An unknown device gives 32819 from the first and 32812 from the second.
TEST_F(SimulatorTest, ItemChecks) {
    struct Row {
        const char* device;
        const char* item;
        DWORD validate;  // ValidateIOPoint's status
        VARTYPE type;
        WORD access;
        DWORD create;  // CreateIOPoint's status
    } rows[] = {
        {"Plain", "DB10DW4KF", 0, VT_I2, 2, 0},      {"Plain", "db10dw4kf", 32819, 0, 0, 0},
        {"Plain", "DB10DW4KB", 0, VT_UI1, 2, 32819}, {"Plain", "CR3KF", 0, VT_I2, 0, 32819},
        {"Plain", "TR1KC", 0, VT_UI2, 0, 32819},     {"Plain", "CR3KC", 0, VT_UI2, 0, 0},
        {"Plain", "TR1KT", 0, VT_UI2, 0, 0},         {"Plain", "DB10KF", 32819, 0, 0, 32819},
        {"Plain", "XY5KF", 32819, 0, 0, 32819},      {"Plain", "DB10DW4XX", 32819, 0, 0, 32819},
        {"Port", "IB12KB", 32819, 0, 0, 32819},      {"Port", "AB4096KF", 0, VT_I2, 2, 0},
        {"Plain", "IB12KB", 0, VT_UI1, 0, 0},        {"Nowhere", "DB10DW4KF", 32819, 0, 0, 32812},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + row.item);
        // 99 matches no expected type or access, so a call that returns 0 without filling in both
        // values fails the row.
        VARTYPE type = 99;
        WORD access = 99;
        const DWORD validated = api().ValidateIOPoint(row.device, row.item, 1, &type, &access);
        EXPECT_EQ(validated, row.validate);
        if (validated == 0) {
            EXPECT_EQ(type, row.type);
            EXPECT_EQ(access, row.access);
        }
        DWORD status = 0;
        // Rows without a validated type still need one for the creation call, so VT_I2 stands in.
        // The result under test is the status, not the returned handle.
        Point(row.device, row.item, row.type == 0 ? VARTYPE{VT_I2} : row.type, 1, &status);
        EXPECT_EQ(status, row.create);
    }
}

}  // namespace
}  // namespace quarnel_test
