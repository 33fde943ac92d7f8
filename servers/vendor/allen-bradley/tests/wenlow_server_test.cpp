// The Allen-Bradley server through its C API, loaded from its "Launch" value, in front of the dtl32.dll
// stand-in: what a write put into the controller's data table is read from the stand-in's memory, and what
// the library was asked is read from its call record.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/serverhost/wenlow_host.h"

namespace qy::wenlow::test {
namespace {

constexpr VARTYPE kI2 = 2, kI4 = 3, kR4 = 4, kR8 = 5, kI1 = 16, kBstr = 8;
constexpr DWORD kTimeout = 32828, kStopped = 0x8000;

using Bytes = std::vector<BYTE>;

template <class T>
Bytes BytesOfValues(const std::vector<T>& values) {
    Bytes data(values.size() * sizeof(T));
    std::memcpy(data.data(), values.data(), data.size());
    return data;
}

class WenlowServer : public WenlowHostTest {};

// N, B, F and A items on stations of both drivers: a read delivers the controller's memory, a write puts
// exactly the caller's values into it (read back from the stand-in, not through the server).
TEST_F(WenlowServer, ReadsAndWritesEveryFileOnStationsOfBothDrivers) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5(), Slc500(), OtherDriverPlc5()}));
    struct Case {
        const char* device;
        int driver;
        int station;
        const char* item;
        char letter;
        int number;
        int first;
        VARTYPE type;
        DWORD count;
        Bytes stored;   // in the controller before the read
        Bytes written;  // by the caller afterwards
    };
    const std::vector<Case> cases{
        {"PLC5", 0, 012, "N7:3", 'N', 7, 3, kI2, 2, BytesOfValues<std::int16_t>({-2, 300}),
         BytesOfValues<std::int16_t>({12345, -7})},
        {"SLC", 0, 3, "B3:1", 'B', 3, 1, kI2, 1, BytesOfValues<std::int16_t>({0x0F0F}),
         BytesOfValues<std::int16_t>({0x7001})},
        {"REMOTE", 1, 7, "F8:2", 'F', 8, 2, kR4, 2, BytesOfValues<float>({1.5F, -2.25F}),
         BytesOfValues<float>({3.75F, 1e6F})},
        {"PLC5", 0, 012, "A9:0", 'A', 9, 0, kI1, 4, Bytes{'B', 'A', 'D', 'C'}, Bytes{'w', 'x', 'y', 'z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const int elementBytes = c.letter == 'F' ? 4 : 2;
        Bytes stored = c.stored;
        ASSERT_EQ(dtl_.WriteMemory(c.driver, c.station, c.letter, c.number, c.first,
                                   static_cast<int>(stored.size()) / elementBytes, stored.data()),
                  0);
        const DWORD point = Point(c.device, c.item, c.type, c.count);
        ASSERT_NE(point, 0u);
        const Outcome read = ReadOnce(point, static_cast<DWORD>(c.stored.size()));
        EXPECT_EQ(read.status, 0u);
        EXPECT_EQ(read.data, c.stored);

        const unsigned writesBefore = dtl_.Calls(dtl_ordinal::kWrite);
        EXPECT_EQ(WriteOnce(point, c.written), 0u);
        EXPECT_EQ(dtl_.Calls(dtl_ordinal::kWrite), writesBefore + 1);
        EXPECT_EQ(Memory(c.letter, c.number, c.first, static_cast<int>(c.written.size()) / elementBytes, c.station,
                         c.driver),
                  c.written);
    }
    // One driver list for the one manager that serves every device, each driver opened once.
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kDriverList), 1u);
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kDriverOpen), 2u);
}

// An N-file item asked for as VT_I4 is transferred as words: read sign-extended, written narrowed when the
// word holds the value; a VT_R8 item of an F file reads floats and delivers doubles.
TEST_F(WenlowServer, ConvertsBetweenTheCallersTypeAndThePlcDataType) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    Store<std::int16_t>('N', 7, 10, {-3, 0x1234});
    const DWORD longs = Point("PLC5", "N7:10", kI4, 2);
    const Outcome read = ReadOnce(longs, 8);
    EXPECT_EQ(read.status, 0u);
    EXPECT_EQ(read.data, BytesOfValues<std::int32_t>({-3, 0x1234}));
    EXPECT_EQ(WriteOnce(longs, BytesOfValues<std::int32_t>({0x7FFF, -32768})), 0u);
    EXPECT_EQ(Memory('N', 7, 10, 2), BytesOfValues<std::int16_t>({0x7FFF, -32768}));
    // A value the word cannot hold is refused rather than cut to another value, and nothing is written.
    EXPECT_EQ(WriteOnce(longs, BytesOfValues<std::int32_t>({0x00017FFF, 1})), 32825u);
    EXPECT_EQ(Memory('N', 7, 10, 2), BytesOfValues<std::int16_t>({0x7FFF, -32768}));

    Store<float>('F', 8, 0, {0.5F, -8.0F});
    const DWORD doubles = Point("PLC5", "F8:0", kR8, 2);
    const Outcome reals = ReadOnce(doubles, 16);
    EXPECT_EQ(reals.status, 0u);
    EXPECT_EQ(reals.data, BytesOfValues<double>({0.5, -8.0}));
}

// A character item stored high byte first (its option says so): 5 characters are 3 words, each word's bytes
// exchanged both ways; the PLC word that holds the fifth character gets 0 beside it.
TEST_F(WenlowServer, ABigEndianCharacterItemExchangesEachWordsBytes) {
    ItemDef text{"PLC5", "Name", "A9:0", "VT_I1", 5, "/ByteOrder=BigEndian"};
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}, {text}));
    // The controller holds "HELLO" two characters a word, the first in the high byte.
    Store<std::uint16_t>('A', 9, 0, {('H' << 8) | 'E', ('L' << 8) | 'L', ('O' << 8) | 'X'});
    const Outcome read = ReadTagOnce("PLC5", "Name", 5);
    EXPECT_EQ(read.status, 0u);
    EXPECT_EQ(std::string(read.data.begin(), read.data.end()), "HELLO");

    DWORD point = 0;
    ASSERT_EQ(api().CreateTagIOPoint("Name", "PLC5", &point), 0u);
    EXPECT_EQ(WriteOnce(point, Bytes{'a', 'b', 'c', 'd', 'e'}), 0u);
    EXPECT_EQ(Memory('A', 9, 0, 3), BytesOfValues<std::uint16_t>({('a' << 8) | 'b', ('c' << 8) | 'd', 'e' << 8}));
}

// What ValidateIOPoint answers: the PLC data type of an item given no type and the access of its file; an
// address that does not parse is no error here (VT_EMPTY, read and write).
TEST_F(WenlowServer, ValidateIOPointAnswersThePlcDataTypeAndTheFilesAccess) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5(), {"PLC3", "AB:LOCAL,5,PLC3", "AB_ETH-1", ""}}));
    struct Case {
        const char* device;
        const char* item;
        VARTYPE type;
        WORD access;
    };
    for (const Case& c : {Case{"PLC5", "N7:0", kI2, 2}, Case{"PLC5", "I:000/00", kI2, 0}, Case{"PLC5", "O:000", kI2, 1},
                          Case{"PLC5", "F8:0", kR4, 2}, Case{"PLC5", "A9:0", kI1, 2}, Case{"PLC5", "D10:0", 0, 2},
                          Case{"PLC5", "X7:0", 0, 2}, Case{"PLC3", "N7:0", 0, 2}, Case{"PLC3", "F8:0", 0, 2}}) {
        SCOPED_TRACE(std::string(c.device) + " " + c.item);
        VARTYPE type = 0xFFFF;
        WORD access = 0xFFFF;
        EXPECT_EQ(api().ValidateIOPoint(c.device, c.item, 1, &type, &access), 0u);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(access, c.access);
    }
    VARTYPE type = 0;
    WORD access = 0;
    EXPECT_EQ(api().ValidateIOPoint("NOSUCH", "N7:0", 1, &type, &access), 32812u);
}

// Items the server cannot hold are refused when made: a type with no PLC element size (nothing could size
// its slot), and a definition the library refuses, with the library's status mapped and its text.
TEST_F(WenlowServer, RefusedItemsGetAClearStatus) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    DWORD status = 0;
    const unsigned defines = dtl_.Calls(dtl_ordinal::kDefine);
    EXPECT_EQ(Point("PLC5", "D9:0", kBstr, 1, &status), 0u);
    EXPECT_EQ(status, 32822u);
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kDefine), defines) << "refused before the library is asked";

    ASSERT_EQ(dtl_.InjectStatus(dtl_ordinal::kDefine, 1, 150), 0);
    EXPECT_EQ(Point("PLC5", "N7:0", kI2, 1, &status), 0u);
    EXPECT_EQ(status, 33046u);
    std::array<char, 512> text{};
    EXPECT_EQ(api().ErrorMsg(33046, text.data()), 0u);
    EXPECT_NE(std::string(text.data()), "");
    EXPECT_EQ(std::string(text.data()).find(','), std::string::npos) << "the description, not the name";

    // The library refuses a range past the file's end (31): the item is refused with its mapped status.
    EXPECT_EQ(Point("PLC5", "N7:500", kI2, 1, &status), 0u);
    EXPECT_EQ(status, 32824u);
}

// A device whose driver the library does not list fails to load with the mapped status (33054, which has a
// text), and the others load.
TEST_F(WenlowServer, ADeviceOnAnUnknownDriverFailsWithTheMappedStatus) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5(), {"GHOST", "AB:LOCAL,4,PLC5", "AB_NONE-9", ""}}));
    DWORD status = 0;
    EXPECT_EQ(Point("GHOST", "N7:0", kI2, 1, &status), 0u);
    EXPECT_EQ(status, 33054u);
    std::array<char, 512> text{};
    EXPECT_EQ(api().ErrorMsg(33054, text.data()), 0u);
    EXPECT_NE(Point("PLC5", "N7:0", kI2, 1), 0u);
}

// A driver list reporting more than 16 drivers is read as the 16 the table holds.
TEST_F(WenlowServer, ADriverListOverSixteenIsReadAsTheTable) {
    dtl_.DriverListFault(40, 0);
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5(), OtherDriverPlc5()}));
    Store<std::int16_t>('N', 7, 0, {77}, 7, 1);
    const Outcome read = ReadOnce(Point("REMOTE", "N7:0", kI2, 1), 2);
    EXPECT_EQ(read.status, 0u);
    EXPECT_EQ(read.data, BytesOfValues<std::int16_t>({77}));
}

// A plain read the library ends with its time-out is delivered with 32828 and no data (the caller's buffer
// untouched); an advise that times out after a good value delivers that value again.
TEST_F(WenlowServer, ATimeOutDeliversNoDataToAReadAndThePreviousValueToAnAdvise) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    Store<std::int16_t>('N', 7, 4, {4321});
    const DWORD point = Point("PLC5", "N7:4", kI2, 1);
    ASSERT_EQ(api().SetAttribute(point, 1, 50), 0u);
    const DWORD completion = AsyncCompletion();

    HostBytes advised(2, 0);
    DWORD advise = 0;
    ASSERT_EQ(api().Advise(point, 20, FALSE, advised.data(), 2, completion, 1, &advise), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    EXPECT_EQ(Results::Get().Of(1).front().status, 0u);
    ASSERT_EQ(dtl_.SetStationAbsent(0, 012, 1), 0);
    std::size_t n = 1;
    while (Results::Get().Of(1).back().status != kTimeout) {
        ASSERT_TRUE(Results::Get().WaitFor(1, ++n)) << "no time-out delivered";
    }
    const Result timedOut = Results::Get().Of(1)[n - 1];
    EXPECT_EQ(timedOut.data, BytesOfValues<std::int16_t>({4321})) << "the previous value again";
    EndTasks({advise});

    HostBytes buffer(2, 0xEE);
    DWORD read = 0;
    ASSERT_EQ(api().ReadA(point, buffer.data(), 2, completion, 2, &read), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(2, 1));
    EXPECT_EQ(Results::Get().Of(2).front().status, kTimeout);
    EXPECT_EQ(Results::Get().Of(2).front().data, (HostBytes{0xEE, 0xEE})) << "no data";
}

// A transfer the library refuses to start ends its task at once with the mapped status; one it ends with a
// failure is delivered with that status mapped; both give their transaction ids back.
TEST_F(WenlowServer, ATransferThatDoesNotStartEndsWithTheMappedStatus) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    const DWORD point = Point("PLC5", "N7:0", kI2, 1);
    ASSERT_EQ(dtl_.InjectStatus(dtl_ordinal::kRead, 1, 15), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 32820u);
    ASSERT_EQ(dtl_.InjectCompletion(dtl_ordinal::kWrite, 1, 39), 0);
    EXPECT_EQ(WriteOnce(point, BytesOfValues<std::int16_t>({5})), 32809u);
    EXPECT_EQ(Memory('N', 7, 0, 1), BytesOfValues<std::int16_t>({0})) << "a failed write moved nothing";
    EXPECT_EQ(ReadOnce(point, 2).status, 0u) << "the ids of both are free again";
    // The library's count lags the server's by its callback still returning.
    EXPECT_TRUE(Eventually([&] { return dtl_.Outstanding() == 0; })) << dtl_.Outstanding();
}

// A stopped advise picked from the queue ends with 0x8000 without another transfer.
TEST_F(WenlowServer, AStoppedAdviseEndsWithoutALibraryCall) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    const DWORD point = Point("PLC5", "N7:0", kI2, 1);
    HostBytes buffer(2, 0);
    DWORD advise = 0;
    ASSERT_EQ(api().Advise(point, 600'000, FALSE, buffer.data(), 2, AsyncCompletion(), 1, &advise), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    const unsigned reads = dtl_.Calls(dtl_ordinal::kRead);
    EndTasks({advise});
    EXPECT_EQ(Results::Get().Of(1).back().status, kStopped);
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), reads);
}

}  // namespace
}  // namespace qy::wenlow::test
