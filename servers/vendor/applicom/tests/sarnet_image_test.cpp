// Image mode through the C API, seen from the equipment's side: reads through cyclic functions (their number,
// period and count as the stand-in holds them), writes with the write entry points (the equipment's memory
// byte for byte), the equipment query, and the bounds on cyclic functions and on waiting for their data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/applicom/applicom_control.h"
#include "tests/serverhost/sarnet_host.h"

namespace qy::sarnet::test {
namespace {

constexpr int kChannel = 5;     // board 2, channel 1
constexpr int kEquipment = 12;

class SarnetImage : public SarnetHostTest {
protected:
    void SetUp() override {
        SarnetHostTest::SetUp();
        ASSERT_EQ(Control().AddBoard(2), 0);
        ASSERT_EQ(Control().SetChannel(kChannel, 6), 0);
        ASSERT_EQ(Control().SetEquipment(kChannel, kEquipment, 0), 0);
    }
    void StartEquipment(const std::vector<DeviceDef>& extra = {}) {
        std::vector<DeviceDef> devices = {ImageDevice("PLC", "Chan", std::to_string(kEquipment))};
        devices.insert(devices.end(), extra.begin(), extra.end());
        ASSERT_NO_FATAL_FAILURE(Start({ImageResource("Chan", 2, 1, 6)}, devices));
    }
    std::vector<QyApplicomCall> CallsOf(const std::string& entry) {
        std::vector<QyApplicomCall> all(65536);
        all.resize(Control().CallRecord(all.data(), static_cast<unsigned>(all.size())));
        std::vector<QyApplicomCall> of;
        for (const QyApplicomCall& call : all)
            if (entry == call.entry) of.push_back(call);
        return of;
    }
};

struct KindCase {
    const char* name;
    const char* item;
    VARTYPE type;
    int kind;
    int size;
    const char* writeEntry;
};

const KindCase kKinds[] = {
    {"bit", "B40,3", VT_BOOL, 1, 2, "writepackbit"},     {"byte", "Y40,3", VT_I1, 2, 1, "writepackbyte"},
    {"word", "W40,3", VT_I2, 3, 2, "writeword"},         {"double word", "D40,3", VT_I4, 4, 4, "writedword"},
    {"float", "F40,3", VT_R4, 5, 4, "writefword"},
};

HostBytes ThreeOf(const KindCase& k, int seed) {
    HostBytes data(3 * k.size);
    for (int i = 0; i < 3; ++i) {
        if (k.kind == 1) {
            const std::uint16_t bit = (seed + i) % 2;
            std::memcpy(&data[i * 2], &bit, 2);
        } else {
            for (int b = 0; b < k.size; ++b) data[i * k.size + b] = static_cast<BYTE>(seed * 29 + i * 7 + b + 1);
        }
    }
    return data;
}

TEST_F(SarnetImage, ReadsAndWritesEveryElementKindOfTheEquipment) {
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    Control().RecordCalls(1);
    int seed = 1;
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        const DWORD point = Point("PLC", k.item, k.type, 3);
        ASSERT_NE(point, 0u);
        const HostBytes written = ThreeOf(k, seed++);
        ASSERT_EQ(WriteOnce(point, written), 0u);
        HostBytes memory(written.size());
        ASSERT_EQ(Control().ReadEquipment(kChannel, kEquipment, k.kind, 40, 3, memory.data()), 0);
        EXPECT_EQ(memory, written);
        const std::vector<QyApplicomCall> writes = CallsOf(k.writeEntry);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].where, kChannel);
        EXPECT_EQ(writes[0].equipment, kEquipment);
        EXPECT_EQ(writes[0].count, 3);
        EXPECT_EQ(writes[0].address, 40u);

        const HostBytes held = ThreeOf(k, seed++);
        ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, k.kind, 40, 3, const_cast<BYTE*>(held.data())), 0);
        const Outcome read = ReadOnce(point, static_cast<DWORD>(held.size()));
        EXPECT_EQ(read.status, 0u);
        EXPECT_EQ(read.data, held);
        const std::vector<QyApplicomCall> made = CallsOf("createcyc");
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].equipment, kEquipment);
        EXPECT_EQ(made[0].count, 3);
        EXPECT_EQ(made[0].address, 40u);
        Control().RecordCalls(0);
        Control().RecordCalls(1);
    }
}

// The loading thread has not opened the library: the query answers 45, the thread opens it, asks again and
// closes it; the device loads.
TEST_F(SarnetImage, TheEquipmentQueryOpensTheLibraryInTheLoadingThreadWhenItMust) {
    Control().RecordCalls(1);
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    const std::vector<QyApplicomCall> queries = CallsOf("EquipmentInfo");
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].status, 45);
    EXPECT_EQ(queries[1].status, 0);
    EXPECT_EQ(queries[1].equipment, kEquipment);
    EXPECT_NE(Point("PLC", "W1", VT_I2), 0u);
}

TEST_F(SarnetImage, EquipmentTheLibraryDoesNotKnowOrThatIsNoNumberIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartEquipment({ImageDevice("Wide", "Chan", "65548"), ImageDevice("Text", "Chan", "12a"),
                                            ImageDevice("Unknown", "Chan", "13")}));
    struct Case {
        const char* device;
        DWORD status;
    };
    for (const Case& c : {Case{"Wide", 32911}, Case{"Text", 32911}, Case{"Unknown", 33014}, Case{"PLC", 0}}) {
        SCOPED_TRACE(c.device);
        DWORD status = 0;
        Point(c.device, "W1", VT_I2, 1, &status);
        EXPECT_EQ(status, c.status);
    }
}

// The period of a cyclic function is its first read's rate / 100: 10 for an advise of 1000 ms, 0 for 50 ms.
TEST_F(SarnetImage, ACyclicFunctionsPeriodComesFromItsFirstReadsRate) {
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    const DWORD completion = AsyncCompletion();
    struct Case {
        const char* item;
        DWORD rate;
        short period;
    };
    DWORD user = 1;
    for (const Case& c : {Case{"W1", 1000, 10}, Case{"W300", 50, 0}}) {
        SCOPED_TRACE(c.rate);
        const DWORD point = Point("PLC", c.item, VT_I2);
        std::uint16_t buffer = 0;
        DWORD task = 0;
        ASSERT_EQ(api().Advise(point, c.rate, FALSE, &buffer, 2, completion, user, &task), 0u);
        ASSERT_TRUE(Results::Get().WaitFor(user, 1));
        using CycParam = void (*)(short*, short*, void*, short*);
        using Status1 = void (*)(short*);
        short status = 0;
        reinterpret_cast<Status1>(GetProcAddress(module_, "initbus"))(&status);
        short found = -1;
        for (short number = 256; number < 1280 && found < 0; ++number) {
            std::int16_t area[8] = {};
            short channel = kChannel, asked = number;
            reinterpret_cast<CycParam>(GetProcAddress(module_, "AppGetCycParam"))(&channel, &asked, area, &status);
            if (status == 0 && area[3] == c.period && static_cast<std::uint32_t>(area[4] | area[5] << 16) ==
                                                          static_cast<std::uint32_t>(std::stoi(c.item + 1)))
                found = number;
        }
        reinterpret_cast<Status1>(GetProcAddress(module_, "exitbus"))(&status);
        EXPECT_GE(found, 256) << "no cyclic function of that period";
        EndTasks({task});
        ++user;
    }
}

// transcyc answering 35 (no data yet) is asked again until the data come; equipment that never answers ends
// the read with 32828 after the bounded wait, and the channel serves the next read.
TEST_F(SarnetImage, DataNotYetAvailableIsWaitedForWithinABound) {
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    const DWORD point = Point("PLC", "W7", VT_I2);
    std::uint16_t value = 77;
    ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, 3, 7, 1, &value), 0);
    ASSERT_EQ(Control().InjectStatus("transcyc", 1, 35), 0);
    ASSERT_EQ(Control().InjectStatus("transcyc", 2, 35), 0);
    const Outcome good = ReadOnce(point, 2);
    EXPECT_EQ(good.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(good.data), 77);
    EXPECT_EQ(Control().Calls("transcyc"), 3u);

    for (unsigned nth = 1; nth <= 400; ++nth) ASSERT_EQ(Control().InjectStatus("transcyc", nth, 35), 0);
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);
    const unsigned asked = Control().Calls("transcyc") - 3;
    EXPECT_GT(asked, 10u);
    EXPECT_LT(asked, 400u) << "the wait is bounded";
    Control().Reset();
    ASSERT_EQ(Control().AddBoard(2), 0);
    ASSERT_EQ(Control().SetChannel(kChannel, 6), 0);
    ASSERT_EQ(Control().SetEquipment(kChannel, kEquipment, 0), 0);
}

// 1,024 cyclic functions a channel: the 1,025th point that reads gets 32897; points that go give theirs back
// (the channel's worker destroys them), so making, reading and destroying points never runs out.
TEST_F(SarnetImage, CyclicFunctionsOfDestroyedPointsAreGivenBack) {
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    for (int round = 0; round < 2000; ++round) {
        const DWORD point = Point("PLC", "W" + std::to_string(round % 500), VT_I2);
        ASSERT_EQ(ReadOnce(point, 2).status, 0u) << round;
        ASSERT_EQ(api().DestroyIOPoint(point), 0u);
    }
    EXPECT_LE(Control().LiveCyclicFunctions(kChannel), 1);
    std::vector<DWORD> points;
    for (int i = 0; i < 1024; ++i) {
        points.push_back(Point("PLC", "W" + std::to_string(i), VT_I2));
        ASSERT_EQ(ReadOnce(points.back(), 2).status, 0u) << i;
    }
    EXPECT_EQ(Control().LiveCyclicFunctions(kChannel), 1024);
    const DWORD last = Point("PLC", "W2000", VT_I2);
    EXPECT_EQ(ReadOnce(last, 2).status, 32897u);
    ASSERT_EQ(api().DestroyIOPoint(points.front()), 0u);
    EXPECT_EQ(ReadOnce(last, 2).status, 0u) << "the number given back serves the next point";
}

// Two advises on neighbouring words share one cyclic function over both once batched; a client's own
// function goes when it joins, and each client receives its own word.
TEST_F(SarnetImage, AdvisesOnNeighbouringWordsShareOneCyclicFunction) {
    std::uint16_t words[2] = {505, 606};
    ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, 3, 10, 2, words), 0);
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    Control().RecordCalls(1);
    const DWORD completion = AsyncCompletion();
    std::uint16_t buffers[2] = {};
    DWORD tasks[2] = {};
    for (DWORD i = 0; i < 2; ++i) {
        const DWORD point = Point("PLC", "W" + std::to_string(10 + i), VT_I2);
        ASSERT_EQ(api().Advise(point, 100, FALSE, &buffers[i], 2, completion, i + 1, &tasks[i]), 0u);
    }
    bool batched = false;
    for (std::size_t cycle = 1; cycle < 200 && !batched; ++cycle) {
        ASSERT_TRUE(Results::Get().WaitFor(1, cycle));
        for (const QyApplicomCall& call : CallsOf("createcyc")) batched = batched || (call.address == 10 && call.count == 2);
    }
    ASSERT_TRUE(batched) << "no cyclic function over both words";
    const std::size_t seen = Results::Get().Of(2).size();
    ASSERT_TRUE(Results::Get().WaitFor(2, seen + 2));
    EndTasks({tasks[0], tasks[1]});
    EXPECT_LE(Control().LiveCyclicFunctions(kChannel), 2) << "the joined client's own function went";
    for (DWORD client : {1u, 2u}) {
        const std::vector<Result> results = Results::Get().Of(client);
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            EXPECT_EQ(results[i].status, 0u);
            EXPECT_EQ(ValueOf<std::uint16_t>(results[i].data), client == 1 ? 505 : 606);
        }
    }
}

// Double words span factor + 1 address units of the equipment (protocol 6: 2; protocol 8 below address 256: 4,
// as the stand-in is told): two advises a gap of one element apart share one cyclic function of three elements
// from the lower address, each client is given the element at its own address, and a write lands at the point's
// address alone.
class SarnetImageUnits : public SarnetImage, public ::testing::WithParamInterface<int> {};

TEST_P(SarnetImageUnits, BatchedElementsAreSlicedInTheEquipmentsAddressUnits) {
    const int protocol = GetParam();
    const std::uint32_t units = protocol == 8 ? 4 : 2;
    ASSERT_EQ(Control().SetChannel(kChannel, protocol), 0);
    ASSERT_EQ(Control().SetEquipmentUnits(kChannel, kEquipment, 4, static_cast<int>(units)), 0);
    const std::uint32_t held[3] = {0x01020304, 0x05060708, 0x090A0B0C};
    ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, 4, 40, 3, const_cast<std::uint32_t*>(held)), 0);
    ASSERT_NO_FATAL_FAILURE(Start({ImageResource("Chan", 2, 1, protocol)},
                                  {ImageDevice("PLC", "Chan", std::to_string(kEquipment))}));
    Control().RecordCalls(1);
    const DWORD completion = AsyncCompletion();
    const std::uint32_t addresses[2] = {40, 40 + 2 * units};
    std::uint32_t buffers[2] = {};
    DWORD tasks[2] = {};
    for (DWORD i = 0; i < 2; ++i) {
        const DWORD point = Point("PLC", "D" + std::to_string(addresses[i]), VT_I4);
        ASSERT_EQ(api().Advise(point, 100, FALSE, &buffers[i], 4, completion, i + 1, &tasks[i]), 0u);
    }
    bool batched = false;
    for (std::size_t cycle = 1; cycle < 200 && !batched; ++cycle) {
        ASSERT_TRUE(Results::Get().WaitFor(1, cycle));
        for (const QyApplicomCall& call : CallsOf("createcyc")) batched = batched || call.address == 40;
        batched = batched && CallsOf("createcyc").back().count == 3;
    }
    ASSERT_TRUE(batched) << "no cyclic function of three elements over both";
    const std::size_t seen[2] = {Results::Get().Of(1).size(), Results::Get().Of(2).size()};
    ASSERT_TRUE(Results::Get().WaitFor(1, seen[0] + 2));
    ASSERT_TRUE(Results::Get().WaitFor(2, seen[1] + 2));
    EndTasks({tasks[0], tasks[1]});
    for (const QyApplicomCall& call : CallsOf("createcyc")) {
        EXPECT_TRUE(call.count == 1 || (call.address == 40 && call.count == 3))
            << "createcyc at " << call.address << " of " << call.count;
    }
    for (DWORD client : {1u, 2u}) {
        const std::vector<Result> results = Results::Get().Of(client);
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            EXPECT_EQ(results[i].status, 0u) << "client " << client << " result " << i;
            EXPECT_EQ(ValueOf<std::uint32_t>(results[i].data), held[client == 1 ? 0 : 2]) << "client " << client;
        }
    }

    const DWORD middle = Point("PLC", "D" + std::to_string(40 + units), VT_I4);
    ASSERT_EQ(WriteOnce(middle, BytesOf<std::uint32_t>(0xA1B2C3D4)), 0u);
    std::uint32_t memory[3] = {};
    ASSERT_EQ(Control().ReadEquipment(kChannel, kEquipment, 4, 40, 3, memory), 0);
    EXPECT_EQ(memory[0], held[0]);
    EXPECT_EQ(memory[1], 0xA1B2C3D4u);
    EXPECT_EQ(memory[2], held[2]);
    const std::vector<QyApplicomCall> writes = CallsOf("writedword");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 40 + units);
    EXPECT_EQ(writes[0].count, 1);
}

INSTANTIATE_TEST_SUITE_P(Factors, SarnetImageUnits, ::testing::Values(6, 8),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });

// When the other client ends and the batch dissolves, the client left alone reads through one function of its
// own: the batch's function goes, no function is made again cycle after cycle, and its values follow the
// equipment.
TEST_F(SarnetImage, TheClientLeftAloneAfterItsBatchDissolvesReadsThroughOneFunction) {
    std::uint16_t words[2] = {505, 606};
    ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, 3, 10, 2, words), 0);
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    Control().RecordCalls(1);
    const DWORD completion = AsyncCompletion();
    std::uint16_t buffers[2] = {};
    DWORD tasks[2] = {};
    for (DWORD i = 0; i < 2; ++i) {
        const DWORD point = Point("PLC", "W" + std::to_string(10 + i), VT_I2);
        ASSERT_EQ(api().Advise(point, 100, FALSE, &buffers[i], 2, completion, i + 1, &tasks[i]), 0u);
    }
    bool batched = false;
    for (std::size_t cycle = 1; cycle < 200 && !batched; ++cycle) {
        ASSERT_TRUE(Results::Get().WaitFor(1, cycle));
        for (const QyApplicomCall& call : CallsOf("createcyc")) batched = batched || (call.address == 10 && call.count == 2);
    }
    ASSERT_TRUE(batched);
    EndTasks({tasks[1]});
    const auto ownFunctions = [&] {
        std::size_t made = 0;
        for (const QyApplicomCall& call : CallsOf("createcyc")) made += call.address == 10 && call.count == 1;
        return made;
    };
    words[0] = 5050;
    ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, 3, 10, 1, words), 0);
    bool followed = false;
    for (std::size_t n = Results::Get().Of(1).size() + 1; n < 400 && !followed; ++n) {
        ASSERT_TRUE(Results::Get().WaitFor(1, n));
        const Result last = Results::Get().Of(1).back();
        ASSERT_EQ(last.status, 0u);
        followed = ValueOf<std::uint16_t>(last.data) == 5050;
    }
    ASSERT_TRUE(followed) << "the client left alone never read the new value";
    const std::size_t madeAlone = ownFunctions();
    ASSERT_TRUE(Results::Get().WaitFor(1, Results::Get().Of(1).size() + 3));
    EXPECT_EQ(Control().LiveCyclicFunctions(kChannel), 1) << "the batch's function went";
    EndTasks({tasks[0]});
    EXPECT_EQ(ownFunctions(), madeAlone) << "no function is made again while it reads alone";
    EXPECT_LE(madeAlone, 2u) << "one before the batch at most, and one after it";
    for (const QyApplicomCall& call : CallsOf("transcyc")) EXPECT_TRUE(call.status == 0 || call.status == 35) << call.status;
}

// A function of period 10 has no data until its first refresh a second after it is made: the read waits for it
// (asking again) and then delivers the equipment's value. The stand-in's clock is held, so the refresh comes
// when the test moves it, after the read has been answered 35 twice.
TEST_F(SarnetImage, AReadWaitsForItsFunctionsFirstRefresh) {
    std::uint16_t value = 4321;
    ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, 3, 7, 1, &value), 0);
    ASSERT_NO_FATAL_FAILURE(StartEquipment());
    Control().RecordCalls(1);
    Control().HoldClock(1);
    const DWORD completion = AsyncCompletion();
    const DWORD point = Point("PLC", "W7", VT_I2);
    std::uint16_t buffer = 0;
    DWORD task = 0;
    ASSERT_EQ(api().Advise(point, 1000, FALSE, &buffer, 2, completion, 1, &task), 0u);
    while (Control().Calls("transcyc") < 2) std::this_thread::yield();
    EXPECT_TRUE(Results::Get().Of(1).empty()) << "nothing is delivered before the data come";
    Control().AdvanceClock(1000);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    EndTasks({task});
    const Result first = Results::Get().Of(1).front();
    EXPECT_EQ(first.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(first.data), 4321);
    const std::vector<QyApplicomCall> asked = CallsOf("transcyc");
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0].status, 35);
    EXPECT_EQ(asked[1].status, 35);
}

// Equipment that never answers ends each read of it with 32828 after the bounded wait; the channel then
// serves the other equipment on it.
TEST_F(SarnetImage, SilentEquipmentEndsItsReadsAndLeavesTheChannelServing) {
    ASSERT_EQ(Control().SetEquipment(kChannel, 13, 0), 0);
    ASSERT_EQ(Control().SetEquipmentSilent(kChannel, 13, 1), 0);
    std::uint16_t value = 99;
    ASSERT_EQ(Control().WriteEquipment(kChannel, kEquipment, 3, 3, 1, &value), 0);
    ASSERT_NO_FATAL_FAILURE(StartEquipment({ImageDevice("Mute", "Chan", "13")}));
    const DWORD mute = Point("Mute", "W3", VT_I2);
    const DWORD plc = Point("PLC", "W3", VT_I2);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ReadOnce(mute, 2).status, 32828u);
        const Outcome good = ReadOnce(plc, 2);
        EXPECT_EQ(good.status, 0u);
        EXPECT_EQ(ValueOf<std::uint16_t>(good.data), 99);
    }
}

}  // namespace
}  // namespace qy::sarnet::test
