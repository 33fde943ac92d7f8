// The simulator's answers on the wire: requests built by hand from the message layout in, the reply's bytes
// out. Each test has the simulator on an address of its own and a port the system picks.
#include <gtest/gtest.h>

#include "servers/ge-ethernet/tests/ge_raw_client.h"
#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "servers/ge-ethernet/tests/ge_wire_bytes.h"
#include "tests/serialkit/fd_io.h"

namespace ge_test {
namespace {

using serialkit::Hex;
using serialkit::ToHex;

// Each test has its own simulator and a client past its hello. Tests prepare memory or settings
// directly on the simulator, send a request through Exchange and check the reply's bytes, or
// prepare nothing and look at the simulator's state afterwards.
class SimulatorWire : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client.Hello()); }

    // Sends one request and returns the reply, whose sequence number must be the request's.
    Message Exchange(const Bytes& request) {
        // Non-fatal checks are used because gtest's fatal assertions return without a value and so
        // work only in void functions.
        EXPECT_TRUE(client.Send(request));
        auto reply = client.Receive();
        if (!reply) {
            ADD_FAILURE() << "no reply";
            // A full-size zero header lets callers go on indexing bytes up to 55 after the failure
            // has been recorded.
            return Message{0, Bytes(kHeaderSize, 0), {}};
        }
        EXPECT_EQ(Le16(reply->header, 2), Le16(request, 2)) << "sequence number echoed";
        EXPECT_EQ(reply->header[0], kTypeReply);
        return *reply;
    }

    GeSimulator sim;
    RawClient client{sim.Address(), sim.Port()};
};

TEST_F(SimulatorWire, AReadReplyCarriesTheSequenceNumberTheStatusBytesAndTheData) {
    sim.SetStatusBytes({1, 2, 3, 4, 5, 0x06});
    // The state goes into the high half of the last status byte and the low half stays as set: 0xA
    // with 0x06 gives the A6 that ends the expected header.
    sim.SetControllerState(0xA);
    // Words 99 to 108 get 0x0101 up to 0x0A0A. Both bytes of a word are equal, so the data shows
    // the order of the words, not the order of bytes within one.
    for (std::uint16_t i = 0; i < 10; ++i) sim.SetWord(Segment::R, 99 + i, static_cast<std::uint16_t>(0x0101 * (i + 1)));

    const Message reply = Exchange(wire::ReadMemory(0x0203, 8, 99, 10));
    // Bytes 2 and 3 hold 0x0203 low byte first, byte 4 the data length 0x14 = 20, byte 31 the
    // status, and bytes 50 to 55 the six status bytes.
    EXPECT_EQ(ToHex(reply.header),
              "03 00 03 02 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 94 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 02 03 04 05 A6");
    EXPECT_EQ(ToHex(reply.data), "01 01 02 02 03 03 04 04 05 05 06 06 07 07 08 08 09 09 0A 0A");
}

// byteOffset places the prepared memory in bytes, while offset and units count in the selector's
// own unit. Word offset 1 therefore goes with byte 2, and bit offset 16 also with byte 2.
struct ReadCase {
    const char* name;
    Segment segment;
    std::size_t byteOffset;
    const char* memory;
    std::uint8_t selector;
    std::uint16_t offset;
    std::uint16_t units;
    std::uint8_t status;
    const char* bytes;  // inline (44..) or the data block
};

TEST_F(SimulatorWire, ReadsEverySegmentClassInlineOrWithData) {
    // Up to six bytes come inline, so three words fit and four words or seven bytes need a data
    // block. Bit reads return each touched byte whole and unshifted: ten bits from bit 12 end at
    // bit 21, so bytes 1 and 2 come back as C3 3C and the 99 after them does not.
    const ReadCase cases[] = {
        {"three %AI words fit inline", Segment::AI, 0, "11 22 33 44 55 66", 10, 0, 3, kStatusDone, "11 22 33 44 55 66"},
        {"four %AQ words follow", Segment::AQ, 2, "01 02 03 04 05 06 07 08", 12, 1, 4, kStatusDoneWithData, "01 02 03 04 05 06 07 08"},
        {"%I bytes", Segment::I, 2, "A1 A2 A3 A4", 16, 2, 4, kStatusDone, "A1 A2 A3 A4"},
        {"%Q %T %M bytes", Segment::M, 7, "5A", 22, 7, 1, kStatusDone, "5A"},
        {"%SA %SB %SC %S bytes", Segment::S, 0, "0F F0", 30, 0, 2, kStatusDone, "0F F0"},
        {"seven %G bytes follow", Segment::G, 100, "01 02 03 04 05 06 07", 56, 100, 7, kStatusDoneWithData,
         "01 02 03 04 05 06 07"},
        {"twenty %I bits from bit 16", Segment::I, 2, "81 42 24 FF", 70, 16, 20, kStatusDone, "81 42 24"},
        {"three %Q bits at bit 5: the first bit's whole byte", Segment::Q, 0, "A5", 72, 5, 3, kStatusDone, "A5"},
        {"ten %T bits at bit 12 span two bytes", Segment::T, 1, "C3 3C 99", 74, 12, 10, kStatusDone, "C3 3C"},
        {"%SC bits", Segment::SC, 0, "80", 82, 7, 1, kStatusDone, "80"},
    };
    std::uint16_t sequence = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The memory is set through the simulator, not over the wire, so a failure here points to
        // the read path alone.
        sim.WriteBytes(c.segment, c.byteOffset, Hex(c.memory));
        const Message reply = Exchange(wire::ReadMemory(sequence++, c.selector, c.offset, c.units));
        // Fatal because the checks below depend on which of the two reply forms arrived.
        ASSERT_EQ(reply.header[31], c.status);
        const Bytes expected = Hex(c.bytes);
        if (c.status == kStatusDone) {
            EXPECT_TRUE(reply.data.empty());
            // An inline reply must announce a data length of zero; the client would otherwise wait
            // for a block that does not follow.
            EXPECT_EQ(Le32(reply.header, 4), 0u);
            EXPECT_EQ(ToHex(std::span(reply.header).subspan(44, expected.size())), c.bytes);
        } else {
            EXPECT_EQ(Le32(reply.header, 4), expected.size());
            EXPECT_EQ(ToHex(reply.data), c.bytes);
        }
    }
}

TEST_F(SimulatorWire, RefusesAddressesItDoesNotHave) {
    sim.SetSegmentSize(Segment::R, 200);  // 100 words
    // An empty error code marks a request that must succeed. With 100 words the last valid offset
    // is 99, so one word from there is served and two are refused. For 2049 bytes the length error
    // is expected, not the address error.
    const struct {
        const char* name;
        Bytes request;
        ErrorCode code;
    } cases[] = {
        {"the last word", wire::ReadMemory(1, 8, 99, 1), {}},
        {"one word past the end", wire::ReadMemory(2, 8, 99, 2), kErrorBadAddress},
        {"no units", wire::ReadMemory(3, 8, 0, 0), kErrorBadAddress},
        {"an unknown selector", wire::ReadMemory(4, 9, 0, 1), kErrorBadAddress},
        {"more than 2048 bytes", wire::ReadMemory(5, 16, 0, 2049), kErrorTooLong},
        {"a write past the end", wire::WriteMemory(6, 8, 100, 1, {1, 2}), kErrorBadAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Message reply = Exchange(c.request);
        if (c.code == ErrorCode{}) {
            EXPECT_NE(reply.header[31], kStatusRefused);
            continue;
        }
        EXPECT_EQ(reply.header[31], kStatusRefused);
        EXPECT_EQ(reply.header[42], c.code.major);
        EXPECT_EQ(reply.header[43], c.code.minor);
    }
    // A well-formed request for an address that does not exist is refused without being counted as
    // malformed.
    EXPECT_EQ(sim.Snapshot().malformed, 0u) << sim.LastMalformed();
}

// before and after are images of the same stretch of memory starting at byteOffset. They may reach
// past the addressed part, so that a write spilling over into its neighbours shows up.
struct WriteCase {
    const char* name;
    Segment segment;
    std::size_t byteOffset;
    const char* before;
    std::uint8_t selector;
    std::uint16_t offset;
    std::uint16_t units;
    const char* data;
    const char* after;
};

TEST_F(SimulatorWire, WritesChangeOnlyTheAddressedMemory) {
    // Bit writes merge under a mask. Three bits at bit 5 take only the top three bits of A0 and
    // keep the low five of 1F, giving BF. Ten bits at bit 12 take the high half of F0 and the low
    // six bits of 3F, so 0F 00 becomes FF 3F and the F0 behind them stays.
    const WriteCase cases[] = {
        {"four %M bytes, short form", Segment::M, 9, "00 00 00 00 00 00", 22, 10, 4, "11 22 33 44", "00 11 22 33 44 00"},
        {"nine %M bytes, long form", Segment::M, 100, "00 00 00 00 00 00 00 00 00 00", 22, 100, 9,
         "01 02 03 04 05 06 07 08 09", "01 02 03 04 05 06 07 08 09 00"},
        {"five %R words, long form", Segment::R, 0, "00 00 00 00 00 00 00 00 00 00 EE EE", 8, 0, 5,
         "01 00 02 00 03 00 04 00 05 00", "01 00 02 00 03 00 04 00 05 00 EE EE"},
        {"three %Q bits at bit 5 in one byte", Segment::Q, 0, "1F 00", 72, 5, 3, "A0", "BF 00"},
        {"three %Q bits at bit 5 in two bytes: the second is not written", Segment::Q, 0, "1F 00", 72, 5, 3, "A0 03",
         "BF 00"},
        {"ten %I bits at bit 12 over two bytes", Segment::I, 1, "0F 00 F0", 70, 12, 10, "F0 3F", "FF 3F F0"},
        {"one %G bit at 0", Segment::G, 0, "FE", 86, 0, 1, "01", "FF"},
    };
    std::uint16_t sequence = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Hex(c.before);
        // Restores the starting image for each case; the two %Q cases use the same bytes and would
        // otherwise see each other's result.
        sim.WriteBytes(c.segment, c.byteOffset, before);
        const Message reply = Exchange(wire::WriteMemory(sequence++, c.selector, c.offset, c.units, Hex(c.data)));
        EXPECT_EQ(reply.header[31], kStatusDone) << sim.LastMalformed();
        // Reads back as many bytes as were prepared, so the untouched neighbours are compared too.
        EXPECT_EQ(ToHex(sim.ReadBytes(c.segment, c.byteOffset, before.size())), c.after);
    }
    EXPECT_EQ(sim.Snapshot().malformed, 0u) << sim.LastMalformed();
}

TEST_F(SimulatorWire, ControllerStateTypeAttributesPrivilegeAndModeChange) {
    sim.SetControllerState(5);
    sim.SetControllerType(12, 0x44);
    sim.SetModeChangeAnswer(0x10);

    Message reply = Exchange(wire::Request(wire::kT00, 1));
    EXPECT_EQ(reply.header[31], kStatusDone);
    // The state occupies the high four bits of the last header byte, as in replies to memory
    // reads.
    EXPECT_EQ(reply.header[55] >> 4, 5);

    reply = Exchange(wire::Request(wire::kT43, 2));
    EXPECT_EQ(reply.header[31], kStatusDoneWithData);
    ASSERT_EQ(reply.data.size(), 40u);
    // Data bytes 8 and 9 carry the two values given to SetControllerType, in that order.
    EXPECT_EQ(reply.data[8], 12);
    EXPECT_EQ(reply.data[9], 0x44);

    reply = Exchange(wire::Attributes(3));
    EXPECT_EQ(reply.header[31], kStatusDoneWithData);
    ASSERT_GE(reply.data.size(), 5u);
    EXPECT_NE(reply.data[0], 0);
    EXPECT_TRUE(reply.data[4] & 0x10);

    reply = Exchange(wire::Privilege(4, 1));
    EXPECT_EQ(reply.header[31], kStatusDone);
    EXPECT_EQ(sim.LastPrivilege(), 1);

    // Mode change 1 answers in byte 46 and moves the link address byte 37 to twice it; 4 moves it back.
    reply = Exchange(wire::Simple(wire::kT20, 5, 1));
    EXPECT_EQ(reply.header[31], kStatusDone);
    EXPECT_EQ(reply.header[46], 0x10);
    Bytes moved = wire::ReadMemory(6, 8, 0, 1);
    // The answer was set to 0x10, so the new link address is 0x20. The wire helpers build requests
    // with the original address, which is why byte 37 is overwritten by hand.
    moved[37] = 0x20;
    EXPECT_EQ(Exchange(moved).header[31], kStatusDone) << sim.LastMalformed();
    EXPECT_EQ(Exchange(wire::ReadMemory(7, 8, 0, 1)).header[31], kStatusRefused) << "the old link address";
    Bytes back = wire::Simple(wire::kT20, 8, 4);
    // The request to move back must itself carry the address in force. Its effect begins with the
    // next request, which uses the helper's own address again.
    back[37] = 0x20;
    EXPECT_EQ(Exchange(back).header[31], kStatusDone);
    EXPECT_EQ(Exchange(wire::ReadMemory(9, 8, 0, 1)).header[31], kStatusDone) << sim.LastMalformed();
}

TEST_F(SimulatorWire, ClockAndBufferedRequest) {
    Bytes write = wire::Request(wire::kT24, 1);
    const Bytes clock = Hex("26 12 17 04 19 07 00");
    // The seven clock bytes travel inside the request header, in bytes 44 to 50.
    std::copy(clock.begin(), clock.end(), write.begin() + 44);
    EXPECT_EQ(Exchange(write).header[31], kStatusDone);
    EXPECT_EQ(sim.ClockBytes(), clock);
    const Message read = Exchange(wire::Request(wire::kT25, 2));
    EXPECT_EQ(read.header[31], kStatusDoneWithData);
    // The same seven bytes come back as a data block, because the reply's inline space ends at
    // byte 49.
    EXPECT_EQ(read.data, clock);

    // Five bytes would fit inline, but the answer to this request is expected as a data block all
    // the same, unlike that to a memory read.
    sim.SetBufferedReply(Hex("DE AD BE EF 01"));
    const Message buffered = Exchange(wire::Request(wire::kT01, 3));
    EXPECT_EQ(buffered.header[31], kStatusDoneWithData);
    EXPECT_EQ(ToHex(buffered.data), "DE AD BE EF 01");
}

TEST_F(SimulatorWire, FaultTablesNamedBlocksAndStateCommands) {
    // Each entry is 42 bytes of one distinct value, so its first byte is enough to tell which
    // entry a reply contains.
    sim.SetFaultTable(1, {Bytes(42, 0x11), Bytes(42, 0x12), Bytes(42, 0x13)});
    sim.SetFaultTable(2, {Bytes(42, 0x21)});
    // The limit probe: a 4-byte read of selector 230 at offset 12 (kind 2's count, then kind 1's).
    Message reply = Exchange(wire::ReadMemory(1, 230, 12, 4));
    EXPECT_EQ(ToHex(std::span(reply.header).subspan(44, 4)), "01 00 03 00");
    Bytes read = wire::Simple(wire::kT38, 2, 1);
    // Bytes 44 and 46 ask for two entries starting at index 1, counted from zero. Entry 0x11 is
    // therefore skipped, and 0x12 and 0x13 come back.
    PutLe16(read, 44, 1);
    PutLe16(read, 46, 2);
    reply = Exchange(read);
    ASSERT_EQ(reply.header[31], kStatusDoneWithData);
    // A 12-byte prefix comes before the entries, here 12 + 84 = 96 bytes. Its first word is the
    // size of the whole table, 3, and its second the number of entries returned, 2.
    ASSERT_EQ(reply.data.size(), 12u + 2 * 42);
    EXPECT_EQ(Le16(reply.data, 0), 3);
    EXPECT_EQ(Le16(reply.data, 2), 2);
    EXPECT_EQ(reply.data[12], 0x12);
    EXPECT_EQ(reply.data[12 + 42], 0x13);
    EXPECT_EQ(Exchange(wire::Simple(wire::kT39, 3, 1)).header[31], kStatusDone);
    EXPECT_EQ(sim.FaultTableSize(1), 0u);
    // Clearing table 1 must leave the other table alone.
    EXPECT_EQ(sim.FaultTableSize(2), 1u);

    sim.SetNamedBlock("MAIN", Hex("0A 0B 0C"));
    sim.SetNamedBlock("_SUB1", Hex("01"));
    reply = Exchange(wire::Request(wire::kT03, 4));
    // A two-byte count is followed by eight bytes for each name, 18 bytes for the two blocks.
    ASSERT_EQ(reply.data.size(), 2u + 2 * 8);
    EXPECT_EQ(Le16(reply.data, 0), 2);
    Bytes named = wire::Request(wire::kT27, 5);
    // The explicit length keeps the padding zeros; built from the literal alone, the string would
    // end after four characters and leave the eight-byte name field partly unset.
    const std::string main("MAIN\0\0\0\0", 8);
    std::copy(main.begin(), main.end(), named.begin() + 43);
    reply = Exchange(named);
    EXPECT_EQ(ToHex(reply.data), "0A 0B 0C");
    // Changing the first letter turns the request into one for XAIN, a name that was not set.
    named[43] = 'X';
    EXPECT_EQ(Exchange(named).header[43], kErrorUnknownName.minor);

    // Two names padded to eight bytes each: PROGRAM with one zero, BLOCK1 with two. The length
    // must be given because of the zeros in between.
    const std::string names("PROGRAM\0BLOCK1\0\0", 16);
    sim.SetBlockWords("PROGRAM", "BLOCK1", Bytes(20, 0));
    EXPECT_EQ(Exchange(wire::BlockWords(6, names, 2, 2, Hex("01 02 03 04"))).header[31], kStatusDone) << sim.LastMalformed();
    reply = Exchange(wire::BlockWords(7, names, 1, 3));
    // Two words were written at word 2, bytes 4 to 7. Reading three words from word 1 covers bytes
    // 2 to 7, so an untouched zero word comes first.
    EXPECT_EQ(ToHex(std::span(reply.header).subspan(44, 6)), "00 00 01 02 03 04");

    EXPECT_EQ(Exchange(wire::Simple(wire::kT23, 8, 6)).header[31], kStatusDone);
    EXPECT_EQ(sim.LastStateCommand(), 6);
    EXPECT_EQ(Exchange(wire::Simple(wire::kT23, 9, 7)).header[43], kErrorBadValue.minor);
    EXPECT_EQ(sim.Snapshot().malformed, 0u) << sim.LastMalformed();
}

// An address list defined, read and deleted, in the form of an extended session and of one without.
class SimulatorLists : public SimulatorWire, public ::testing::WithParamInterface<bool> {};

TEST_P(SimulatorLists, DefineReadDelete) {
    const bool extended = GetParam();
    // The type decides the form of the list messages: 12 stands for the extended one and 10 for
    // the plain one. It must be set before the type request below, whose reply fixes the form for
    // the session.
    sim.SetControllerType(extended ? 12 : 10, 0);
    // The session's form follows the controller-type reply, as the client's does.
    ASSERT_EQ(Exchange(wire::Request(wire::kT43, 1)).header[31], kStatusDoneWithData);

    sim.WriteBytes(Segment::R, 20, Hex("01 02 03 04"));
    sim.WriteBytes(Segment::I, 0, Hex("AA BB CC"));
    sim.WriteBytes(Segment::M, 0, Hex("F0 0F"));
    // Each member is a selector, an offset and a number of units. These are words 10 and 11 of %R
    // at bytes 20 to 23, bytes 1 and 2 of %I, and eight %M bits from bit 4.
    const std::vector<wire::Member> members{{8, 10, 2}, {16, 1, 2}, {76, 4, 8}};
    // The members' data takes 7 bytes, with 4 more for each of the three members and 12 fixed: 31.
    // The simulator refuses member data that disagrees with the total.
    const std::uint16_t total = (4 + 2 + 1) + 4 * 3 + 12;

    Message reply = Exchange(wire::DefineList(2, total, extended));
    ASSERT_EQ(reply.header[31], kStatusDone) << sim.LastMalformed();
    // The simulator assigns the list number, and the later messages must use it.
    const std::uint8_t list = reply.header[44];
    EXPECT_EQ(sim.Snapshot().listsDefinedNow, 1u);

    reply = Exchange(wire::DefineListData(3, list, members, extended));
    ASSERT_EQ(reply.header[31], kStatusDone) << sim.LastMalformed();

    reply = Exchange(wire::ReadList(4, list, extended));
    ASSERT_EQ(reply.header[31], kStatusDoneWithData) << sim.LastMalformed();
    // Without extended addressing a 6-byte prefix comes first, which the client drops.
    const Bytes data = extended ? reply.data : Bytes(reply.data.begin() + std::min<std::size_t>(6, reply.data.size()), reply.data.end());
    // Unlike a single bit read, a list shifts the bits down: the high half of F0 and the low half
    // of 0F join to give FF.
    EXPECT_EQ(ToHex(data), "01 02 03 04 BB CC FF");  // %M bits 4..11 packed from bit 0
    if (!extended) {
        // The first byte of that prefix names the list that was read.
        EXPECT_EQ(reply.data.front(), list);
    }

    EXPECT_EQ(Exchange(wire::DeleteList(5, list, extended)).header[31], kStatusDone);
    // A deleted list's number must no longer be accepted; the refusal is the same as for an
    // unknown list.
    reply = Exchange(wire::ReadList(6, list, extended));
    EXPECT_EQ(reply.header[31], kStatusRefused);
    EXPECT_EQ(reply.header[42], kErrorUnknownList.major);
    EXPECT_EQ(reply.header[43], kErrorUnknownList.minor);

    const Counters counters = sim.Snapshot();
    EXPECT_EQ(counters.listDefines, 1u);
    // The refused read after the deletion is not counted, so one read remains.
    EXPECT_EQ(counters.listReads, 1u);
    EXPECT_EQ(counters.listDeletes, 1u);
    EXPECT_EQ(counters.listsDefinedNow, 0u);
    EXPECT_EQ(counters.malformed, 0u) << sim.LastMalformed();
}

INSTANTIATE_TEST_SUITE_P(Forms, SimulatorLists, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Extended" : "Plain"; });

TEST_F(SimulatorWire, RefusesListDefinitionsThatDisagreeOrDoNotFit) {
    // Room for one list, with a total of at most 40, so that both limits can be reached with small
    // requests.
    sim.SetListLimits(1, 40);
    // A total that is not the members' bytes + 4 per member + 12.
    Message reply = Exchange(wire::DefineList(1, 20, true));
    // The wrong total passes at this point because the members are not known yet. One word needs 2
    // + 4 + 12 = 18, so the announced 20 is refused only when the member data arrives.
    ASSERT_EQ(reply.header[31], kStatusDone);
    const std::uint8_t list = reply.header[44];
    reply = Exchange(wire::DefineListData(2, list, {{8, 0, 1}}, true));
    EXPECT_EQ(reply.header[42], kErrorBadList.major);
    EXPECT_EQ(reply.header[43], kErrorBadList.minor);
    // A second list while the first exists, and a total above the limit.
    EXPECT_EQ(Exchange(wire::DefineList(3, 18, true)).header[43], kErrorNoListSpace.minor);
    // The list still exists after its member data was refused. It is deleted here so that the next
    // definition can fail on its total of 41 alone and not for lack of room.
    EXPECT_EQ(Exchange(wire::DeleteList(4, list, true)).header[31], kStatusDone);
    EXPECT_EQ(Exchange(wire::DefineList(5, 41, true)).header[43], kErrorBadList.minor);
    // The client's own list number in place of the controller's.
    EXPECT_EQ(Exchange(wire::ReadList(6, 1, true)).header[43], kErrorUnknownList.minor);
}

TEST_F(SimulatorWire, RefusesAndNamesMalformedHeaders) {
    // Each case copies this valid request and changes a single byte, so the refusal can come only
    // from that byte.
    const Bytes good = wire::ReadMemory(1, 8, 0, 1);
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {"reserved byte 1", 1, 1},
        {"reserved byte 22", 22, 1},
        {"data mode", 9, 2},
        {"addressing byte D", 17, 0},
        {"addressing byte A outside list messages", 8, 7},
        {"link address", 37, 15},
        {"template byte 40", 40, 0},
        {"template byte 52", 52, 1},
        {"neither form", 31, 0x40},
        {"message type 8 for a read", 0, 8},
        {"message type 4", 0, 4},
    };
    std::size_t malformed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        bad[c.at] = c.value;
        const Message reply = Exchange(bad);
        EXPECT_EQ(reply.header[31], kStatusRefused);
        EXPECT_EQ(reply.header[42], kErrorMalformed.major);
        EXPECT_EQ(reply.header[43], kErrorMalformed.minor);
        // The count must rise by exactly one per case; a header that breaks one rule may not be
        // counted twice.
        EXPECT_EQ(sim.Snapshot().malformed, ++malformed);
        EXPECT_FALSE(sim.LastMalformed().empty());
    }
    // A data block the header does not account for.
    Bytes attributes = wire::Attributes(2);
    attributes.pop_back();
    // The length field is lowered together with the block, so the message still ends where its
    // header says. The simulator can read it whole and refuse it instead of waiting for more
    // bytes.
    PutLe32(attributes, 4, 255);
    EXPECT_EQ(Exchange(attributes).header[43], kErrorMalformed.minor);
    // A short write that cannot hold its data, and a long one that holds too little.
    EXPECT_EQ(Exchange(wire::WriteMemory(3, 8, 0, 5, Hex("01 02 03 04 05 06 07 08"))).header[43], kErrorMalformed.minor);
    // Ten bytes are asked for and nine supplied.
    Bytes longWrite = wire::WriteMemory(4, 22, 0, 10, Hex("01 02 03 04 05 06 07 08 09"));
    EXPECT_EQ(Exchange(longWrite).header[43], kErrorMalformed.minor);
    // Repeating the unaltered request shows that none of the refusals above closed the connection
    // or put the byte stream out of step.
    EXPECT_EQ(Exchange(good).header[31], kStatusDone) << "the session goes on";
}

TEST_F(SimulatorWire, CountsRequestsByService) {
    Exchange(wire::ReadMemory(1, 8, 0, 1));
    Exchange(wire::ReadMemory(2, 8, 0, 1));
    Exchange(wire::Request(wire::kT00, 3));
    const Counters counters = sim.Snapshot();
    EXPECT_EQ(counters.hellos, 1u);
    EXPECT_EQ(counters.requests, 3u);
    EXPECT_EQ(counters.byService[service::kReadMemory], 2u);
    EXPECT_EQ(counters.byService[service::kControllerState], 1u);
    // One reply more than there are requests, because the hello's answer counts as a reply while
    // the hello is counted separately.
    EXPECT_EQ(counters.replies, 4u);
    const auto requests = sim.Requests();
    // Fatal so that the index below stays within range.
    ASSERT_EQ(requests.size(), 3u);
    // Requests are kept in order of arrival with their headers unchanged, so the third can be
    // compared byte for byte with a freshly built one.
    EXPECT_EQ(requests[2].header, wire::Request(wire::kT00, 3));
}

}  // namespace
}  // namespace ge_test
