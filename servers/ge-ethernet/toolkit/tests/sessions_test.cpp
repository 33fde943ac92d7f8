// Sessions against the controller simulator: the set-up exchange, reads and writes of every segment kind,
// address lists, time-outs, replies matched by sequence number, and the faults a controller or a network
// can bring (refusals, replies in pieces, replies too short or too long, a dropped connection).
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "servers/ge-ethernet/toolkit/reference_arithmetic.h"
#include "servers/ge-ethernet/toolkit/tests/toolkit_fixture.h"

namespace qy::hct {
namespace {

using ge_test::Bytes;
using ge_test::Segment;
using namespace std::chrono_literals;

// Adds the helpers the tests share. Each test starts a simulator, prepares its memory or arms a
// fault, opens a session and then calls the toolkit, so the expected values come from the
// simulator's side and not from the toolkit.
class GeSessions : public testing::ToolkitFixture {
protected:
    // The array has kHctStatisticsCount words, the room HctGetStatistics is given to fill, and
    // callers index it with the kStat constants.
    std::array<WORD, kHctStatisticsCount> Statistics() {
        std::array<WORD, kHctStatisticsCount> counters{};
        HctGetStatistics(counters.data());
        return counters;
    }

    // Reads count elements of kind at offset; the result and the bytes.
    LONG Read(LONG session, BYTE selector, BYTE kind, WORD offset, WORD count, std::vector<BYTE>* bytes) {
        HctRequestDescriptor request = HctMemoryRequest(selector, kind, offset, count);
        // The toolkit says how many bytes the request moves. A negative answer is an error code:
        // it goes straight back to the caller, with nothing sent and the caller's vector left as
        // it was. Otherwise the vector is sized before the request runs, so it keeps that size
        // even when the request fails.
        const LONG length = HctRequestLength(session, &request);
        if (length < 0) return length;
        bytes->assign(static_cast<std::size_t>(length), 0);
        // A buffer of exactly the length: the address sanitizer sees any byte written past it.
        return HctRequest(session, &request, bytes->data(), 0, nullptr);
    }

    // Byte i is seed * 37 + i * 11 + 1, cut to 8 bits: seed 3 gives 112, 123, 134 and so on.
    // Neighbouring bytes differ and so do neighbouring seeds, so shifted data or data left from
    // the case before does not compare equal.
    static Bytes Pattern(std::size_t n, int seed) {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 37 + i * 11 + 1);
        return bytes;
    }
};

// One row drives both the read test and the write test. The selector is what the toolkit is given
// and the segment is where the simulator keeps the same memory, so the two must name the same
// area.
struct SegmentCase {
    const char* name;
    BYTE selector;
    Segment segment;
    BYTE kind;
    WORD offset;  // in the segment's unit
    WORD count;
};

// The rows vary unit, element kind and alignment. The bit rows mostly start inside a byte: 20 bits
// at 17 cover bits 17 to 36, from bit 1 of byte 2 to bit 4 of byte 4, yet the caller gets them
// packed into 3 bytes. A test runs all rows on one session without clearing memory in between.
const SegmentCase kSegments[] = {
    {"%R 10 words at 99, data follows the reply", 8, Segment::R, kHctKindInt16, 99, 10},
    {"%AI 2 words, inline", 10, Segment::AI, kHctKindUInt16, 0, 2},
    {"%AQ 2 reals", 12, Segment::AQ, kHctKindReal32, 3, 2},
    {"%R 3 bytes round up to 2 words", 8, Segment::R, kHctKindInt8, 7, 3},
    {"%I 3 bytes", 16, Segment::I, kHctKindInt8, 5, 3},
    {"%Q 9 bytes, long write form", 18, Segment::Q, kHctKindUInt8, 0, 9},
    {"%T 2 words", 20, Segment::T, kHctKindInt16, 1, 2},
    {"%M 2 long words", 22, Segment::M, kHctKindInt32, 4, 2},
    {"%SA", 24, Segment::SA, kHctKindUInt8, 2, 1},
    {"%SB", 26, Segment::SB, kHctKindUInt8, 2, 4},
    {"%SC", 28, Segment::SC, kHctKindUInt16, 0, 1},
    {"%S", 30, Segment::S, kHctKindUInt32, 8, 1},
    {"%G", 56, Segment::G, kHctKindInt8, 100, 6},
    {"%I:BIT 8 whole bits", 70, Segment::I, kHctKindBit, 16, 8},
    {"%Q:BIT 3 bits at 5, one byte", 72, Segment::Q, kHctKindBit, 5, 3},
    {"%T:BIT 20 bits at 17", 74, Segment::T, kHctKindBit, 17, 20},
    {"%M:BIT 13 bits at 3", 76, Segment::M, kHctKindBit, 3, 13},
    {"%SA:BIT a word of bits at 8", 78, Segment::SA, kHctKindInt16, 8, 1},
    {"%SB:BIT 1 bit at 7", 80, Segment::SB, kHctKindBit, 7, 1},
    {"%SC:BIT 9 bits at 6", 82, Segment::SC, kHctKindBit, 6, 9},
    {"%S:BIT 70 bits at 1, data follows", 84, Segment::S, kHctKindBit, 1, 70},
    {"%G:BIT 2 bits at 7", 86, Segment::G, kHctKindBit, 7, 2},
};

// Bit selectors count their offsets in bits, so those rows are prepared and compared bit by bit,
// the others as runs of bytes.
bool IsBitSelector(BYTE selector) { return ClassOfSelector(selector) == SelectorClass::kBit; }

// Word selectors count in units of 2 bytes, so %R offset 99 is byte 198 in the simulator; a byte
// selector's offset is used as it is. Not for bit rows, where the offset is a bit number and no
// division by 8 is done here.
std::size_t ByteOffsetOf(const SegmentCase& c) {
    return ClassOfSelector(c.selector) == SelectorClass::kWord ? 2u * c.offset : c.offset;
}

// The kind decides how many bits one element takes even under a bit selector: one 16-bit element
// at %SA:BIT is 16 bits, while 13 elements of kHctKindBit are 13.
DWORD BitsOf(const SegmentCase& c) { return c.count * BitsPerElement(c.kind); }

TEST_F(GeSessions, SetUpAsksTypeAndAttributesTakesPrivilegeAndGivesItBackOnTerminate) {
    Start(1);
    const LONG session = Open();
    // Session numbers run from 1 to 64; the argument checks further down use 0 and 65 as the
    // values just outside.
    ASSERT_GE(session, 1);
    ASSERT_LE(session, 64);
    // Taken before any read or write, so the counts are those of opening the session alone: one
    // hello, one type request and one attributes request.
    const auto counters = Sim().Snapshot();
    EXPECT_EQ(counters.hellos, 1u);
    EXPECT_EQ(counters.byService[ge_test::service::kControllerType], 1u);
    EXPECT_EQ(counters.byService[ge_test::service::kAttributes], 1u);
    EXPECT_EQ(Sim().LastPrivilege(), 1);
    EXPECT_EQ(counters.malformed, 0u) << Sim().LastMalformed();
    EXPECT_EQ(HctTerminateSession(session), kHctOk);
    // The level was 1 while the session was open, so the 0 seen now can only come from the
    // terminate call. That call also frees the number, which is why ending the session a second
    // time is refused.
    EXPECT_EQ(Sim().LastPrivilege(), 0);
    EXPECT_EQ(HctTerminateSession(session), kHctInvalidSession);
    char version[256];
    ASSERT_EQ(HctVersionText(version), kHctOk);
    EXPECT_STREQ(version, "NT Toolkit 1.02 , TCP/IP 1.08");
}

// Puts a known pattern into the simulator's memory for each row, reads it back through the toolkit
// and compares. Bit rows need their own path, because the reply is repacked to start at the first
// bit asked for.
TEST_F(GeSessions, ReadsOfEverySegmentKindReturnTheControllersBytes) {
    Start(2);
    const LONG session = Open();
    int seed = 0;
    for (const SegmentCase& c : kSegments) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> got;
        if (IsBitSelector(c.selector)) {
            const DWORD bits = BitsOf(c);
            Bytes expected((bits + 7) / 8, 0);
            // Sets a third of the bits, and goes 16 bits past the range so that what follows it is
            // known data too. The seed moves the pattern along: with seed 0 bits 0, 3 and 6 are
            // set, with seed 1 bits 1, 4 and 7.
            for (DWORD i = 0; i < bits + 16; ++i) Sim().SetBit(c.segment, c.offset + i, (i * 5 + seed) % 3 == 0);
            for (DWORD i = 0; i < bits; ++i) {
                // The result is packed from the lowest bit up, counted from the first bit
                // requested and not from the segment's byte borders. For 13 bits at 3, request bit
                // 8 is segment bit 11 and lands in bit 0 of byte 1.
                if (Sim().Bit(c.segment, c.offset + i)) expected[i / 8] |= static_cast<BYTE>(1u << (i % 8));
            }
            ASSERT_EQ(Read(session, c.selector, c.kind, c.offset, c.count, &got), kHctDone);
            // The length has to be the bits rounded up to whole bytes, 2 for 13 bits. The mask
            // below then keeps 13 % 8 = 5 bits of the last byte, 0x1F; with a multiple of 8 the
            // last byte is full and stays unmasked.
            ASSERT_EQ(got.size(), expected.size());
            // Bits past the last one asked for are not the read's: compare the requested ones.
            if (bits % 8 != 0) got.back() &= static_cast<BYTE>((1u << (bits % 8)) - 1);
            EXPECT_EQ(Bytes(got.begin(), got.end()), expected);
        } else {
            HctRequestDescriptor request = HctMemoryRequest(c.selector, c.kind, c.offset, c.count);
            // The pattern is made as long as the toolkit says the read is, so a length that is
            // rounded up is compared to its last byte.
            const auto length = static_cast<std::size_t>(HctRequestLength(session, &request));
            const Bytes expected = Pattern(length, ++seed);
            Sim().WriteBytes(c.segment, ByteOffsetOf(c), expected);
            ASSERT_EQ(Read(session, c.selector, c.kind, c.offset, c.count, &got), kHctDone);
            EXPECT_EQ(Bytes(got.begin(), got.end()), expected);
        }
        // Moves on for every row, on top of the step taken in the byte branch, so no row repeats
        // the pattern of the row before it.
        ++seed;
    }
    EXPECT_EQ(Sim().Snapshot().malformed, 0u) << Sim().LastMalformed();
}

// The mirror of the read test: the toolkit writes a pattern, and the simulator's memory is then
// looked at directly, so a mistake made alike in reading and writing cannot hide.
TEST_F(GeSessions, WritesOfEverySegmentKindReachTheControllerAndLeaveNeighboursAlone) {
    Start(3);
    const LONG session = Open();
    int seed = 0;
    for (const SegmentCase& c : kSegments) {
        SCOPED_TRACE(c.name);
        HctRequestDescriptor request = HctMemoryRequest(c.selector, c.kind, c.offset, c.count);
        const auto length = static_cast<std::size_t>(HctRequestLength(session, &request));
        const Bytes data = Pattern(length, ++seed);
        if (IsBitSelector(c.selector)) {
            const DWORD bits = BitsOf(c);
            // Neighbours on both sides set, so a write that spills over shows.
            const DWORD from = c.offset >= 8 ? c.offset - 8u : 0u;
            // The target bits are set as well, so a zero in the data has to be really written. For
            // 13 bits at 3, bits 0 to 23 are set, the write covers 3 to 15, and bits 2 and 16 must
            // still be 1. The start stops at 0 because the unsigned subtraction would wrap.
            for (DWORD bit = from; bit < c.offset + bits + 8; ++bit) Sim().SetBit(c.segment, bit, true);
            ASSERT_EQ(HctWriteRequest(session, &request, data.data(), 0, nullptr), kHctDone);
            for (DWORD i = 0; i < bits; ++i) {
                // Same packing as for reads: bit i of the request is bit i % 8 of data byte i / 8,
                // whatever the segment offset.
                EXPECT_EQ(Sim().Bit(c.segment, c.offset + i), ((data[i / 8] >> (i % 8)) & 1) != 0) << "bit " << i;
            }
            EXPECT_TRUE(Sim().Bit(c.segment, c.offset + bits)) << "the bit after the last one written";
            if (c.offset > 0) {
                EXPECT_TRUE(Sim().Bit(c.segment, c.offset - 1u)) << "the bit before the first";
            }
        } else {
            ASSERT_EQ(HctWriteRequest(session, &request, data.data(), 0, nullptr), kHctDone);
            EXPECT_EQ(Sim().ReadBytes(c.segment, ByteOffsetOf(c), length), data);
        }
    }
    EXPECT_EQ(Sim().Snapshot().malformed, 0u) << Sim().LastMalformed();
}

TEST_F(GeSessions, ControllerTypeAndStateComeBackInTheDescriptorWithinItsBounds) {
    Start(4);
    Bytes type(40);
    // Bytes 100 to 139 are all different, so one that lands in the wrong place shows. The reply
    // has to be set before Open, because the set-up exchange already asks for the controller type.
    std::iota(type.begin(), type.end(), std::uint8_t{100});
    type[8] = 12;
    Sim().SetControllerTypeReply(type);
    Sim().SetControllerState(5);
    const LONG session = Open();
    // The whole 40-byte reply would run 16 bytes past the descriptor: only what fits is written.
    struct Guarded {
        HctRequestDescriptor request;
        BYTE after[16];
    } guarded;
    std::fill(std::begin(guarded.after), std::end(guarded.after), BYTE{0x5A});
    guarded.request = HctPlainRequest(kHctControllerType);
    BYTE unused = 0;
    ASSERT_EQ(HctRequest(session, &guarded.request, &unused, 0, nullptr), kHctDone);
    // Reply byte n goes to descriptor byte n + 4: byte 8 (12) to 12, byte 9 (109) to 13 and byte
    // 23 (123) to 27, the last one in the descriptor. Bytes 24 to 39 have no place, and the 16
    // guard bytes would catch exactly those.
    EXPECT_EQ(guarded.request.bytes[12], 12);
    EXPECT_EQ(guarded.request.bytes[13], type[9]);
    EXPECT_EQ(guarded.request.bytes[27], type[23]);
    EXPECT_TRUE(std::all_of(std::begin(guarded.after), std::end(guarded.after), [](BYTE b) { return b == 0x5A; }));

    HctRequestDescriptor state = HctPlainRequest(kHctControllerState);
    BYTE status[6] = {};
    // No data buffer is needed here: the state comes back in the descriptor's word at byte 4, and
    // again in the upper four bits of the last status byte.
    ASSERT_EQ(HctRequest(session, &state, nullptr, 0, status), kHctDone);
    EXPECT_EQ(HctDescriptorWord(state, 4), 5);
    EXPECT_EQ(status[5] >> 4, 5);

    HctRequestDescriptor command = HctPlainRequest(kHctControllerState);
    // For a write, byte 4 carries the state command. 3 reaches the controller, while 7 is answered
    // with kHctUnsupported.
    command.bytes[4] = 3;
    EXPECT_EQ(HctWriteRequest(session, &command, nullptr, 0, nullptr), kHctDone);
    EXPECT_EQ(Sim().LastStateCommand(), 3);
    command.bytes[4] = 7;
    EXPECT_EQ(HctWriteRequest(session, &command, nullptr, 0, nullptr), kHctUnsupported);
}

TEST_F(GeSessions, OtherServicesCarryTheirDataBothWays) {
    Start(16);
    const Bytes block{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Sim().SetNamedBlock("PROGRAM1", block);
    Sim().SetBufferedReply(Bytes{0xB1, 0xB2, 0xB3});
    Sim().SetBlockWords("PROGNAME", "BLOCKNAM", Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
    // Three records of 42 bytes, each filled with a value of its own, so the read below can tell
    // which record stands where.
    Sim().SetFaultTable(1, {Bytes(42, 0xF1), Bytes(42, 0xF2), Bytes(42, 0xF3)});
    const LONG session = Open();

    // HctBufferedRequest is not told how large the buffer is, so it gets the largest size a
    // request can have.
    std::vector<BYTE> buffer(kHctMaxRequestBytes, 0);
    ASSERT_EQ(HctBufferedRequest(session, buffer.data(), 0, nullptr), kHctDone);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{0xB1, 0xB2, 0xB3}));

    HctRequestDescriptor clock = HctPlainRequest(kHctType5);
    // The seven clock bytes travel in descriptor bytes 4 to 10, with no data buffer. The read
    // below uses a fresh descriptor, so the bytes it compares cannot be left over from the write.
    for (BYTE i = 0; i < 7; ++i) clock.bytes[4 + i] = static_cast<BYTE>(0x21 + i);
    ASSERT_EQ(HctWriteRequest(session, &clock, nullptr, 0, nullptr), kHctDone);
    EXPECT_EQ(Sim().ClockBytes(), (Bytes{0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}));
    HctRequestDescriptor clockRead = HctPlainRequest(kHctType5);
    ASSERT_EQ(HctRequest(session, &clockRead, nullptr, 0, nullptr), kHctDone);
    EXPECT_TRUE(std::equal(clock.bytes + 4, clock.bytes + 11, clockRead.bytes + 4));

    HctRequestDescriptor names = HctPlainRequest(kHctNameList);
    // The length is asked for first and sizes the buffer. With one named block set up, the list
    // starts with the word 1.
    std::vector<BYTE> list(static_cast<std::size_t>(HctRequestLength(session, &names)));
    ASSERT_EQ(HctRequest(session, &names, list.data(), 0, nullptr), kHctDone);
    EXPECT_EQ(GetWord(list.data()), 1);

    // A named program is read between the two mode changes.
    HctRequestDescriptor program = HctPlainRequest(kHctNamedProgram);
    std::memcpy(program.bytes + 4, "PROGRAM1", 8);
    ASSERT_EQ(HctRequest(session, &program, buffer.data(), 0, nullptr), kHctDone);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), block);
    // Counted before the next request, which asks for a program that was never set up and could
    // add mode changes of its own.
    EXPECT_EQ(Sim().Snapshot().byService[ge_test::service::kModeChange], 2u);
    std::memcpy(program.bytes + 4, "PROGRAM2", 8);
    EXPECT_EQ(HctRequest(session, &program, buffer.data(), 0, nullptr), kHctUnsupported);

    HctRequestDescriptor words = HctPlainRequest(kHctMemoryByName);
    // Bytes 4 to 19 hold the two names, 8 characters each with no terminator. Kind, first word and
    // count follow at 20, 22 and 24: two 16-bit words from word 1 are 4 bytes starting at byte 2,
    // so the read gives 0x12 to 0x15 and the write leaves 0x10 and 0x11 alone.
    std::memcpy(words.bytes + 4, "PROGNAMEBLOCKNAM", 16);
    words.bytes[20] = kHctKindInt16;
    words.bytes[22] = 1;  // from the second word
    words.bytes[24] = 2;
    ASSERT_EQ(HctRequestLength(session, &words), 4);
    std::vector<BYTE> two(4);
    ASSERT_EQ(HctRequest(session, &words, two.data(), 0, nullptr), kHctDone);
    EXPECT_EQ(two, (std::vector<BYTE>{0x12, 0x13, 0x14, 0x15}));
    const BYTE replaced[4] = {0xE0, 0xE1, 0xE2, 0xE3};
    ASSERT_EQ(HctWriteRequest(session, &words, replaced, 0, nullptr), kHctDone);
    EXPECT_EQ(Sim().BlockWords("PROGNAME", "BLOCKNAM"), (Bytes{0x10, 0x11, 0xE0, 0xE1, 0xE2, 0xE3}));

    // Five records asked for, three kept: the length follows the controller's count.
    HctRequestDescriptor faults = HctPlainRequest(kHctLimits);
    faults.bytes[4] = 1;
    faults.bytes[8] = 5;
    // The reply is 12 bytes ahead of the records and 42 for each one: 12 + 42 * 3 = 138, not the
    // 222 that five would take. The third record therefore starts at byte 96.
    ASSERT_EQ(HctRequestLength(session, &faults), 12 + 42 * 3);
    std::vector<BYTE> table(12 + 42 * 3);
    ASSERT_EQ(HctRequest(session, &faults, table.data(), 0, nullptr), kHctDone);
    EXPECT_EQ(table[12], 0xF1);
    EXPECT_EQ(table[12 + 2 * 42], 0xF3);
    faults.bytes[4] = 3;
    EXPECT_EQ(HctRequestLength(session, &faults), kHctUnsupported);
    // Back to table 1 after the refused 3, because the same descriptor is used for the write, and
    // a write to this type empties the table it names.
    faults.bytes[4] = 1;
    EXPECT_EQ(HctWriteRequest(session, &faults, nullptr, 0, nullptr), kHctDone);
    EXPECT_EQ(Sim().FaultTableSize(1), 0u);
    EXPECT_EQ(Sim().Snapshot().malformed, 0u) << Sim().LastMalformed();
}

// Runs the whole life of a list twice, once per addressing form. The result has to be the same for
// the caller in both.
TEST_F(GeSessions, AddressListIsDefinedReadAsOneAndDeleted) {
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "extended addressing" : "without extended addressing");
        Start(extended ? 5 : 6);
        // Must come before Open, which is when the toolkit asks for the type.
        if (!extended) Sim().SetControllerType(0, 0);
        const LONG session = Open();
        Sim().WriteBytes(Segment::R, 0, Bytes{1, 2, 3, 4});
        Sim().WriteBytes(Segment::M, 4, Bytes{5, 6, 7});
        Sim().WriteBytes(Segment::I, 0, Bytes{8, 9});
        HctAddressListDefinition definition{};
        definition.count = 3;
        // The members give 2 * 2, 3 and 2 bytes, 9 in all, and the reply holds them in the order
        // of the entries with no gaps. The values 1 to 9 were spread over the three segments in
        // that order.
        definition.entries[0] = {kHctSelectorR, kHctKindInt16, 0, 2};
        definition.entries[1] = {kHctSelectorM, kHctKindInt8, 4, 3};
        definition.entries[2] = {kHctSelectorI, kHctKindUInt8, 0, 2};
        LONG list = 0;
        ASSERT_EQ(HctDefineAddressList(session, &definition, &list, 0), kHctDone) << HctDriverStatus();
        EXPECT_GE(list, 1);
        EXPECT_LE(list, 16);
        HctRequestDescriptor read = HctListRequest(static_cast<WORD>(list));
        ASSERT_EQ(HctRequestLength(session, &read), 9);
        std::vector<BYTE> data(9);
        ASSERT_EQ(HctRequest(session, &read, data.data(), 0, nullptr), kHctDone);
        EXPECT_EQ(data, (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(HctDeleteAddressList(session, list, 0), kHctDone);
        EXPECT_EQ(HctRequestLength(session, &read), kHctUnknownList);
        // The second delete is answered by the toolkit itself: the simulator has counted only one
        // delete by the end.
        EXPECT_EQ(HctDeleteAddressList(session, list, 0), kHctUnknownList);
        const auto counters = Sim().Snapshot();
        EXPECT_EQ(counters.listDefines, 1u);
        EXPECT_EQ(counters.listDeletes, 1u);
        EXPECT_EQ(counters.malformed, 0u) << Sim().LastMalformed();
        // Called by hand so that the next round can start from nothing. The test framework calls
        // it again after the test, so it has to bear being run twice.
        TearDown();
    }
}

TEST_F(GeSessions, ListLimitsAreCheckedBeforeAnythingIsSent) {
    Start(7);
    Sim().SetControllerType(0, 0);
    Sim().SetAttributeReply(Bytes(16, 0));
    const LONG session = Open();
    // Taken after set-up. The same number at the end shows that none of the three refused
    // definitions sent a request.
    const std::size_t before = Sim().Snapshot().requests;
    HctAddressListDefinition definition{};
    // 60 members of 2 words: 240 data bytes + 4 x 60 + 12 is far past the 250 such a session takes.
    definition.count = 60;
    // Members start 4 words apart and take 2, so no two of them overlap and only the total size
    // can be the reason for the refusal.
    for (WORD i = 0; i < 60; ++i) definition.entries[i] = {kHctSelectorR, kHctKindInt16, static_cast<WORD>(4 * i), 2};
    LONG list = 0;
    EXPECT_EQ(HctDefineAddressList(session, &definition, &list, 0), kHctTooMuchData);
    definition.count = 1;
    definition.entries[0] = {kHctSelectorR, kHctKindInt16, 0, 256};  // 256 units do not fit a member's byte
    EXPECT_EQ(HctDefineAddressList(session, &definition, &list, 0), kHctTooMuchData);
    definition.count = 257;
    EXPECT_EQ(HctDefineAddressList(session, &definition, &list, 0), kHctUnsupported);
    EXPECT_EQ(Sim().Snapshot().requests, before);
}

TEST_F(GeSessions, LengthsPastTheWireOrTheLargestReadAreRefused) {
    Start(8);
    const LONG session = Open();
    const std::size_t before = Sim().Snapshot().requests;
    // Length, read and write are expected separately, because one descriptor can get three
    // different answers. 1025 words have a valid length of 2050 bytes and still may not be read or
    // written, and an unknown kind has length 0 instead of an error.
    struct Case {
        const char* name;
        HctRequestDescriptor request;
        LONG length;
        LONG read;
        LONG write;
    };
    const Case cases[] = {
        {"1025 words of %R", HctMemoryRequest(kHctSelectorR, kHctKindInt16, 0, 1025), 2050, kHctTooMuchData, kHctTooMuchData},
        {"65,536 words cannot be said in 16 bits", HctMemoryRequest(kHctSelectorR, kHctKindInt32, 0, 32768),
         kHctTooMuchData, kHctTooMuchData, kHctTooMuchData},
        {"65,536 bits", HctMemoryRequest(kHctSelectorIBit, kHctKindInt16, 0, 4096), kHctTooMuchData, kHctTooMuchData,
         kHctTooMuchData},
        {"an unknown kind", HctMemoryRequest(kHctSelectorR, 12, 0, 1), 0, kHctUnsupported, kHctUnsupported},
        {"an unknown type", HctPlainRequest(10), kHctUnsupported, kHctUnsupported, kHctUnsupported},
        {"a list never defined", HctListRequest(3), kHctUnknownList, kHctUnknownList, kHctUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The toolkit takes a pointer to a descriptor it may change, so each case works on a copy.
        HctRequestDescriptor request = c.request;
        EXPECT_EQ(HctRequestLength(session, &request), c.length);
        std::vector<BYTE> data(4096);
        EXPECT_EQ(HctRequest(session, &request, data.data(), 0, nullptr), c.read);
        EXPECT_EQ(HctWriteRequest(session, &request, data.data(), 0, nullptr), c.write);
    }
    // From here the request itself is valid and one argument at a time is wrong, so each code can
    // only come from that argument.
    HctRequestDescriptor request = HctMemoryRequest(kHctSelectorR, kHctKindInt16, 0, 1);
    BYTE data[2];
    EXPECT_EQ(HctRequest(session, &request, data, 1, nullptr), kHctUnsupported);
    EXPECT_EQ(HctRequest(session, nullptr, data, 0, nullptr), kHctNullPointer);
    EXPECT_EQ(HctRequest(session, &request, nullptr, 0, nullptr), kHctNullPointer);
    EXPECT_EQ(HctRequest(0, &request, data, 0, nullptr), kHctInvalidSession);
    EXPECT_EQ(HctRequest(65, &request, data, 0, nullptr), kHctInvalidSession);
    EXPECT_EQ(Sim().Snapshot().requests, before);
}

TEST_F(GeSessions, RefusalCarriesTheControllersCodeAndStatusBytesReachTheCaller) {
    Start(9);
    const LONG session = Open();
    Sim().ArmRefusal({0x04, 0x02});
    std::vector<BYTE> data;
    EXPECT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctFailed);
    // The two refusal bytes become one number with the first byte high: 0x04 and 0x02 give 0x0402.
    EXPECT_EQ(HctDriverStatus(), 0x0402);
    ge_test::StatusBytes bytes{1, 2, 3, 4, 5, 0x60};
    Sim().SetStatusBytes(bytes);
    HctRequestDescriptor request = HctMemoryRequest(kHctSelectorR, kHctKindInt16, 0, 1);
    BYTE status[6] = {};
    // data still has the 2 bytes that Read gave it before the refusal, which is what makes it a
    // large enough buffer here.
    ASSERT_EQ(HctRequest(session, &request, data.data(), 0, status), kHctDone);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), status));
}

TEST_F(GeSessions, SilenceTimesOutAndALateReplyMatchesNoRequest) {
    // The short request time-out keeps the waits brief, and the long connect time-out keeps it
    // from cutting off the set-up.
    Start(10, "REQUEST_TIMEOUT=100\nCONNECT_TIMEOUT=5000\n");
    const LONG session = Open();
    Sim().WriteBytes(Segment::R, 0, Bytes{0x11, 0x22});
    std::vector<BYTE> data;
    Sim().ArmSilence();
    EXPECT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctTimedOut);
    // A time-out does not cost the session: the next request on it works.
    EXPECT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctDone);

    // The first reply comes just before the second's: each request takes only its own.
    HctClearStatistics();
    Sim().ArmLateReply();
    Sim().WriteBytes(Segment::R, 2, Bytes{0x33, 0x44});
    EXPECT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctTimedOut);
    // Word 1 is byte 2, where 0x33 0x44 was put. Had the late reply for word 0 been taken for this
    // one, the data would be 0x11 0x22. It is counted as unmatched instead.
    ASSERT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 1, 1, &data), kHctDone);
    EXPECT_EQ(data, (std::vector<BYTE>{0x33, 0x44}));
    EXPECT_EQ(Statistics()[kStatUnmatchedReply], 1);
}

TEST_F(GeSessions, WrongSequenceNumberIsNotTakenForTheReply) {
    Start(11, "REQUEST_TIMEOUT=100\nCONNECT_TIMEOUT=5000\n");
    const LONG session = Open();
    Sim().WriteBytes(Segment::R, 0, Bytes{0x11, 0x22});
    std::vector<BYTE> data;
    HctClearStatistics();
    // With true the right reply still follows the wrongly numbered one, so the read succeeds; with
    // false nothing else comes and it times out. The counter is not cleared in between, so it ends
    // at 2.
    Sim().ArmWrongSequence(999, true);
    ASSERT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctDone);
    EXPECT_EQ(data, (std::vector<BYTE>{0x11, 0x22}));
    Sim().ArmWrongSequence(999, false);
    EXPECT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctTimedOut);
    EXPECT_EQ(Statistics()[kStatUnmatchedReply], 2);
}

TEST_F(GeSessions, RepliesInPiecesAreAssembled) {
    Start(12);
    const LONG session = Open();
    // 40 bytes are the 20 words each case reads. In the last case 10 + 46 bytes make up the
    // 56-byte header, 7 + 13 are data, and the remaining 20 bytes are the fifth piece.
    const Bytes words = Pattern(40, 3);
    Sim().WriteBytes(Segment::R, 0, words);
    struct Case {
        const char* name;
        void (*arm)(ge_test::GeSimulator&);
    };
    const Case cases[] = {
        {"header cut at 20 bytes, then a pause", [](ge_test::GeSimulator& s) { s.ArmPartialHeader(20, 30ms); }},
        {"header cut at 1 byte", [](ge_test::GeSimulator& s) { s.ArmPartialHeader(1, 30ms); }},
        {"header and data in five pieces",
         [](ge_test::GeSimulator& s) { s.ArmSplitReply({10, 46, 7, 13}, 10ms); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm(Sim());
        std::vector<BYTE> data;
        ASSERT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 20, &data), kHctDone);
        EXPECT_EQ(Bytes(data.begin(), data.end()), words);
    }
}

TEST_F(GeSessions, RepliesThatDoNotFitTheRequestFailWithoutTouchingMoreThanTheBuffer) {
    Start(13);
    const LONG session = Open();
    // Builds a reply by hand: message type at byte 0, status at byte 31, and the data length at
    // byte 4 as 32 bits, low byte first. The length always agrees with the data sent, so the
    // replies are wrong only for the request.
    auto reply = [](BYTE status, const Bytes& data) {
        Bytes bytes = ge_test::Header({{0, 3}, {31, status}});
        ge_test::PutLe32(bytes, 4, static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes raw;
        LONG status;
    };
    // The read asks for 2 words, 4 bytes. 2 bytes are too few (43), 10 and 3000 too many (45);
    // Read's buffer has exactly 4 bytes, so any surplus copied would run past it.
    const Case cases[] = {
        {"two bytes short", reply(0x94, Bytes{1, 2}), 43},
        {"six bytes long", reply(0x94, Bytes(10, 7)), 45},
        {"far longer than the reply buffer", reply(0x94, Bytes(3000, 9)), 45},
    };
    Sim().WriteBytes(Segment::R, 0, Bytes{0xA1, 0xA2, 0xA3, 0xA4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim().ArmRawReply(c.raw);
        std::vector<BYTE> data;
        EXPECT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 2, &data), kHctFailed);
        EXPECT_EQ(HctDriverStatus(), c.status);
        // The connection is still in step: the next read gets its own reply.
        ASSERT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 2, &data), kHctDone);
        // This holds only if the surplus was taken off the connection too. Bytes left from the
        // 3000 would otherwise be read as the next reply's header.
        EXPECT_EQ(data, (std::vector<BYTE>{0xA1, 0xA2, 0xA3, 0xA4}));
    }
}

TEST_F(GeSessions, DroppedConnectionLosesTheSessionOnceAndANewSessionWorks) {
    Start(14);
    const LONG session = Open();
    Sim().WriteBytes(Segment::R, 0, Bytes{0x10, 0x20});
    Sim().DropConnections();
    // Waits until the connection is really closed, so the read below meets a dead connection and
    // not one that is just going down.
    ASSERT_TRUE(Sim().WaitFor([](const ge_test::Counters& c) { return c.connectionsClosed >= 1; }));
    std::vector<BYTE> data;
    LONG first = Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data);
    EXPECT_EQ(first, kHctSessionLost);
    // The loss is reported once, and that report gives the number up; later calls with it are
    // refused like any unknown session.
    EXPECT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctInvalidSession);
    const LONG again = Open();
    ASSERT_GE(again, 1);
    ASSERT_EQ(Read(again, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctDone);
    EXPECT_EQ(data, (std::vector<BYTE>{0x10, 0x20}));

    // The controller drops the connection instead of answering: the waiting request fails, the session is lost.
    Sim().ArmDropOnRequest();
    // Here the drop comes while a request is waiting, so that request fails with kHctFailed and
    // the number stays taken until it is terminated.
    EXPECT_EQ(Read(again, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctFailed);
    EXPECT_EQ(HctTerminateSession(again), kHctOk);  // a lost session is freed
    EXPECT_EQ(HctTerminateSession(again), kHctInvalidSession);
}

TEST_F(GeSessions, ANewConnectionGoesOnWithTheSequenceNumbersOfTheConnectionBeforeIt) {
    Start(17);
    std::vector<BYTE> data;
    for (int round = 0; round < 2; ++round) {
        const LONG session = Open();
        ASSERT_EQ(Read(session, kHctSelectorR, kHctKindInt16, 0, 1, &data), kHctDone);
        ASSERT_EQ(HctTerminateSession(session), kHctOk);
    }
    // Both connections must be finished before the requests are looked at, or the record could
    // still be growing.
    ASSERT_TRUE(Sim().WaitFor([](const ge_test::Counters& c) { return c.connectionsClosed >= 2; }));
    std::vector<std::uint16_t> first;
    std::vector<std::uint16_t> second;
    // The messages of both connections are in one list. They are split by connection number, and
    // the sequence number is the 16 bits at header byte 2, low byte first.
    for (const ge_test::Message& m : Sim().Requests()) {
        (m.connection == 1 ? first : second).push_back(ge_test::Le16(m.header, 2));
    }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The one connection record counts on from where it was: its hello (sequence 2 when new, its number kept
    // off the wire) and then the first request (3).
    EXPECT_EQ(first.front(), 3);
    // If the first connection ended with number n, the second one's hello uses n + 1 and its first
    // request n + 2. The checks for empty lists above matter, as front and back are undefined on
    // an empty vector.
    EXPECT_EQ(second.front(), first.back() + 2);
}

TEST_F(GeSessions, SessionsThatCannotComeUpFailWithTheirReasons) {
    Start(15, "REQUEST_TIMEOUT=100\nCONNECT_TIMEOUT=100\n");
    // Adds the sections the cases name, for devices and ports alike. The connect time-out is short
    // in this test because the silent hello below has to run into it.
    WriteSettings("REQUEST_TIMEOUT=100\nCONNECT_TIMEOUT=100\n",
                  "[NOBODY]\nIP_ADDR=127.33.2.215\n[BAD]\nIP_ADDR=0.1.2.3\n[VME]\nTYPE=VME_PORT\n[RACK]\nDEST_ADDR=0A0B0C0D\n"
                  "[SNP]\nTYPE=SNP_SERIAL\nPORT=COM1\n[NOTYPE]\nPORT=COM1\n");
    struct Case {
        const char* name;
        const char* device;
        const char* port;
        LONG result;
        LONG driverStatus;  // -1: not looked at
    };
    const Case cases[] = {
        {"nobody listens", "NOBODY", "ETH", kHctConnectionFailed, 10061 /* WSAECONNREFUSED */},
        {"address not valid", "BAD", "ETH", kHctUnknownDevice, -1},
        {"device not in the file", "ELSEWHERE", "ETH", kHctUnknownDevice, -1},
        {"port without TYPE", "PLC", "NOTYPE", kHctUnknownPort, -1},
        {"VME is not switched on", "RACK", "VME", kHctInvalidProtocol, -1},
        {"SNP is not switched on", "PLC", "SNP", kHctInvalidProtocol, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG session = 0;
        EXPECT_EQ(HctEstablishSession(c.device, c.port, &session, 0), c.result);
        // The driver status is compared only where the row gives one.
        if (c.driverStatus >= 0) {
            EXPECT_EQ(HctDriverStatus(), c.driverStatus);
        }
    }
    // The same device and port are tried with each hello answer: silence and refusal give the same
    // result and differ in the driver status, 10 and 34. The last try succeeds, so failed attempts
    // leave nothing behind that blocks a session.
    Sim().SetHelloAnswer(ge_test::HelloAnswer::Silent);
    LONG session = 0;
    EXPECT_EQ(HctEstablishSession("PLC", "ETH", &session, 0), kHctConnectionFailed);
    EXPECT_EQ(HctDriverStatus(), 10);
    Sim().SetHelloAnswer(ge_test::HelloAnswer::Refuse);
    EXPECT_EQ(HctEstablishSession("PLC", "ETH", &session, 0), kHctConnectionFailed);
    EXPECT_EQ(HctDriverStatus(), 34);
    Sim().SetHelloAnswer(ge_test::HelloAnswer::Accept);
    EXPECT_EQ(HctEstablishSession("PLC", "ETH", &session, 0), kHctConnectionUp);
    EXPECT_EQ(HctEstablishSession(nullptr, "ETH", &session, 0), kHctNullPointer);
    EXPECT_EQ(HctEstablishSession("PLC", "ETH", &session, 1), kHctUnsupported);
}

}  // namespace
}  // namespace qy::hct
