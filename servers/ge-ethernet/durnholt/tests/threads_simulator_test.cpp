// The server through its C API, loaded from its "Launch" value, against controller simulators on loopback
// addresses 127.34.1.x: reads and writes of every kind of segment, several controllers on the one manager,
// advises grouped into address-list reads within each model's limits, time-outs, a controller that drops
// off and comes back, and the devices that cannot load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/serverhost/vexa_host.h"
#include "platform/com/oleauto.h"
#include "servers/ge-ethernet/durnholt/tests/durnholt_host.h"
#include "servers/ge-ethernet/tests/ge_controller.h"

namespace qy::durnholt::test {
namespace {

constexpr DWORD kAdviseRate = 600'000;  // one cycle in any test

class SimulatorTest : public DurnholtHostTest {};

struct TransferCase {
    const char* item;
    VARTYPE type;
    DWORD count;
    Segment segment;
    std::size_t byteOffset;  // where the item's bytes lie in the segment
    std::size_t bytes;
};

TEST_F(SimulatorTest, ReadsAndWritesEveryKindOfSegment) {
    auto sim = Simulator("127.34.1.1");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.1"}}));
    const TransferCase cases[] = {
        {"%R:5", VT_I2, 3, Segment::R, 8, 6},      {"%AQ:2", VT_UI2, 1, Segment::AQ, 2, 2},
        {"%r:10", VT_R4, 2, Segment::R, 18, 8},    {"%AI:1", VT_I4, 1, Segment::AI, 0, 4},
        {"%M:3", VT_UI1, 2, Segment::M, 2, 2},     {"%Q:1", VT_I1, 4, Segment::Q, 0, 4},
        {"%T:9", VT_UI2, 1, Segment::T, 8, 2},     {"%G:2", VT_UI4, 1, Segment::G, 1, 4},
        {"%I:BIT:9", VT_UI2, 1, Segment::I, 1, 2},
        // A read past unit 32768 goes to the controller as asked: offset 32767, two words.
        {"%R:32768", VT_I4, 1, Segment::R, 65534, 4},
    };
    BYTE next = 1;
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.item);
        HostBytes stored(c.bytes);
        for (BYTE& b : stored) b = next++;
        sim->WriteBytes(c.segment, c.byteOffset, stored);
        const DWORD point = Point("PLC", c.item, c.type, c.count);
        const auto read = ReadOnce(point, static_cast<DWORD>(c.bytes));
        EXPECT_EQ(read.status, 0u);
        EXPECT_EQ(read.data, stored);

        HostBytes written(c.bytes);
        for (BYTE& b : written) b = static_cast<BYTE>(0xF0 ^ next++);
        EXPECT_EQ(WriteOnce(point, written), 0u);
        EXPECT_EQ(sim->ReadBytes(c.segment, c.byteOffset, c.bytes), written);
    }
    EXPECT_EQ(sim->Snapshot().malformed, 0u) << sim->LastMalformed();
}

TEST_F(SimulatorTest, BitItemsKeepTheirNeighbours) {
    auto sim = Simulator("127.34.1.1");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.1"}}));

    // Reads: bits packed 16 to an element; only the bytes no read filled are cleared, so the 12-bit item
    // keeps its bits 8..11 (clearing the last element's second byte would lose them, and a write-back would
    // then clear them in the controller).
    sim->WriteBytes(Segment::M, 0, HostBytes{0xA5, 0x0F, 0x5A, 0xFF, 0x03});
    EXPECT_EQ(ReadOnce(Point("PLC", "%M:BIT:1", VT_BOOL, 12), 2).data, (HostBytes{0xA5, 0x0F}));
    EXPECT_EQ(ReadOnce(Point("PLC", "%M:BIT:17", VT_BOOL, 20), 4).data, (HostBytes{0x5A, 0xFF, 0x03, 0x00}));
    const DWORD twelve = Point("PLC", "%M:BIT:1", VT_BOOL, 12);
    EXPECT_EQ(WriteOnce(twelve, ReadOnce(twelve, 2).data), 0u);
    EXPECT_EQ(sim->ReadBytes(Segment::M, 0, 2), (HostBytes{0xA5, 0x0F}));

    // The controller answers whole bytes: the bits past the item's count are its neighbours' and are not
    // the item's value. One bit is one VT_BOOL, 0 or 0xFFFF.
    sim->WriteBytes(Segment::M, 8, HostBytes{0xFE, 0xF1, 0xFF, 0xF7});
    struct BitRead {
        const char* item;
        DWORD count;
        HostBytes value;
    };
    const BitRead bitReads[] = {
        {"%M:BIT:65", 1, {0x00, 0x00}},              // bit 0 of 0xFE
        {"%M:BIT:66", 1, {0xFF, 0xFF}},              // bit 1 of 0xFE
        {"%M:BIT:65", 3, {0x06, 0x00}},              // bits 0..2 of 0xFE
        {"%M:BIT:65", 12, {0xFE, 0x01}},             // 0xF1's high nibble is past the item
        {"%M:BIT:73", 20, {0xF1, 0xFF, 0x07, 0x00}}, // 0xF7's high nibble is past the item
    };
    for (const BitRead& r : bitReads) {
        SCOPED_TRACE(std::string(r.item) + " x" + std::to_string(r.count));
        EXPECT_EQ(ReadOnce(Point("PLC", r.item, VT_BOOL, r.count), static_cast<DWORD>(r.value.size())).data, r.value);
    }
    // A one-bit item written with the value it read (0xFFFF) sets only its bit.
    const DWORD one = Point("PLC", "%M:BIT:65", VT_BOOL, 1);
    EXPECT_EQ(WriteOnce(one, HostBytes{0xFF, 0xFF}), 0u);
    EXPECT_EQ(sim->ReadBytes(Segment::M, 8, 2), (HostBytes{0xFF, 0xF1}));

    // Writes at a bit offset: within one byte (bits 5..7) and across two (bits 13..16); every other bit of
    // the bytes they touch stays as it was.
    struct WriteCase {
        const char* item;
        DWORD count;
        HostBytes value;
        HostBytes before;  // %Q bytes 0..2
        HostBytes after;
    };
    const WriteCase writes[] = {
        {"%Q:BIT:6", 3, {0x05, 0x00}, {0x1F, 0xFF, 0x77}, {0xBF, 0xFF, 0x77}},
        {"%Q:BIT:6", 3, {0x00, 0x00}, {0xFF, 0xFF, 0x77}, {0x1F, 0xFF, 0x77}},
        {"%Q:BIT:14", 4, {0x0F, 0x00}, {0x00, 0x00, 0xFE}, {0x00, 0xE0, 0xFF}},
        {"%Q:BIT:14", 4, {0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x1F, 0xFE}},
    };
    for (const WriteCase& w : writes) {
        SCOPED_TRACE(w.item);
        sim->WriteBytes(Segment::Q, 0, w.before);
        EXPECT_EQ(WriteOnce(Point("PLC", w.item, VT_BOOL, w.count), w.value), 0u);
        EXPECT_EQ(sim->ReadBytes(Segment::Q, 0, 3), w.after);
    }
    EXPECT_EQ(sim->Snapshot().malformed, 0u) << sim->LastMalformed();
}

TEST_F(SimulatorTest, SpecialValuesAreReadOnly) {
    auto sim = Simulator("127.34.1.1");
    sim->SetControllerType(12, 0x34);
    sim->SetControllerState(5);
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.1"}}));
    const DWORD cpu = Point("PLC", "CPU TYPE", VT_UI2);
    EXPECT_EQ(ReadOnce(cpu, 2).data, (HostBytes{12, 0x34}));
    EXPECT_EQ(WriteOnce(cpu, HostBytes{1, 2}), 32820u);
    const DWORD state = Point("PLC", "state", VT_UI2);
    EXPECT_EQ(ValueOf<WORD>(ReadOnce(state, 2).data), 5);
    EXPECT_EQ(WriteOnce(state, HostBytes{1, 0}), 32820u);
}

TEST_F(SimulatorTest, SeveralControllersShareTheOneManager) {
    auto first = Simulator("127.34.1.2");
    auto second = Simulator("127.34.1.3");
    first->SetWord(Segment::R, 0, 1111);
    second->SetWord(Segment::R, 0, 2222);
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC2", "127.34.1.2", "Series 90-70", "ETH1"},
                                              {"PLC3", "127.34.1.3", "Series 90-30", "ETH2"}}));
    const DWORD a = Point("PLC2", "%R:1", VT_UI2);
    const DWORD b = Point("PLC3", "%R:1", VT_UI2);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ValueOf<WORD>(ReadOnce(a, 2).data), 1111);
        EXPECT_EQ(ValueOf<WORD>(ReadOnce(b, 2).data), 2222);
    }
    EXPECT_EQ(first->Snapshot().connectionsAccepted, 1u);
    EXPECT_EQ(second->Snapshot().connectionsAccepted, 1u);
}

// Advises of one device made due together: a read is held at the simulator while they are created, so the
// worker finds them all due when it next takes one.
class GroupedAdviseTest : public SimulatorTest {
protected:
    struct Advised {
        std::string item;
        VARTYPE type;
        DWORD count;
        std::size_t byteOffset;  // in segment
        std::size_t bytes;
        Segment segment = Segment::R;
    };

    // Every advise's first result (user data 1..n), each checked against the controller's memory.
    // whileHeld runs once every advise is queued, before the held read is answered.
    void AdviseTogether(GeSimulator& sim, const std::vector<Advised>& advised,
                        const std::function<void()>& whileHeld = [] {}) {
        for (std::size_t i = 0; i < 4096; ++i) sim.SetWord(Segment::R, i, static_cast<WORD>(i * 7 + 1));
        const DWORD completion = AsyncCompletion();
        const DWORD blocker = Point("PLC", "%M:1", VT_UI1);
        // Points are made first: making one asks the toolkit, which waits for the held read.
        std::vector<DWORD> points;
        for (const Advised& a : advised) points.push_back(Point("PLC", a.item, a.type, a.count));
        HostBytes blockerData(1);
        sim.ArmHold(1);
        DWORD read = 0;
        ASSERT_EQ(api().ReadA(blocker, blockerData.data(), 1, completion, 999, &read), 0u);
        ASSERT_TRUE(sim.WaitHeld(1));
        buffers_.assign(advised.size(), HostBytes{});
        std::vector<DWORD> tasks;
        for (std::size_t i = 0; i < advised.size(); ++i) {
            buffers_[i].resize(advised[i].bytes);
            DWORD task = 0;
            ASSERT_EQ(api().Advise(points[i], kAdviseRate, FALSE, buffers_[i].data(),
                                   static_cast<DWORD>(buffers_[i].size()), completion, static_cast<DWORD>(i + 1),
                                   &task),
                      0u);
            tasks.push_back(task);
        }
        whileHeld();
        sim.ReleaseHeld();
        const std::vector<qy::test::Result> first = Results::Get().FirstOfEach(advised.size());
        for (std::size_t i = 0; i < advised.size(); ++i) {
            SCOPED_TRACE(advised[i].item);
            EXPECT_EQ(first[i].status, 0u);
            EXPECT_EQ(first[i].data, sim.ReadBytes(advised[i].segment, advised[i].byteOffset, advised[i].bytes));
        }
        EndTasks(tasks);
        EXPECT_EQ(api().Wait(read, 10'000), 0u);
        EXPECT_EQ(api().Clear(read), 0u);
        EXPECT_EQ(sim.Snapshot().malformed, 0u) << sim.LastMalformed();
    }

    static std::vector<Advised> Registers(std::size_t count) {
        std::vector<Advised> advised;
        for (std::size_t i = 0; i < count; ++i) {
            advised.push_back({"%R:" + std::to_string(10 * i + 1), VT_UI2, 1, 20 * i, 2});
        }
        return advised;
    }

    std::vector<HostBytes> buffers_;
};

TEST_F(GroupedAdviseTest, OneAddressListReadServesEveryDueAdvise) {
    auto sim = Simulator("127.34.1.4");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.4"}}));
    std::vector<Advised> advised = Registers(6);
    advised.push_back({"%R:500", VT_R4, 3, 998, 12});
    advised.push_back({"%R:900", VT_I2, 40, 1798, 80});
    advised.push_back({"%M:BIT:1", VT_BOOL, 16, 0, 2, Segment::M});  // bits are read on their own
    sim->WriteBytes(Segment::M, 0, HostBytes{0x12, 0x34});
    AdviseTogether(*sim, advised);
    const ge_test::Counters counters = sim->Snapshot();
    EXPECT_EQ(counters.listDefines, 1u);
    EXPECT_EQ(counters.listReads, 1u);
    EXPECT_EQ(counters.listDeletes, 1u);
    EXPECT_EQ(counters.byService[ge_test::service::kReadMemory], 2u);  // the held read and the bits
}

TEST_F(GroupedAdviseTest, TheSmallestModelReadsEachAdviseAlone) {
    auto sim = Simulator("127.34.1.5");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.5", "Series 90-20"}}));
    AdviseTogether(*sim, Registers(3));
    EXPECT_EQ(sim->Snapshot().listReads, 0u);
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 4u);
}

// The members of each address list the controller was asked to define, in order: the entry count of each
// definition's data (a long-form message's data starts with a 6-byte prefix, then the 12-byte list header
// whose bytes 10..11 hold the count).
std::vector<std::size_t> ListSizes(const GeSimulator& sim) {
    std::vector<std::size_t> sizes;
    for (const ge_test::Message& m : sim.Requests()) {
        if (ge_test::ControllerModel::ServiceOf(m.header) != ge_test::service::kDefineListData) continue;
        const std::size_t at = (m.header[31] == 0x80 ? 6 : 0) + 10;
        sizes.push_back(m.data.size() >= at + 2 ? ge_test::Le16(m.data, at) : 0);
    }
    return sizes;
}

TEST_F(GroupedAdviseTest, TheMidModelBatchesWithinItsOwnLimits) {
    auto sim = Simulator("127.34.1.6");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.6", "Series 90-30"}}));
    // A controller with extended addressing takes lists past 250 bytes: 59 members (not 60) in the first
    // list, the other 11 in a second.
    AdviseTogether(*sim, Registers(70));
    EXPECT_EQ(ListSizes(*sim), (std::vector<std::size_t>{59, 11}));
    EXPECT_EQ(sim->Snapshot().listReads, 2u);
    EXPECT_EQ(sim->Snapshot().refused, 0u);
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 1u);
}

TEST_F(GroupedAdviseTest, ABatchEndsAtTheFirstAdviseThatWouldPassTheLimit) {
    auto sim = Simulator("127.34.1.7");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.7", "Series 90-30"}}));
    // After 2 + 200 bytes, 60 more pass 256; the 2 after them would fit, but the batch ends there: they are
    // read together in the next list.
    AdviseTogether(*sim, {{"%R:1", VT_UI2, 1, 0, 2},
                          {"%R:101", VT_I2, 100, 200, 200},
                          {"%R:301", VT_I2, 30, 600, 60},
                          {"%R:401", VT_UI2, 1, 800, 2}});
    EXPECT_EQ(ListSizes(*sim), (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(sim->Snapshot().listReads, 2u);
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 1u);
}

TEST_F(GroupedAdviseTest, TheMidModelOnAShortListSessionLearnsTheCapFromOneRefusal) {
    auto sim = Simulator("127.34.1.15");
    sim->SetControllerType(0, 0);          // no extended addressing
    sim->SetAttributeReply(HostBytes(16));  // no attributes
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.15", "Series 90-30"}}));
    // 45 members of 2 bytes make a list of 282 bytes: refused before it is sent, so the first advise is read
    // alone; then short lists of 12 + 6 bytes a member within 250: 39, then 5.
    AdviseTogether(*sim, Registers(45));
    EXPECT_EQ(ListSizes(*sim), (std::vector<std::size_t>{39, 5}));
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 2u);
}

TEST_F(GroupedAdviseTest, ASessionThatTakesOnlyShortListsGetsThemAfterOneRefusal) {
    auto sim = Simulator("127.34.1.8");
    sim->SetControllerType(0, 0);          // no extended addressing
    sim->SetAttributeReply(HostBytes(16));  // no attributes
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.8"}}));
    // 44 members of 2 bytes make a list of 276 bytes: refused before it is sent, so the first advise is
    // read alone and the others go back to wait; from then on the lists are short: 39 members, then 4.
    AdviseTogether(*sim, Registers(44));
    EXPECT_EQ(sim->Snapshot().listReads, 2u);
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 2u);
}

TEST_F(GroupedAdviseTest, ARefusedListDefinitionReadsTheFirstAloneAndTheOthersLater) {
    auto sim = Simulator("127.34.1.9");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.9"}}));
    AdviseTogether(*sim, Registers(5), [&] { sim->ArmRefusal(ge_test::kErrorNoListSpace); });
    EXPECT_EQ(sim->Snapshot().listReads, 1u);
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 2u);  // the held read, the first
}

// A message's data must not wait behind its header (for the controller's delayed ACK): the simulator sees
// every message that carries data, list definitions and long writes alike, already whole when its first
// byte arrives.
TEST_F(GroupedAdviseTest, MessagesWithDataReachTheControllerWhole) {
    auto sim = Simulator("127.34.1.14");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.14"}}));
    AdviseTogether(*sim, Registers(6));
    HostBytes written(20);
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<BYTE>(0xA0 + i);
    EXPECT_EQ(WriteOnce(Point("PLC", "%R:201", VT_I2, 10), written), 0u);
    EXPECT_EQ(sim->ReadBytes(Segment::R, 400, written.size()), written);

    std::vector<int> withData;  // the services of the messages with data, in order
    for (const ge_test::Message& m : sim->Requests()) {
        if (m.data.empty()) continue;
        withData.push_back(ge_test::ControllerModel::ServiceOf(m.header).value_or(-1));
        EXPECT_TRUE(m.ArrivedWhole()) << "service " << withData.back() << ": " << m.waitingAtFirstByte << " of "
                                      << m.header.size() + m.data.size() << " bytes there at first, the rest after "
                                      << m.spread.count() << " us";
    }
    // The attribute read of the connect, the list's second definition message and the write.
    EXPECT_EQ(withData, (std::vector<int>{ge_test::service::kAttributes, ge_test::service::kDefineListData,
                                          ge_test::service::kWriteMemory}));
    EXPECT_EQ(sim->Snapshot().malformed, 0u) << sim->LastMalformed();
}

TEST_F(SimulatorTest, ATimedOutReadReportsTheTimeOutAndEndsASingleAdvise) {
    auto sim = Simulator("127.34.1.10");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.10"}}));
    const DWORD point = Point("PLC", "%R:1", VT_UI2);
    sim->SetSilent(true);
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);
    const DWORD completion = AsyncCompletion();
    HostBytes buffer(2);
    DWORD task = 0;
    ASSERT_EQ(api().Advise(point, 20, FALSE, buffer.data(), 2, completion, 1, &task), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    // The advise ended with the failure by itself.
    EXPECT_EQ(api().Wait(task, 10'000), 0u);
    EXPECT_EQ(Results::Get().Of(1).front().status, 32828u);
    EXPECT_EQ(api().Clear(task), 0u);
    sim->SetSilent(false);
    EXPECT_EQ(ReadOnce(point, 2).status, 0u);
}

TEST_F(SimulatorTest, AControllerThatDropsOffFailsUntilTheServerStartsAgain) {
    auto sim = Simulator("127.34.1.11");
    sim->SetWord(Segment::R, 0, 77);
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.11"}}));
    const DWORD point = Point("PLC", "%R:1", VT_UI2);
    EXPECT_EQ(ValueOf<WORD>(ReadOnce(point, 2).data), 77);
    sim->DropConnections();
    // The request that meets the lost link fails, the next one reports the lost session once, and every
    // later one an invalid session.
    std::vector<DWORD> statuses;
    for (int i = 0; i < 6 && (statuses.empty() || statuses.back() != 32914u); ++i) {
        statuses.push_back(ReadOnce(point, 2).status);
    }
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 32914u);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 32917u), 1);
    for (const DWORD status : statuses) EXPECT_TRUE(status == 32800u || status == 32917u || status == 32914u) << status;
    EXPECT_EQ(ReadOnce(point, 2).status, 32914u);
    // Items are checked against the session too: a new one, or a validation, gets the connection's status,
    // not a verdict on its string.
    DWORD created = 0;
    EXPECT_EQ(Point("PLC", "%R:2", VT_UI2, 1, &created), 0u);
    EXPECT_EQ(created, 32914u);
    VARTYPE type = 0;
    WORD access = 0;
    EXPECT_EQ(api().ValidateIOPoint("PLC", "%R:2", 1, &type, &access), 32914u);
    EXPECT_EQ(api().ValidateIOPoint("PLC", "%Z:2", 1, &type, &access), 32819u);  // a bad string stays bad

    // Back again: a new initialisation opens a new session.
    ASSERT_EQ(Terminate(), 0u);
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(ValueOf<WORD>(ReadOnce(Point("PLC", "%R:1", VT_UI2), 2).data), 77);
    EXPECT_EQ(sim->Snapshot().connectionsAccepted, 2u);
}

TEST_F(SimulatorTest, EveryStatusHasAText) {
    auto sim = Simulator("127.34.1.40");
    ASSERT_NO_FATAL_FAILURE(StartControllers({{"PLC", "127.34.1.40"}}));
    ExpectEveryStatusHasText({"servers/ge-ethernet/durnholt/protocol/ge_status.h"}, {});
}

TEST_F(SimulatorTest, DevicesThatCannotLoadAndItemsThatAreRefused) {
    auto sim = Simulator("127.34.1.12");
    Setting("NOTYPE", "PORT", "none");
    Setting("NOWHERE", "IP_ADDR", "127.34.1.13");  // nothing listens there
    ASSERT_NO_FATAL_FAILURE(Configure({{"ETH1", "ETH1"}, {"NOTYPE", "NOTYPE"}},
                                      {{"PLC", "", "ETH1", "", DeviceDef::Form::Text, {}, "Series 90-70"},
                                       {"OLD", "", "ETH1", "", DeviceDef::Form::Text, {}, "Series 90-40"},
                                       {"BARE", "", "NOTYPE", "", DeviceDef::Form::Text, {}, "Series 90-70"},
                                       {"NOWHERE", "", "ETH1", "", DeviceDef::Form::Text, {}, "Series 90-30"}}));
    Setting("ETH1", "TYPE", "TCPIP_ETH");
    Setting("PLC", "IP_ADDR", "127.34.1.12");
    ASSERT_NO_FATAL_FAILURE(Launch());
    struct Refusal {
        const char* device;
        std::string item;
        VARTYPE type;
        DWORD count;
        DWORD status;
    };
    const Refusal refusals[] = {
        {"OLD", "%R:1", VT_UI2, 1, 32817},
        {"BARE", "%R:1", VT_UI2, 1, 32918},
        {"NOWHERE", "%R:1", VT_UI2, 1, 32921},
        {"PLC", "%R:" + std::string(10'000, '9'), VT_UI2, 1, 32903},
        {"PLC", "%R:32769", VT_UI2, 1, 32903},
        {"PLC", "%R:1", VT_UI2, 1025, 32819},
        {"PLC", "%R:1", VT_R8, 1, 32819},
        {"PLC", "DATE", VT_R8, 1, 32902},
        {"PLC", "%I:XYZ:5", VT_BOOL, 1, 32819},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.device + (":" + r.item.substr(0, 12)));
        DWORD status = 0;
        EXPECT_EQ(Point(r.device, r.item, r.type, r.count, &status), 0u);
        EXPECT_EQ(status, r.status);
    }
    VARTYPE type = 0;
    WORD access = 9;
    EXPECT_EQ(api().ValidateIOPoint("PLC", "%I:XYZ:5", 1, &type, &access), 0u);
    EXPECT_EQ(type, VT_BOOL);
    EXPECT_EQ(access, 2);
    EXPECT_EQ(api().ValidateIOPoint("PLC", "CPU TYPE", 1, &type, &access), 0u);
    EXPECT_EQ(type, VT_UI2);
    EXPECT_EQ(access, 0);
    EXPECT_EQ(api().ValidateIOPoint("NOWHERE", "%R:1", 1, &type, &access), 32921u);
    EXPECT_EQ(api().ValidateIOPoint("ABSENT", "%R:1", 1, &type, &access), 32812u);

    std::array<char, 256> text{};
    EXPECT_EQ(api().ErrorMsg(32800, text.data()), 0u);
    EXPECT_STREQ(text.data(), "A general error occurred.");
    EXPECT_EQ(api().ErrorMsg(32917, text.data()), 0u);
    EXPECT_STREQ(text.data(), "The session has been terminated.");
}

}  // namespace
}  // namespace qy::durnholt::test
