// The simulator's injected faults and its connections, one test per fault mode: each shows the fault on the
// wire to a client that speaks the protocol by hand.
#include <gtest/gtest.h>

#include "servers/ge-ethernet/tests/ge_raw_client.h"
#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "servers/ge-ethernet/tests/ge_socket.h"
#include "servers/ge-ethernet/tests/ge_wire_bytes.h"
#include "tests/serialkit/fd_io.h"

namespace ge_test {
namespace {

using Clock = std::chrono::steady_clock;

// Each test starts from a fresh simulator and one client that has already been greeted. The
// counters therefore stand at one accepted connection, one hello and one reply before the test
// body runs; the hello is not counted as a request.
class SimulatorFault : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body, so no test goes on with a session
    // that never opened.
    void SetUp() override { ASSERT_TRUE(client.Hello()); }

    // Takes the next reply off the connection, so successive calls check the order of arrival. The
    // number is read little-endian from header bytes 2 and 3. No reply within the limit gives 0,
    // the same value as a reply numbered 0.
    std::uint16_t ReplySequence(Milliseconds limit = kGenerous) {
        const auto reply = client.Receive(limit);
        return reply ? Le16(reply->header, 2) : 0;
    }

    // The simulator must stay declared before the client: members are built in declaration order
    // and the client's initializer asks it for its address and port. Destruction runs the other
    // way, so the client goes first.
    GeSimulator sim;
    RawClient client{sim.Address(), sim.Port()};
};

TEST_F(SimulatorFault, SilenceLeavesARequestUnansweredAndUndone) {
    sim.ArmSilence();
    ASSERT_TRUE(client.Send(wire::WriteMemory(1, 22, 0, 1, {0x77})));
    // Sent without waiting for the first request, which gets no answer. It reads the byte that
    // request 1 tried to set to 0x77, so a single reply shows both that the silence covers one
    // request and that the write was skipped.
    ASSERT_TRUE(client.Send(wire::ReadMemory(2, 22, 0, 1)));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(Le16(reply->header, 2), 2) << "the first reply is the second request's";
    EXPECT_EQ(reply->header[44], 0) << "the silenced write was not carried out";

    sim.SetSilent(true);
    ASSERT_TRUE(client.Send(wire::ReadMemory(3, 22, 0, 1)));
    // The silence may be lifted only after the simulator has taken request 3; otherwise it could
    // meet that request with silence already off and answer it. The count of three includes the
    // first, silenced request.
    ASSERT_TRUE(sim.WaitForRequests(3));
    sim.SetSilent(false);
    ASSERT_TRUE(client.Send(wire::ReadMemory(4, 22, 0, 1)));
    EXPECT_EQ(ReplySequence(), 4);
}

TEST_F(SimulatorFault, ASplitReplyArrivesWholeAfterItsPauses) {
    const Milliseconds pause{100};
    // The reply is 76 bytes long, a 56-byte header and ten words of data, and the first piece ends
    // inside the header. The client has to join the pieces before it can interpret them.
    sim.ArmSplitReply({10, 30}, pause);
    // The clock starts before the send, so both pauses fall within the measured time. Only a lower
    // bound is checked, here 200 ms, so a slow machine does not fail the test.
    const auto sent = Clock::now();
    ASSERT_TRUE(client.Send(wire::ReadMemory(5, 8, 0, 10)));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_GE(Clock::now() - sent, 2 * pause) << "three pieces, two pauses";
    EXPECT_EQ(Le16(reply->header, 2), 5);
    EXPECT_EQ(reply->data.size(), 20u);
}

TEST_F(SimulatorFault, APartialHeaderIsFollowedByItsRest) {
    const Milliseconds pause{100};
    sim.ArmPartialHeader(20, pause);
    const auto sent = Clock::now();
    ASSERT_TRUE(client.Send(wire::ReadMemory(6, 8, 0, 1)));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_GE(Clock::now() - sent, pause);
    // Status byte 31 lies beyond the first 20 bytes and the sequence number in bytes 2 and 3 lies
    // within them, so the two checks cover both pieces of the header.
    EXPECT_EQ(reply->header[31], kStatusDone);
    EXPECT_EQ(Le16(reply->header, 2), 6);
}

TEST_F(SimulatorFault, AWrongSequenceNumberAloneOrBeforeTheRightReply) {
    sim.ArmWrongSequence(0x7777);
    ASSERT_TRUE(client.Send(wire::ReadMemory(7, 8, 0, 1)));
    EXPECT_EQ(ReplySequence(), 0x7777);

    // With the second argument true the right reply follows the wrong one, so a single request
    // yields two replies: first number 0, then number 8.
    sim.ArmWrongSequence(0, true);
    ASSERT_TRUE(client.Send(wire::ReadMemory(8, 8, 0, 1)));
    EXPECT_EQ(ReplySequence(), 0);
    EXPECT_EQ(ReplySequence(), 8);
}

TEST_F(SimulatorFault, AnArmedRefusalCarriesItsErrorAndLeavesMemoryAlone) {
    sim.ArmRefusal({0x05, 0x2A});
    ASSERT_TRUE(client.Send(wire::WriteMemory(9, 22, 0, 1, {0x55})));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header[31], kStatusRefused);
    EXPECT_EQ(reply->header[42], 0x05);
    EXPECT_EQ(reply->header[43], 0x2A);
    // The refused write was aimed at this byte with 0x55; it still holds its initial 0.
    EXPECT_EQ(sim.ReadBytes(Segment::M, 0, 1)[0], 0);
    EXPECT_EQ(sim.Snapshot().refused, 1u);
}

TEST_F(SimulatorFault, ARawReplyReplacesTheReplyWithTheSequencePatchedIn) {
    Bytes closing = Header({{0, kTypeClose}});
    sim.ArmRawReply(closing);
    // The two bytes of 0x0102 differ, so a sequence number patched in with its bytes swapped would
    // fail the comparison below.
    ASSERT_TRUE(client.Send(wire::ReadMemory(0x0102, 8, 0, 1)));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    // The expected header gets the same patch and is then compared whole: apart from the sequence
    // number, each byte must arrive as it was armed.
    PutLe16(closing, 2, 0x0102);
    EXPECT_EQ(reply->header, closing);
}

TEST_F(SimulatorFault, ALateReplyComesJustBeforeTheNextOne) {
    sim.ArmLateReply();
    ASSERT_TRUE(client.Send(wire::ReadMemory(10, 8, 0, 1)));
    // Makes sure the simulator has taken request 10, and with it the armed fault, before request
    // 11 goes out to release the late reply.
    ASSERT_TRUE(sim.WaitForRequests(1));
    ASSERT_TRUE(client.Send(wire::ReadMemory(11, 8, 0, 1)));
    EXPECT_EQ(ReplySequence(), 10);
    EXPECT_EQ(ReplySequence(), 11);
}

TEST_F(SimulatorFault, AHeldReplyGoesWhenReleased) {
    sim.ArmHold();
    ASSERT_TRUE(client.Send(wire::ReadMemory(12, 8, 0, 1)));
    // Without this wait the reply count below could be read before the simulator had reached the
    // request, and would prove nothing about holding.
    ASSERT_TRUE(sim.WaitHeld(1));
    EXPECT_EQ(sim.Snapshot().replies, 1u) << "only the hello answer is out";
    sim.ReleaseHeld();
    EXPECT_EQ(ReplySequence(), 12);
}

TEST_F(SimulatorFault, ADropOnRequestClosesInsteadOfAnswering) {
    // The hello does not count towards the 2: the first read is answered and the second closes the
    // connection.
    sim.ArmDropOnRequest(2);
    ASSERT_TRUE(client.Send(wire::ReadMemory(13, 8, 0, 1)));
    EXPECT_EQ(ReplySequence(), 13);
    ASSERT_TRUE(client.Send(wire::ReadMemory(14, 8, 0, 1)));
    EXPECT_TRUE(client.WaitClosed());
    // The client can see the close before the simulator has updated its counters, so the test
    // waits for the count before it looks at the open connections.
    EXPECT_TRUE(sim.WaitFor([](const Counters& c) { return c.connectionsClosed == 1; }));
    EXPECT_EQ(sim.OpenConnections(), 0u);
}

TEST_F(SimulatorFault, DroppingConnectionsClosesThemAndFreesTheirLists) {
    // The total of 18 describes one word member: 2 data bytes, 4 for the member and 12 fixed.
    // Defining the list is enough to make it count; its members are not sent.
    ASSERT_TRUE(client.Send(wire::DefineList(15, 18, true)));
    ASSERT_TRUE(client.Receive());
    EXPECT_EQ(sim.Snapshot().listsDefinedNow, 1u);
    sim.DropConnections();
    EXPECT_TRUE(client.WaitClosed());
    // Both conditions are tested on the same set of counters, so the close and the freeing of the
    // list must hold together.
    EXPECT_TRUE(sim.WaitFor([](const Counters& c) { return c.connectionsClosed == 1 && c.listsDefinedNow == 0; }));
    // A new connection is served as before.
    RawClient again(sim.Address(), sim.Port());
    EXPECT_TRUE(again.Hello());
}

TEST_F(SimulatorFault, RefusedConnectionsFailUntilItListensAgain) {
    sim.SetRefuseConnections(true);
    EXPECT_LT(Connect(sim.Address(), sim.Port()).get(), 0);
    EXPECT_EQ(client.Send(wire::ReadMemory(16, 8, 0, 1)), true) << "open connections stay";
    EXPECT_EQ(ReplySequence(), 16);
    sim.SetRefuseConnections(false);
    RawClient again(sim.Address(), sim.Port());
    EXPECT_TRUE(again.Hello());
    // The two are the fixture's client and the one just made; the refused attempt is not counted.
    EXPECT_EQ(sim.Snapshot().connectionsAccepted, 2u);
}

TEST(SimulatorHello, AnswersAcceptRefuseOrSilence) {
    GeSimulator sim;
    sim.SetHelloAnswer(HelloAnswer::Refuse);
    {
        RawClient client(sim.Address(), sim.Port());
        // A hello is a header of zeros. It is sent by hand here so that the refusing answer itself
        // can be examined.
        ASSERT_TRUE(client.Send(Bytes(kHeaderSize, 0)));
        const auto answer = client.Receive();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->header[0], kTypeHelloAnswer);
        EXPECT_EQ(answer->header[8] & 1, 0);
    }
    sim.SetHelloAnswer(HelloAnswer::Silent);
    {
        RawClient client(sim.Address(), sim.Port());
        ASSERT_TRUE(client.Send(Bytes(kHeaderSize, 0)));
        // The count covers both connections, the refused hello and this one. Switching to Accept
        // before the simulator has taken this hello could get it answered after all.
        ASSERT_TRUE(sim.WaitFor([](const Counters& c) { return c.hellos == 2; }));
        sim.SetHelloAnswer(HelloAnswer::Accept);
        EXPECT_TRUE(client.Hello()) << "the silent hello got nothing; the next is answered";
    }
}

TEST(SimulatorHello, RefusesRequestsBeforeTheHello) {
    GeSimulator sim;
    RawClient client(sim.Address(), sim.Port());
    ASSERT_TRUE(client.Send(wire::ReadMemory(1, 8, 0, 1)));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header[31], kStatusRefused);
    EXPECT_EQ(reply->header[43], kErrorMalformed.minor);
    // The refusal leaves the connection open, so the same client can still say hello and be
    // served.
    ASSERT_TRUE(client.Hello());
    ASSERT_TRUE(client.Send(wire::ReadMemory(2, 8, 0, 1)));
    const auto after = client.Receive();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->header[31], kStatusDone);
}

TEST(SimulatorConnections, ServesSeveralAtOnceEachWithItsOwnSession) {
    GeSimulator sim;
    RawClient first(sim.Address(), sim.Port());
    RawClient second(sim.Address(), sim.Port());
    ASSERT_TRUE(first.Hello());
    ASSERT_TRUE(second.Hello());
    ASSERT_TRUE(sim.WaitForConnections(2));

    // Both define a list: each session has its own, so both get the first number.
    ASSERT_TRUE(first.Send(wire::DefineList(1, 18, true)));
    ASSERT_TRUE(second.Send(wire::DefineList(1, 18, true)));
    const auto a = first.Receive();
    const auto b = second.Receive();
    ASSERT_TRUE(a && b);
    // Equal numbers show that numbering starts afresh in each session; the counter below adds up
    // the lists of both.
    EXPECT_EQ(a->header[44], b->header[44]);
    EXPECT_EQ(sim.Snapshot().listsDefinedNow, 2u);

    // Memory is the controller's: one writes, the other reads it.
    ASSERT_TRUE(first.Send(wire::WriteMemory(2, 8, 3, 1, {0x34, 0x12})));
    // Nothing orders messages on two different connections, so the write must be confirmed before
    // the second client reads.
    ASSERT_TRUE(first.Receive());
    ASSERT_TRUE(second.Send(wire::ReadMemory(2, 8, 3, 1)));
    const auto read = second.Receive();
    ASSERT_TRUE(read);
    EXPECT_EQ(Le16(read->header, 44), 0x1234);
}

TEST(SimulatorConnections, TakeFreeLoopbackAddressesOnTheControllerPortAndStopWithClientsConnected) {
    // Held by pointer so that the test can destroy this simulator while its client is still
    // connected.
    auto sim = std::make_unique<GeSimulator>();
    GeSimulator neighbour;
    EXPECT_EQ(sim->Port(), kDefaultPort);
    EXPECT_EQ(neighbour.Port(), kDefaultPort);
    EXPECT_NE(sim->Address(), neighbour.Address());
    EXPECT_EQ(sim->Address().rfind("127.", 0), 0u) << sim->Address();
    // An address in use is not taken twice.
    EXPECT_THROW(GeSimulator({neighbour.Address()}), std::system_error);

    RawClient client(sim->Address(), sim->Port());
    ASSERT_TRUE(client.Hello());
    sim->ArmHold();
    ASSERT_TRUE(client.Send(wire::ReadMemory(1, 8, 0, 1)));
    // Guarantees that a reply really is being held when the simulator is destroyed.
    ASSERT_TRUE(sim->WaitHeld(1));
    sim.reset();  // a held reply and an open connection do not keep it from stopping
    EXPECT_TRUE(client.WaitClosed());
}

}  // namespace
}  // namespace ge_test
