// The Modbus Plus server through its C API on the netlib.dll stand-in: every reference read, written and
// advised on two slaves of adapter 0 and one of adapter 1, with what each slave received checked byte for
// byte; the retry rule, exception replies, a stale reply, a silent slave, the batching of due advises, and
// what the server makes of bad rows and a missing library.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "servers/vendor/modbus-plus/farrendel/tests/farrendel_host.h"
#include "tests/serverhost/task_load.h"

namespace qy::farrendel::test {
namespace {

using qy::test::Results;

// OLE Automation type codes. VT_BOOL is two bytes wide, so reads of a single bit ask for 2 bytes
// although one coil is one bit on the wire.
constexpr VARTYPE kBool = 11;
constexpr VARTYPE kUI1 = 17;
constexpr VARTYPE kUI2 = 18;
constexpr VARTYPE kR4 = 4;
constexpr VARTYPE kUI4 = 19;

// Two slaves of adapter 0 and one of adapter 1 (the same route as one of the first two).
class FarrendelApi : public FarrendelHostTest {
protected:
    // The defaults are 2-byte registers, 2 failures that keep their own code, time-out 1000 and
    // Max Transfer 1000. The paths are written "dm.1" and "DM 2.5" on purpose: the tests look the
    // slaves up as "DM.1" and "DM.2.5", so they pass only if case and separator are normalised.
    void StartThree(const std::string& settings = Settings(2, 2, 1000, 1000)) {
        Start({Adapter("MBP0", 0), Adapter("MBP1", 1)},
              {{"A", "dm.1", "MBP0", settings}, {"B", "DM 2.5", "MBP0", settings}, {"C", "DM.1", "MBP1", settings}});
    }
};

TEST_F(FarrendelApi, EveryReferenceIsReadWrittenAndAdvisedOnTheSlaveItsPathAndAdapterName) {
    SetRegisters(0, "DM.1", 4, 100, {0x1234, 0xABCD});
    SetRegisters(0, "DM.2.5", 3, 7, {0xBEEF});
    SetBits(1, "DM.1", 0, 16, {1, 0, 0, 1, 0, 0, 0, 1});
    SetBits(1, "DM.1", 1, 3, {1});
    SetRegisters(1, "DM.1", 4, 100, {0x5555});  // the other adapter's slave of the same route
    ASSERT_NO_FATAL_FAILURE(StartThree());

    // A 4-byte integer takes its low-order word from the lower address: 0x1234 at 100 and 0xABCD
    // at 101 give 0xABCD1234.
    EXPECT_EQ(ValueOf<std::uint32_t>(ReadOnce(Point("A", "4:100", kUI4), 4).data), 0xABCD1234u);
    EXPECT_EQ(ValueOf<std::uint16_t>(ReadOnce(Point("B", "3:7", kUI2), 2).data), 0xBEEF);
    // The lowest coil address becomes the lowest bit: coils 16, 19 and 23 are on, which is 0x01 +
    // 0x08 + 0x80 = 0x89.
    EXPECT_EQ(ValueOf<std::uint8_t>(ReadOnce(Point("C", "0:16", kUI1), 1).data), 0x89);
    const auto input = ReadOnce(Point("C", "1:3", kBool), 2);
    EXPECT_EQ(input.status, 0u);
    // A bit that is on is delivered as 1, not as the -1 of VARIANT_TRUE; the value sits in the
    // first byte and the second stays 0.
    EXPECT_EQ(ValueOf<std::int16_t>(input.data), 1);
    EXPECT_EQ(ValueOf<std::uint16_t>(ReadOnce(Point("C", "4:100", kUI2), 2).data), 0x5555);
    // After the leading 0 come the function, the offset and the count, both high-order byte first:
    // function 3 for holding registers, offset 100, 2 registers for one 4-byte value. Reference 3
    // uses function 4 instead.
    EXPECT_EQ(LastRequest(0, "DM.1"), (Bytes{0, 3, 0, 100, 0, 2}));
    EXPECT_EQ(LastRequest(0, "DM.2.5"), (Bytes{0, 4, 0, 7, 0, 1}));
    EXPECT_EQ(LastRequest(1, "DM.1"), (Bytes{0, 3, 0, 100, 0, 1}));

    // Writes, as the slaves received them and as their memory holds them.
    EXPECT_EQ(WriteOnce(Point("A", "4:9", kUI2), BytesOf<std::uint16_t>(0x1234)), 0u);
    // One register goes out as function 6, which carries the value itself and has no count or byte
    // count.
    EXPECT_EQ(LastRequest(0, "DM.1"), (Bytes{0, 6, 0, 9, 0x12, 0x34}));
    EXPECT_EQ(WriteOnce(Point("B", "4:20", kUI4), BytesOf<std::uint32_t>(0x01020304)), 0u);
    // Two registers need function 16, with a count of 2 and a byte count of 4. The low-order word
    // 0x0304 goes first and each word has its high-order byte first, so 0x01020304 travels as 03
    // 04 01 02.
    EXPECT_EQ(LastRequest(0, "DM.2.5"), (Bytes{0, 16, 0, 20, 0, 2, 4, 0x03, 0x04, 0x01, 0x02}));
    EXPECT_EQ(Registers(0, "DM.2.5", 4, 20, 2), (std::vector<std::uint16_t>{0x0304, 0x0102}));
    // A single coil skips the wire conversion, because any non-zero value means on: -1 is sent as
    // FF 00, and 0 as 00 00.
    EXPECT_EQ(WriteOnce(Point("C", "0:5", kBool), BytesOf<std::int16_t>(-1)), 0u);
    EXPECT_EQ(LastRequest(1, "DM.1"), (Bytes{0, 5, 0, 5, 0xFF, 0x00}));
    EXPECT_EQ(WriteOnce(Point("C", "0:6", kBool), BytesOf<std::int16_t>(0)), 0u);
    EXPECT_EQ(LastRequest(1, "DM.1"), (Bytes{0, 5, 0, 6, 0x00, 0x00}));
    EXPECT_EQ(WriteOnce(Point("C", "0:24", kUI1), Bytes{0x81}), 0u);
    // Eight coils written as one byte use function 15: count 8, byte count 1, then 0x81, which
    // sets coils 24 and 31.
    EXPECT_EQ(LastRequest(1, "DM.1"), (Bytes{0, 15, 0, 24, 0, 8, 1, 0x81}));
    EXPECT_EQ(Bits(1, "DM.1", 0, 5, 2), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(Bits(1, "DM.1", 0, 24, 8), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Registers(0, "DM.1", 4, 9, 1), (std::vector<std::uint16_t>{0x1234}));
    // Read-only references refuse writes, and nothing is sent.
    const auto before = Requests(0, "DM.2.5").size();
    // The read-only check comes first in DoWrite, before a request is built, so the slave's
    // request count must stay the same.
    EXPECT_EQ(WriteOnce(Point("B", "3:7", kUI2), BytesOf<std::uint16_t>(1)), 32820u);
    EXPECT_EQ(Requests(0, "DM.2.5").size(), before);

    // An advise of each adapter delivers the slave's value.
    const DWORD completion = AsyncCompletion();
    Bytes a(2), c(2);
    const auto adviseA = qy::test::AdviseOneCycle(api(), Point("A", "4:100", kUI2), a, completion, 1);
    const auto adviseC = qy::test::AdviseOneCycle(api(), Point("C", "0:16", kUI1), c, completion, 2);
    ASSERT_FALSE(adviseA.empty());
    ASSERT_FALSE(adviseC.empty());
    EXPECT_EQ(adviseA.front().status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(adviseA.front().data), 0x1234);
    EXPECT_EQ(adviseC.front().status, 0u);
    EXPECT_EQ(adviseC.front().data.front(), 0x89);
}

// Reals differ from integers in word order: 10.0f is 0x41200000 and leaves as 41 20 00 00,
// high-order word first, where a 4-byte integer sends its low-order word first. The register width
// changes the count (2 registers of 2 bytes, or 1 of 4) but not these four data bytes.
TEST_F(FarrendelApi, ARealGoesInTheNetworksOrderOnEitherRegisterWidth) {
    Start({Adapter("MBP0", 0)}, {{"W2", "DM.3", "MBP0", Settings(2, 2, 1000, 1000)},
                                  {"W4", "DM.4", "MBP0", Settings(4, 2, 1000, 1000)}});
    const float written = 10.0f;  // 0x41200000
    EXPECT_EQ(WriteOnce(Point("W2", "4:0", kR4), BytesOf(written)), 0u);
    EXPECT_EQ(LastRequest(0, "DM.3"), (Bytes{0, 16, 0, 0, 0, 2, 4, 0x41, 0x20, 0x00, 0x00}));
    EXPECT_EQ(Registers(0, "DM.3", 4, 0, 2), (std::vector<std::uint16_t>{0x4120, 0x0000}));
    // One 4-byte register, its bytes high-order first (the stand-in's slave, of 16-bit registers, refuses
    // the count: only the request is looked at).
    WriteOnce(Point("W4", "4:0", kR4), BytesOf(written));
    EXPECT_EQ(LastRequest(0, "DM.4"), (Bytes{0, 16, 0, 0, 0, 1, 4, 0x41, 0x20, 0x00, 0x00}));

    SetRegisters(0, "DM.3", 4, 10, {0x3F80, 0x0000});  // 1.0f, the high-order word first
    EXPECT_EQ(ValueOf<float>(ReadOnce(Point("W2", "4:10", kR4), 4).data), 1.0f);
}

// With a retry count of 2, the first two failures in a row report 32940 and 32941, and the third
// reports 32827 whatever its cause. The good read then clears the count, so the time-out after it
// is a first failure again and shows its own 32828.
TEST_F(FarrendelApi, RetryCountFailuresKeepTheirCodeAndTheNextIsOfflineUntilAGoodReply) {
    ASSERT_NO_FATAL_FAILURE(StartThree());
    const DWORD point = Point("A", "4:0", kUI2);
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 32940u);
    ASSERT_EQ(net_.InjectStatus("receive", 1, 255), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 32941u);
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 32827u);
    EXPECT_EQ(ReadOnce(point, 2).status, 0u);
    ASSERT_EQ(net_.InjectStatus("receive", 1, 5), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);  // counting starts again after the good reply

    // A write's echo counts as the good reply as well; a status the library table lacks is 32800.
    ASSERT_EQ(net_.InjectStatus("send", 1, 254), 0);
    // This is the second failure in a row, after the timed-out read, so it still keeps its code;
    // the next one is the third and gives 32827. Reads and writes of a device share one count.
    EXPECT_EQ(WriteOnce(point, BytesOf<std::uint16_t>(7)), 32800u);
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    EXPECT_EQ(WriteOnce(point, BytesOf<std::uint16_t>(7)), 32827u);
    EXPECT_EQ(WriteOnce(point, BytesOf<std::uint16_t>(8)), 0u);
    EXPECT_EQ(Registers(0, "DM.1", 4, 0, 1), (std::vector<std::uint16_t>{8}));
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    // Had the good write left the count standing, this failure would report 32827 instead of
    // 32940.
    EXPECT_EQ(ReadOnce(point, 2).status, 32940u);
}

// The steps run on one device and depend on their order. The count goes 1, 2, then the write
// clears it as its request leaves and the lost echo makes it 1, then 2, then 3, which is over the
// limit of 2 and gives 32827. If the count were cleared by the echo alone, the write would be the
// third failure and report 32827 too.
TEST_F(FarrendelApi, AWriteThatLeavesClearsTheFailuresBeforeItsEchoIsAwaited) {
    ASSERT_NO_FATAL_FAILURE(StartThree());
    const DWORD point = Point("A", "4:0", kUI2);
    // Each step: the library call that fails next and its status, the operation, the status it reports.
    struct Step {
        const char* fault;
        std::int32_t netlib;
        bool write;
        DWORD status;
    } steps[] = {
        {"send", 40, false, 32940},
        {"send", 40, false, 32940},
        // The write's request leaves: the two failures before it no longer count, so the lost echo is the
        // first failure in a row and keeps its own code.
        {"receive", 255, true, 32941},
        {"send", 40, false, 32940},
        {"send", 40, false, 32827},
    };
    // Starts at 0x0100 and is raised before use, so the write sends 0x0101, a value that differs
    // from the memory it replaces.
    std::uint16_t value = 0x0100;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.fault) + (step.write ? " write" : " read"));
        ASSERT_EQ(net_.InjectStatus(step.fault, 1, step.netlib), 0);
        if (step.write) {
            ++value;
            EXPECT_EQ(WriteOnce(point, BytesOf<std::uint16_t>(value)), step.status);
            EXPECT_EQ(LastRequest(0, "DM.1"), (Bytes{0, 6, 0, 0, static_cast<BYTE>(value >> 8), BYTE(value & 0xFF)}));
            // The slave has stored the value although the write reported 32941: a lost echo does
            // not mean that the write was not carried out.
            EXPECT_EQ(Registers(0, "DM.1", 4, 0, 1), (std::vector<std::uint16_t>{value}));
        } else {
            EXPECT_EQ(ReadOnce(point, 2).status, step.status);
        }
    }
}

// A register holds four BCD digits, so 9999 is the largest value for one register and 99999999 for
// two. One element that does not fit refuses the whole write: 1 and 10000 together leave both
// registers alone. A 4-byte number puts its low four digits first, so 12345678 is sent as 5678,
// then 1234.
TEST_F(FarrendelApi, ABcdWriteOfMoreDigitsThanItsRegistersHoldIsRefusedAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(StartThree());
    struct Row {
        const char* item;
        DWORD count;
        Bytes value;  // as the host holds it
        DWORD status;
        Bytes sent;                            // when written
        std::vector<std::uint16_t> registers;  // from the item's offset, after the write
    } rows[] = {
        {"B:4:40", 1, BytesOf<std::uint16_t>(9999), 0, {0, 6, 0, 40, 0x99, 0x99}, {0x9999, 0x7777}},
        {"B:4:40", 1, BytesOf<std::uint16_t>(10000), 32825, {}, {0x7777, 0x7777}},
        {"B:4:40", 1, BytesOf<std::uint16_t>(0xFFFF), 32825, {}, {0x7777, 0x7777}},
        {"B:4:40", 2, {0x01, 0x00, 0x10, 0x27}, 32825, {}, {0x7777, 0x7777}},  // 1 and 10000
        {"B:4:40", 2, {0x0F, 0x27, 0x01, 0x00}, 0, {0, 16, 0, 40, 0, 2, 4, 0x99, 0x99, 0x00, 0x01}, {0x9999, 0x0001}},
        {"B:4:40", 1, BytesOf<std::uint32_t>(12345678), 0, {0, 16, 0, 40, 0, 2, 4, 0x56, 0x78, 0x12, 0x34},
         {0x5678, 0x1234}},
        {"B:4:40", 1, BytesOf<std::uint32_t>(100000000), 32825, {}, {0x7777, 0x7777}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.item) + " x" + std::to_string(row.count) + " of " +
                     std::to_string(row.value.size()) + " bytes, status " + std::to_string(row.status));
        // Reset for each row, so that a refused write shows as two untouched 0x7777 and a
        // one-register write shows that its neighbour was spared.
        SetRegisters(0, "DM.1", 4, 40, {0x7777, 0x7777});
        // The type follows from the bytes per element: 4 bytes for a count of 2 are two 2-byte
        // values, while 4 bytes for a count of 1 are one 4-byte value.
        const VARTYPE type = row.value.size() / row.count == 4 ? kUI4 : kUI2;
        const DWORD point = Point("A", row.item, type, row.count);
        const std::size_t before = Requests(0, "DM.1").size();
        EXPECT_EQ(WriteOnce(point, row.value), row.status);
        if (row.status == 0) {
            EXPECT_EQ(LastRequest(0, "DM.1"), row.sent);
        } else {
            // The count is compared because the last request would still be that of an earlier
            // row.
            EXPECT_EQ(Requests(0, "DM.1").size(), before);
        }
        EXPECT_EQ(Registers(0, "DM.1", 4, 40, 2), row.registers);
    }
}

// Digits above 9 make a register unreadable as BCD: 0x00FA and 0xA000 give 32825. One bad element
// clears the whole delivery, so 0x0001 followed by 0x00A0 yields four zero bytes and not a leading
// 1. For 4-byte values the low four digits come from the lower address: 0x5678, 0x1234 is
// 12345678.
TEST_F(FarrendelApi, ABcdReadOfARegisterThatHoldsNoBcdNumberDeliversNoValue) {
    ASSERT_NO_FATAL_FAILURE(StartThree());
    struct Row {
        std::vector<std::uint16_t> registers;  // the slave's, from 40
        DWORD count;
        DWORD size;  // bytes of one element
        DWORD status;
        Bytes data;
    } rows[] = {
        {{0x1234}, 1, 2, 0, BytesOf<std::uint16_t>(1234)},
        {{0x9999}, 1, 2, 0, BytesOf<std::uint16_t>(9999)},
        {{0x00FA}, 1, 2, 32825, {0, 0}},
        {{0xA000}, 1, 2, 32825, {0, 0}},
        {{0x0001, 0x00A0}, 2, 2, 32825, {0, 0, 0, 0}},
        {{0x5678, 0x1234}, 1, 4, 0, BytesOf<std::uint32_t>(12345678)},
        {{0x567F, 0x1234}, 1, 4, 32825, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.registers) + " x" + std::to_string(row.count));
        SetRegisters(0, "DM.1", 4, 40, row.registers);
        const DWORD point = Point("A", "B:4:40", row.size == 4 ? kUI4 : kUI2, row.count);
        const auto read = ReadOnce(point, row.count * row.size);
        EXPECT_EQ(read.status, row.status);
        EXPECT_EQ(read.data, row.data);
        // The request goes out for the failing rows as well: the digits are judged when the reply
        // is converted, after the transfer itself has succeeded.
        EXPECT_EQ(LastRequest(0, "DM.1"), (Bytes{0, 3, 0, 40, 0, static_cast<BYTE>(row.registers.size())}));
    }
}

// An exception reply neither adds to the failure count nor clears it. Two failed sends bring the
// count to its limit of 2 first: if exceptions counted as failures, the rows would report 32827,
// and if they counted as good replies, the failed send at the end would report 32940.
TEST_F(FarrendelApi, AnExceptionReplyGivesItsCodeClearsTheDataAndLeavesTheFailureCount) {
    ASSERT_NO_FATAL_FAILURE(StartThree());
    // Non-zero memory, so that the zeros expected below come from clearing the data and cannot be
    // the slave's own values.
    SetRegisters(0, "DM.1", 4, 0, {0x7777});
    SetBits(0, "DM.1", 0, 0, {1});
    const DWORD holding = Point("A", "4:0", kUI2);
    const DWORD coil = Point("A", "0:0", kBool);
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    EXPECT_EQ(ReadOnce(holding, 2).status, 32940u);
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    EXPECT_EQ(ReadOnce(holding, 2).status, 32940u);

    struct Row {
        DWORD point;
        int code;
        DWORD status;
    } rows[] = {{holding, 2, 32906}, {coil, 2, 32906}, {holding, 1, 32905}, {coil, 4, 32908},
                {holding, 6, 32909}, {holding, 7, 32911}, {holding, 8, 32910}, {holding, 5, 32826}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // The statuses do not run parallel to the exception codes: 7 gives 32911 and 8 gives
        // 32910, while 5 gives 32826, the status a mismatched reply also gets.
        ASSERT_EQ(net_.SetException(0, "DM.1", row.code), 0);
        const auto outcome = ReadAsync(row.point, 2);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.data, (Bytes{0, 0}));
    }
    // What the slave received for the last row: a plain read of one holding register at offset 0.
    // An exception changes the reply, not the request.
    const Bytes reply = LastRequest(0, "DM.1");
    EXPECT_EQ(reply, (Bytes{0, 3, 0, 0, 0, 1}));
    // The two failures before the exceptions still stand: the third in a row reports offline.
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    EXPECT_EQ(ReadOnce(holding, 2).status, 32827u);
}

// A write's slot may be the caller's own buffer, so the clearing that follows a failed read must
// not happen here. The four rows fail at different points: refused by the slave, no echo, request
// not sent, and an echo that does not match. A retry count of 5 keeps each failure's own code.
TEST_F(FarrendelApi, AFailedWriteLeavesTheCallersDataAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartThree(Settings(2, 5, 1000, 1000)));
    const DWORD point = Point("A", "4:30", kUI2, 2);
    const DWORD completion = AsyncCompletion();
    struct Row {
        const char* fault;
        DWORD status;
    } rows[] = {{"exception", 32907}, {"receive", 32941}, {"send", 32940}, {"echo", 32826}};
    // A new number for each row keeps its results apart from those of the rows before.
    DWORD userData = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        const std::string fault = row.fault;
        if (fault == "exception") {
            ASSERT_EQ(net_.SetException(0, "DM.1", 3), 0);
        } else if (fault == "echo") {
            // Byte 2 of the echo is the high-order byte of the start address: 0 becomes 0x7F, so
            // the echo no longer names offset 30.
            ASSERT_EQ(net_.AlterNextReply(0, "DM.1", 2, 0x7F), 0);
        } else {
            ASSERT_EQ(net_.InjectStatus(row.fault, 1, fault == "send" ? 40 : 255), 0);
        }
        const Bytes written{0x11, 0x22, 0x33, 0x44};
        Bytes buffer = written;
        DWORD task = 0;
        ASSERT_EQ(api().WriteA(point, buffer.data(), 4, completion, userData, &task), 0u);
        ASSERT_EQ(api().Wait(task, qy::test::kInfinite), 0u);
        EXPECT_EQ(api().Clear(task), 0u);
        // The result is recorded by the completion callback, so it is waited for separately from
        // the task.
        ASSERT_TRUE(Results::Get().WaitFor(userData, 1));
        EXPECT_EQ(Results::Get().Of(userData).front().status, row.status);
        EXPECT_EQ(buffer, written);
        ++userData;
    }
}

TEST_F(FarrendelApi, AReplyThatIsNotTheRequestsIsNeverDelivered) {
    ASSERT_NO_FATAL_FAILURE(StartThree(Settings(2, 5, 1000, 1000)));
    SetRegisters(0, "DM.1", 4, 0, {0x0101, 0x0202});
    const DWORD two = Point("A", "4:0", kUI2, 2);
    const DWORD one = Point("A", "4:0", kUI2);

    // Another function, another byte count, a write echo of another value.
    ASSERT_EQ(net_.AlterNextReply(0, "DM.1", 1, 4), 0);
    EXPECT_EQ(ReadAsync(two, 4).status, 32826u);
    // Byte 2 of a read reply is its byte count: 2 registers need 4, and the reply says 2. The data
    // must come back as zeros, not as the 0x0101 the slave holds.
    ASSERT_EQ(net_.AlterNextReply(0, "DM.1", 2, 2), 0);
    EXPECT_EQ(ReadAsync(two, 4).data, (Bytes{0, 0, 0, 0}));
    // Byte 5 is the low-order byte of the echoed value, so the slave seems to confirm 0x0399
    // instead of 0x0303.
    ASSERT_EQ(net_.AlterNextReply(0, "DM.1", 5, 0x99), 0);
    EXPECT_EQ(WriteOnce(one, BytesOf<std::uint16_t>(0x0303)), 32826u);

    // A reply that comes after its receive gave up is not the next request's, even of the same shape.
    SetRegisters(0, "DM.1", 4, 0, {0x0A0A});
    // The late reply answers a request with the same function and length as the next one, so its
    // shape cannot give it away. The memory changes from 0x0A0A to 0x0B0B between the reads, and
    // the value delivered shows which reply was taken.
    ASSERT_EQ(net_.SetLateReplies(0, "DM.1", 1), 0);
    EXPECT_EQ(ReadOnce(one, 2).status, 32828u);
    SetRegisters(0, "DM.1", 4, 0, {0x0B0B});
    const auto fresh = ReadOnce(one, 2);
    EXPECT_EQ(fresh.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(fresh.data), 0x0B0B);
}

// With a retry count of 1, the first time-out keeps 32828 and the second reports 32827. The count
// belongs to the device, so the other slave on the adapter is not affected. An offline device is
// still asked on the next read, and the first good reply brings it back.
TEST_F(FarrendelApi, ASilentSlaveTimesOutAndThenIsOffline) {
    ASSERT_NO_FATAL_FAILURE(StartThree(Settings(2, 1, 1000, 1000)));
    const DWORD point = Point("B", "4:0", kUI2);
    ASSERT_EQ(net_.SetSilent(0, "DM.2.5", 1), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);
    EXPECT_EQ(ReadOnce(point, 2).status, 32827u);
    EXPECT_EQ(ReadOnce(Point("A", "4:0", kUI2), 2).status, 0u);  // the other slave on the adapter answers
    ASSERT_EQ(net_.SetSilent(0, "DM.2.5", 0), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 0u);
}

TEST_F(FarrendelApi, ItemsTooLargeForOneReplyOrOneWriteAreRefused) {
    ASSERT_NO_FATAL_FAILURE(StartThree());
    DWORD status = 0;
    // The reply's data may be 250 bytes at most: 125 registers of 2 bytes fit and 126 do not. For
    // coils the same 250 bytes hold 2000 of them. Max Transfer is 1000 here, so it is not what
    // sets the limit.
    EXPECT_NE(Point("A", "4:0", kUI2, 125), 0u);
    EXPECT_EQ(Point("A", "4:0", kUI2, 126, &status), 0u);
    EXPECT_EQ(status, 32899u);
    EXPECT_NE(Point("A", "0:0", kUI1, 250), 0u);
    EXPECT_EQ(Point("A", "0:0", kUI1, 251, &status), 0u);
    EXPECT_EQ(status, 32899u);
    // 124 registers read in one reply but do not fit one write: refused, and nothing sent.
    const DWORD big = Point("A", "4:0", kUI2, 124);
    const auto before = Requests(0, "DM.1").size();
    EXPECT_EQ(WriteOnce(big, Bytes(248, 1)), 32899u);
    EXPECT_EQ(Requests(0, "DM.1").size(), before);
    EXPECT_EQ(WriteOnce(Point("A", "4:0", kUI2, 123), Bytes(246, 2)), 0u);
    // The largest write is 123 registers: 7 bytes of leading 0, function, offset, count and byte
    // count, then 246 bytes of data.
    EXPECT_EQ(LastRequest(0, "DM.1").size(), 7u + 246u);
}

TEST_F(FarrendelApi, BadRowsGiveTheirStatusToTheDeviceAndItsItems) {
    // Bad rows do not stop the server or their neighbours: the good device loads from the same
    // table. 256 is refused as a routing number, and a register width of 3 or a transfer limit of
    // 0 as a setting. An adapter that cannot be used gives its status to the device that names it.
    Start({Adapter("MBP0", 0), {"MBP9", "Adapter Number=9"}, {"MBPX", "Adapter Number=x"}},
          {{"Empty", "", "MBP0", ""},
           {"Type", "MB.1", "MBP0", ""},
           {"Route", "DM", "MBP0", ""},
           {"Big", "DM.256", "MBP0", ""},
           {"Width", "DM.1", "MBP0", Settings(3, 2, 1000, 1000)},
           {"NoTransfer", "DM.1", "MBP0", Settings(2, 2, 1000, 0)},
           {"NoSettings", "DM.1", "MBP0", "", DeviceDef::Form::Missing},
           {"Good", "DM.1", "MBP0", "Reg Width=2;Retry Count=2;Timeout=1000;"},
           {"Adapter9", "DM.1", "MBP9", ""},
           {"AdapterX", "DM.1", "MBPX", ""}});
    struct Row {
        const char* device;
        DWORD status;
    } rows[] = {{"Empty", 32912},     {"Type", 32913},    {"Route", 32914},      {"Big", 32914},
                {"Width", 32800},     {"NoTransfer", 32800}, {"Adapter9", 32830}, {"AdapterX", 32830},
                // An unset column reads as an empty text, and three fields as none: the defaults.
                {"NoSettings", 0},   {"Good", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        DWORD status = 0;
        // The returned point is ignored; the status shows how the device's own set-up ended, since
        // the item "4:0" is valid for a good device.
        Point(row.device, "4:0", kUI2, 1, &status);
        EXPECT_EQ(status, row.status);
    }
}

TEST_F(FarrendelApi, ADeviceWhosePathWillNotOpenFailsWithItsItems) {
    // Set before Start, so that the fault is already waiting when the device opens its path.
    ASSERT_EQ(net_.InjectStatus("open", 1, 0), 0);
    Start({Adapter("MBP0", 0)}, {{"Unopened", "DM.7", "MBP0", ""}}, {{"Unopened", "Level", "4:0"}});
    DWORD status = 0;
    EXPECT_EQ(Point("Unopened", "4:0", kUI2, 1, &status), 0u);
    EXPECT_EQ(status, 32830u);
    DWORD tag = 0;
    // The item loaded from a row fails along with its device, just as the one created by a call
    // does.
    EXPECT_NE(api().CreateTagIOPoint("Level", "Unopened", &tag), 0u);
    EXPECT_EQ(net_.OpenPaths(), 0u);
}

TEST_F(FarrendelApi, EveryStatusTheServerGivesHasItsText) {
    ASSERT_NO_FATAL_FAILURE(StartThree());
    ExpectEveryStatusHasText({"servers/serial/modbus/modbus_status.h",
                              "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"},
                             {{32916, 32942}});
    char text[512] = {};
    // Two texts are compared word for word, so that a text filed under the wrong code shows up for
    // these two.
    ASSERT_EQ(api().ErrorMsg(32914, text), 0u);
    EXPECT_STREQ(text, "Device transaction path route invalid.");
    ASSERT_EQ(api().ErrorMsg(32940, text), 0u);
    EXPECT_STREQ(text, "Hardware error.");
}

class WithoutNetlib : public qy::test::SerialHostTest {
protected:
    WithoutNetlib() : SerialHostTest({kServer, QY_FARRENDEL_PATH, kServer, qy::test::LineForm::Verbatim}), path_(false) {}
    NetlibOnPath path_;
};

TEST_F(WithoutNetlib, AServerWithoutItsNetworkLibraryDoesNotStart) {
    Configure({Adapter("MBP0", 0)}, {{"A", "DM.1", "MBP0", ""}});
    // The server library is bound by hand, so that the status of InitializeVEXAServer can be
    // checked directly. The server library itself must load: netlib.dll is bound at run time by
    // the start hook, whose 32830 becomes the start status.
    library_ = std::make_unique<qy::test::BoundLibrary>(host::LaunchKey{host::ServerKey(kServer)});
    ASSERT_TRUE(library_->bound()) << library_->missing();
    EXPECT_EQ(api().InitializeVEXAServer(), 32830u);
    EXPECT_EQ(api().TerminateVEXAServer(), 32808u);
}

}  // namespace
}  // namespace qy::farrendel::test
