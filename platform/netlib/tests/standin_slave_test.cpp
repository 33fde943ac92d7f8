// The slaves behind the stand-in, checked from both sides: the bytes a request puts in the reply area and
// what the slave's memory holds afterwards.
#include <array>
#include <cstdint>

#include "platform/netlib/tests/standin_fixture.h"

namespace qy::netlib::test {
namespace {

// First which texts open at all, then that a slave is identified by adapter and normalised path
// together.
TEST_F(StandIn, PathsOpenOnTheirAdapterAndNormalisedFormReachTheSameSlave) {
    struct Case {
        const char* path;
        std::int32_t adapter;
        bool opens;
    };
    const Case cases[] = {
        {"DM.1.0.0.0.0", 0, true}, {"dm.1", 0, true},        {"Dm 1", 1, true},       {"DM.255.255.255.255.255", 1, true},
        {"DM.1", 2, false},        {"DM.1", -1, false},      {"DM", 0, false},        {"DM.", 0, false},
        {"MB.1", 0, false},        {"DM.256", 0, false},     {"DM.1.2.3.4.5.6", 0, false}, {"DM.1x", 0, false},
        {"DM.-1", 0, false},       {"", 0, false},
    };
    for (const Case& c : cases) {
        const std::uint32_t path = net_.Open(c.path, c.adapter);
        EXPECT_EQ(path != 0, c.opens) << c.path << " on " << c.adapter;
        // Closing each handle here keeps the count of open paths further down at the two opened
        // there.
        if (path != 0) {
            EXPECT_EQ(net_.Close(path), 0);
        }
    }
    EXPECT_EQ(net_.Open(nullptr, 0), 0u);

    std::uint16_t value = 0x1234;
    // Written under the full form and read through "dm.7", so the value is found only if both
    // spellings lead to one key. Adapter 1 must still read 0 at the same address.
    ASSERT_EQ(net_.WriteMemory(0, "DM.7.0.0.0.0", 4, 3, 1, &value), 0);
    const std::uint32_t shortForm = net_.Open("dm.7", 0);
    const std::uint32_t otherAdapter = net_.Open("DM.7", 1);
    ASSERT_NE(shortForm, 0u);
    ASSERT_NE(otherAdapter, 0u);
    EXPECT_EQ(Transact(shortForm, {0, 3, 0, 3, 0, 1}, 5), (Bytes{0, 3, 2, 0x12, 0x34}));
    EXPECT_EQ(Transact(otherAdapter, {0, 3, 0, 3, 0, 1}, 5), (Bytes{0, 3, 2, 0, 0}));
    EXPECT_EQ(net_.OpenPaths(), 2u);
    EXPECT_EQ(net_.Close(shortForm), 0);
    // The first close removed the handle, so the second finds nothing and must not lower the count
    // of open paths.
    EXPECT_EQ(net_.Close(shortForm), kNetlibPathClosed);
    EXPECT_EQ(net_.OpenPaths(), 1u);
}

// Covers the four read functions, each on a separate kind of memory, so that an answer from the
// wrong kind shows as wrong bytes.
TEST_F(StandIn, ReadsAnswerTheSlavesMemoryInModbusOrder) {
    // Coils 100 to 107 pack into 1 + 4 + 8 = 0x0D, and the last two into 0x03.
    const std::uint8_t coils[10] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
    const std::uint8_t inputs[3] = {0, 1, 1};
    const std::uint16_t input[2] = {0xA1B2, 0x0304};
    const std::uint16_t holding[3] = {0x0102, 0xFFFE, 0x8000};
    // One pointer type serves reading and writing; a write only copies from it, so casting const
    // away does not let the array change.
    ASSERT_EQ(net_.WriteMemory(0, "DM.2", 0, 100, 10, const_cast<std::uint8_t*>(coils)), 0);
    ASSERT_EQ(net_.WriteMemory(0, "DM.2", 1, 7, 3, const_cast<std::uint8_t*>(inputs)), 0);
    ASSERT_EQ(net_.WriteMemory(0, "DM.2", 3, 0, 2, const_cast<std::uint16_t*>(input)), 0);
    // The top three registers: 65533 + 3 is exactly 65536, the largest range that still fits. The
    // request below names the start as 0xFFFD.
    ASSERT_EQ(net_.WriteMemory(0, "DM.2", 4, 65533, 3, const_cast<std::uint16_t*>(holding)), 0);
    const std::uint32_t path = net_.Open("DM.2", 0);
    ASSERT_NE(path, 0u);
    struct Case {
        Bytes request;
        Bytes reply;
    };
    const Case cases[] = {
        {{0, 1, 0, 100, 0, 10}, {0, 1, 2, 0x0D, 0x03}},  // lowest coil in the lowest bit
        {{0, 1, 0, 101, 0, 1}, {0, 1, 1, 0x00}},
        {{0, 2, 0, 7, 0, 3}, {0, 2, 1, 0x06}},
        {{0, 4, 0, 0, 0, 2}, {0, 4, 4, 0xA1, 0xB2, 0x03, 0x04}},  // high byte first
        {{0, 3, 0xFF, 0xFD, 0, 3}, {0, 3, 6, 0x01, 0x02, 0xFF, 0xFE, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        // One byte more than the reply is compared. The fixture fills the area with 0xEE, so the 0
        // there shows that the receive cleared what lies behind the reply.
        EXPECT_EQ(Transact(path, c.request, c.reply.size() + 1),
                  [&] { Bytes r = c.reply; r.push_back(0); return r; }())
            << "function " << int(c.request[1]);
    }
}

// Checks each write twice, by its reply and by reading the memory through the control calls, since
// a correct echo alone would not prove that anything was stored.
TEST_F(StandIn, WritesAreEchoedAndLandInTheSlavesMemory) {
    const std::uint32_t path = net_.Open("DM.3", 1);
    ASSERT_NE(path, 0u);
    struct Case {
        Bytes request;
        Bytes echo;
    };
    // In the function 15 row, 0x05 sets coils 30 and 32, and bit 1 of the second byte sets coil 30
    // + 9 = 39.
    const Case cases[] = {
        {{0, 5, 0, 20, 0xFF, 0x00}, {0, 5, 0, 20, 0xFF, 0x00}},
        {{0, 6, 0, 9, 0xBE, 0xEF}, {0, 6, 0, 9, 0xBE, 0xEF}},
        {{0, 15, 0, 30, 0, 10, 2, 0x05, 0x02}, {0, 15, 0, 30, 0, 10}},
        {{0, 16, 0, 40, 0, 2, 4, 0x12, 0x34, 0x56, 0x78}, {0, 16, 0, 40, 0, 2}},
    };
    for (const Case& c : cases) {
        // The seventh byte must be 0: were the byte count echoed as well, the multiple writes
        // would show 2 or 4 there.
        EXPECT_EQ(Transact(path, c.request, 7), [&] { Bytes r = c.echo; r.push_back(0); return r; }())
            << "function " << int(c.request[1]);
    }
    std::uint8_t coil20 = 0;
    std::uint8_t coils30[10] = {};
    std::uint16_t reg9 = 0;
    std::uint16_t regs40[2] = {};
    ASSERT_EQ(net_.ReadMemory(1, "DM.3", 0, 20, 1, &coil20), 0);
    ASSERT_EQ(net_.ReadMemory(1, "DM.3", 0, 30, 10, coils30), 0);
    ASSERT_EQ(net_.ReadMemory(1, "DM.3", 4, 9, 1, &reg9), 0);
    ASSERT_EQ(net_.ReadMemory(1, "DM.3", 4, 40, 2, regs40), 0);
    EXPECT_EQ(coil20, 1);
    EXPECT_EQ(Bytes(coils30, coils30 + 10), (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(reg9, 0xBEEF);
    EXPECT_EQ(regs40[0], 0x1234);
    EXPECT_EQ(regs40[1], 0x5678);

    // Turning a coil off, the other value a single-coil write may carry.
    EXPECT_EQ(Transact(path, {0, 5, 0, 20, 0, 0}, 6), (Bytes{0, 5, 0, 20, 0, 0}));
    // coil20 still holds 1 from the read above, so the 0 expected next has to come from the slave.
    ASSERT_EQ(net_.ReadMemory(1, "DM.3", 0, 20, 1, &coil20), 0);
    EXPECT_EQ(coil20, 0);
}

// A slave of 100 units puts the end of memory at address 99, where small requests can cross it.
TEST_F(StandIn, RefusedRequestsAnswerExceptionsAndLeaveMemoryAlone) {
    ASSERT_EQ(net_.SetSlaveSize(0, "DM.4", 100), 0);
    const std::uint32_t path = net_.Open("DM.4", 0);
    ASSERT_NE(path, 0u);
    struct Case {
        Bytes request;
        std::uint8_t exception;
    };
    // Rows are built to fail at one particular check. Coils 96 to 100 go one past the end; the
    // write of two registers with three data bytes is 10 bytes long where 11 are due; 124
    // registers exceed the limit of 123.
    const Case cases[] = {
        {{0, 7, 0, 0, 0, 1}, 1},                       // function the slave does not serve
        {{0, 0x43, 0, 0, 0, 1}, 1},
        {{0, 3, 0, 99, 0, 2}, 2},                      // past the slave's 100 registers
        {{0, 1, 0, 96, 0, 5}, 2},
        {{0, 5, 0, 100, 0xFF, 0}, 2},
        {{0, 3, 0, 0, 0, 126}, 3},                     // more registers than one read carries
        {{0, 1, 0, 0, 0x07, 0xD1}, 3},                 // 2001 coils
        {{0, 3, 0, 0, 0, 0}, 3},
        {{0, 5, 0, 1, 0x12, 0x34}, 3},                 // neither on nor off
        {{0, 15, 0, 0, 0, 9, 1, 0xFF}, 3},             // byte count short of nine coils
        {{0, 16, 0, 0, 0, 2, 4, 1, 2, 3}, 3},          // fewer data than the count says
        {{0, 16, 0, 0, 0, 124, 248}, 3},
        {{0, 16, 0, 99, 0, 2, 4, 1, 2, 3, 4}, 2},
    };
    for (const Case& c : cases) {
        const Bytes reply = Transact(path, c.request, 4);
        // The fourth byte is 0 because an exception reply is three bytes long and the rest of the
        // area is cleared.
        EXPECT_EQ(reply, (Bytes{0, static_cast<std::uint8_t>(c.request[1] | 0x80), c.exception, 0}))
            << "function " << int(c.request[1]) << " at " << int(c.request[3]);
    }
    // Read in full, since a refused write that stored a part before failing would leave a non-zero
    // cell somewhere in these ranges.
    std::uint16_t registers[100] = {};
    std::uint8_t coils[100] = {};
    ASSERT_EQ(net_.ReadMemory(0, "DM.4", 4, 0, 100, registers), 0);
    ASSERT_EQ(net_.ReadMemory(0, "DM.4", 0, 0, 100, coils), 0);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(registers[i], 0) << i;
        EXPECT_EQ(coils[i], 0) << i;
    }

    // An exception on order, whatever the request.
    for (int code : {1, 2, 3, 4, 6, 7, 8}) {
        // One request uses the exception up, so it is set again for each code. The plain read
        // after the loop shows that none is left over.
        ASSERT_EQ(net_.SetException(0, "DM.4", code), 0);
        EXPECT_EQ(Transact(path, {0, 3, 0, 0, 0, 1}, 4), (Bytes{0, 0x83, static_cast<std::uint8_t>(code), 0}));
    }
    EXPECT_EQ(Transact(path, {0, 3, 0, 0, 0, 1}, 5), (Bytes{0, 3, 2, 0, 0}));
}

// "DM.5" and "DM.5.0" are two handles on one slave: each path has its own outstanding request,
// while the record of requests is shared.
TEST_F(StandIn, OneRequestAtATimeOnAPathAndEachRequestIsRecorded) {
    const std::uint32_t path = net_.Open("DM.5", 0);
    const std::uint32_t second = net_.Open("DM.5.0", 0);
    ASSERT_NE(path, 0u);
    ASSERT_NE(second, 0u);
    std::array<std::uint8_t, 256> area{};
    EXPECT_EQ(Send(path, {0, 3, 0, 1, 0, 1}), 0);
    // Refused before it is recorded, which is why the slave counts three requests below and not
    // four.
    EXPECT_EQ(Send(path, {0, 3, 0, 2, 0, 1}), kNetlibBusy);
    EXPECT_EQ(Send(second, {0, 4, 0, 3, 0, 1}), 0);  // another path to the same slave is its own
    EXPECT_EQ(Receive(path, area), 0);
    EXPECT_EQ(area[1], 3);
    EXPECT_EQ(Receive(second, area), 0);
    EXPECT_EQ(area[1], 4);
    EXPECT_EQ(Send(path, {0, 1, 0, 4, 0, 1}), 0);
    EXPECT_EQ(Receive(path, area), 0);

    ASSERT_EQ(net_.RequestCount(0, "DM.5"), 3);
    // In the order sent, whichever path carried them.
    const Bytes expected[] = {{0, 3, 0, 1, 0, 1}, {0, 4, 0, 3, 0, 1}, {0, 1, 0, 4, 0, 1}};
    for (unsigned n = 0; n < 3; ++n) {
        std::uint8_t bytes[16] = {};
        ASSERT_EQ(net_.Request(0, "DM.5", n, bytes, sizeof bytes), 6);
        EXPECT_EQ(Bytes(bytes, bytes + 6), expected[n]) << n;
    }
    // Three requests are numbered 0 to 2, so 3 is the first index with nothing behind it.
    EXPECT_EQ(net_.Request(0, "DM.5", 3, area.data(), 256), -1);

    // Lengths a request cannot have, and a handle that was never opened.
    const std::uint8_t big[257] = {0, 3};
    // One byte has no function code, and 257 is one past the longest request. The handle is good,
    // so only the length can be at fault.
    EXPECT_EQ(net_.Send(path, 1, big, 2), kNetlibBadLength);
    EXPECT_EQ(net_.Send(path, 257, big, 2), kNetlibBadLength);
    EXPECT_EQ(net_.Send(9999, 6, big, 2), kNetlibPathClosed);
    EXPECT_EQ(net_.Receive(9999, area.data(), 2), kNetlibPathClosed);
}

// An injected status replaces the whole call: an open makes no path, a send does not reach the
// slave, and a close leaves the path open.
TEST_F(StandIn, InjectedStatusesAnswerInPlaceOfTheEntryAndAReceivesDropsTheTransaction) {
    // The 35 cannot be seen by the caller, because a failed open answers only 0. The second open
    // shows that the injection was used up.
    EXPECT_EQ(net_.InjectStatus("open", 1, 35), 0);
    EXPECT_EQ(net_.Open("DM.6", 0), 0u);
    const std::uint32_t path = net_.Open("DM.6", 0);
    ASSERT_NE(path, 0u);
    std::array<std::uint8_t, 256> area{};

    EXPECT_EQ(net_.InjectStatus("send", 1, 20), 0);
    EXPECT_EQ(Send(path, {0, 6, 0, 1, 0, 7}), 20);
    EXPECT_EQ(net_.RequestCount(0, "DM.6"), 0);  // nothing reached the slave

    // Counted from this point: the first receive below works and the second one answers 40.
    EXPECT_EQ(net_.InjectStatus("receive", 2, 40), 0);
    EXPECT_EQ(Send(path, {0, 3, 0, 1, 0, 1}), 0);
    EXPECT_EQ(Receive(path, area), 0);
    EXPECT_EQ(Send(path, {0, 3, 0, 2, 0, 1}), 0);
    EXPECT_EQ(Receive(path, area), 40);
    EXPECT_EQ(area[0], 0xEE);  // the area is not touched
    // The dropped reply never turns up: the next transaction gets its own.
    EXPECT_EQ(Transact(path, {0, 4, 0, 9, 0, 1}, 3), (Bytes{0, 4, 2}));

    EXPECT_EQ(net_.InjectStatus("close", 1, 10), 0);
    EXPECT_EQ(net_.Close(path), 10);
    // Succeeds only because the injected close before it left the path in place.
    EXPECT_EQ(net_.Close(path), 0);
    EXPECT_EQ(net_.InjectStatus("flush", 1, 1), -1);
    // Calls that were answered by an injection count too: one such send, two plain ones and the
    // one inside Transact.
    EXPECT_EQ(net_.Calls("send"), 4u);
    EXPECT_EQ(net_.Calls("open"), 2u);
}

TEST_F(StandIn, AlteredRepliesAndALateReplyReachTheNextReceiveOnly) {
    // A unit of one millisecond in place of half a second, so the time-outs provoked below end
    // quickly.
    net_.SetTimeoutUnit(1000);
    const std::uint32_t path = net_.Open("DM.8", 0);
    ASSERT_NE(path, 0u);
    std::uint16_t registers[2] = {0x1111, 0x2222};
    ASSERT_EQ(net_.WriteMemory(0, "DM.8", 4, 0, 2, registers), 0);

    // Byte 1 is the function code, so a read with function 3 seems answered by 4. The next
    // alteration changes the byte count to 4 while the data stay as they were. Each touches a
    // single reply.
    ASSERT_EQ(net_.AlterNextReply(0, "DM.8", 1, 4), 0);
    EXPECT_EQ(Transact(path, {0, 3, 0, 0, 0, 1}, 5), (Bytes{0, 4, 2, 0x11, 0x11}));
    ASSERT_EQ(net_.AlterNextReply(0, "DM.8", 2, 4), 0);
    EXPECT_EQ(Transact(path, {0, 3, 0, 0, 0, 1}, 5), (Bytes{0, 3, 4, 0x11, 0x11}));

    // A late reply: the receive waiting for it times out, the next receive finds it in place of the reply to
    // its own request, which is lost; the transaction after that is in step again.
    std::array<std::uint8_t, 256> area{};
    ASSERT_EQ(net_.SetLateReplies(0, "DM.8", 1), 0);
    EXPECT_EQ(Send(path, {0, 3, 0, 0, 0, 1}, 1), 0);
    EXPECT_EQ(Receive(path, area, 1), kNetlibTimedOut);
    EXPECT_EQ(Send(path, {0, 3, 0, 1, 0, 1}, 1), 0);
    EXPECT_EQ(Receive(path, area, 1), 0);
    // The request was for register 1, but 0x1111 is the content of register 0: the answer belongs
    // to the request that timed out.
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 5), (Bytes{0, 3, 2, 0x11, 0x11}));
    EXPECT_EQ(Transact(path, {0, 3, 0, 1, 0, 1}, 5), (Bytes{0, 3, 2, 0x22, 0x22}));

    // A silent slave takes the request and answers nothing; the path is free again after the time-out.
    ASSERT_EQ(net_.SetSilent(0, "DM.8", 1), 0);
    EXPECT_EQ(Send(path, {0, 3, 0, 1, 0, 1}, 1), 0);
    EXPECT_EQ(Receive(path, area, 1), kNetlibTimedOut);
    EXPECT_EQ(area[0], 0xEE);
    // The two altered reads, the late one, the two after it and the silent one. A silent slave
    // still records what it is sent.
    EXPECT_EQ(net_.RequestCount(0, "DM.8"), 6);
    // Silence lasts until it is switched off, unlike an exception or an alteration, which one
    // reply uses up.
    ASSERT_EQ(net_.SetSilent(0, "DM.8", 0), 0);
    EXPECT_EQ(Transact(path, {0, 3, 0, 0, 0, 2}, 7), (Bytes{0, 3, 4, 0x11, 0x11, 0x22, 0x22}));
}

}  // namespace
}  // namespace qy::netlib::test
