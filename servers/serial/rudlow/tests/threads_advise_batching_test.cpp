// Due advises of one device merged into one Modbus read, through the C API, against a scripted slave and a
// third-party slave (libmodbus): how many frames the slave sees, the value each advise gets from its part of
// the batch, a batch over an address the slave refuses, a member stopped while its batch is on the wire,
// and members that keep their own rates.
//
// Every scenario makes its advises due together without any sleep: the slave holds the reply to a plain
// read (the gate) while the advises are created, so the worker is busy until all of them are queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/modbus/tests/wire_bytes.h"
#include "tests/serverhost/rudlow_host.h"
#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serialkit/scripted_peer.h"
#include "tests/serverhost/callback_results.h"

namespace qy::rudlow::test {
namespace {

using modbus_test::Frame;
using modbus_test::WithCrc;

constexpr DWORD kStopped = 0x8000;
constexpr DWORD kNeverAgain = 600'000;  // a rate no test outlives: one cycle each
constexpr DWORD kBlockerData = 0xB10C;

using qy::test::Result;
using qy::test::Results;

struct AdviseRequest {
    std::string device;
    std::string item;
    VARTYPE vt;
    DWORD count = 1;
    DWORD rate = kNeverAgain;
};

DWORD SizeOf(VARTYPE vt, DWORD count) {
    return count * (vt == VT_UI4 ? 4 : vt == VT_UI1 ? 1 : 2);
}

// The fixture both slaves share: a host, a completion that records by user data, and the way to make
// advises due together.
class BatchingTest : public RudlowHostTest {
protected:
    virtual serialkit::ReplyGate& Gate() = 0;

    void SetUp() override {
        RudlowHostTest::SetUp();
        Results::Get().Clear();
    }
    void TearDown() override {
        Gate().Open();
        RudlowHostTest::TearDown();
    }

    DWORD Completion() {
        if (completion_ == 0) {
            EXPECT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion_), 0u);
        }
        return completion_;
    }

    // Holds the worker in a read of blocker until every advise is queued, then lets it go, so the advises
    // are all due when the worker next picks a task. holdAfter more replies stay held (released one by one
    // by the test). The advises' user data are 1, 2, ... in order; returns their tasks.
    std::vector<DWORD> AdviseWhileBusy(DWORD blocker, const std::vector<AdviseRequest>& advises,
                                       std::size_t holdAfter = 0) {
        Gate().Arm(1 + holdAfter);
        BYTE scratch[2] = {};
        DWORD read = 0;
        EXPECT_EQ(api().ReadA(blocker, scratch, sizeof scratch, Completion(), kBlockerData, &read), 0u);
        EXPECT_TRUE(Gate().WaitHeld(++held_));
        std::vector<DWORD> tasks;
        for (const AdviseRequest& wanted : advises) {
            const DWORD point = Point(wanted.device, wanted.item, wanted.vt, wanted.count);
            buffers_.emplace_back(SizeOf(wanted.vt, wanted.count), 0xEE);
            DWORD task = 0;
            EXPECT_EQ(api().Advise(point, wanted.rate, FALSE, buffers_.back().data(),
                                   static_cast<DWORD>(buffers_.back().size()), Completion(),
                                   static_cast<DWORD>(tasks.size() + 1), &task),
                      0u)
                << wanted.item;
            tasks.push_back(task);
        }
        Gate().Release();
        EXPECT_EQ(api().Wait(read, 10'000), 0u);
        EXPECT_EQ(api().Clear(read), 0u);
        return tasks;
    }

    void EndAdvises(const std::vector<DWORD>& tasks) {
        for (DWORD task : tasks) {
            EXPECT_EQ(api().Stop(task), 0u);
            EXPECT_EQ(api().Wait(task, 10'000), 0u);
            EXPECT_EQ(api().Clear(task), 0u);
        }
    }

    std::size_t held_ = 0;
    DWORD completion_ = 0;
    std::deque<Bytes> buffers_;  // each advise's buffer, alive until the server ends
};

// --- the scripted slave ------------------------------------------------------------------------------

// The scripted slave's memory. Slave 1 has 2-byte registers, slave 2 4-byte ones. Holding register i of
// slave 1 holds 0x1000 + i, input register i 0x3000 + i, and of slave 2 0xA0000000 + i; coil i is on when
// i is a multiple of 3. Holding registers 50 to 59 do not exist: a read touching them gets exception 2.
constexpr unsigned kHoleFirst = 50;
constexpr unsigned kHoleEnd = 60;
std::uint32_t RegisterValue(BYTE slave, BYTE function, unsigned index) {
    if (slave == 2) return 0xA0000000u + index;
    return (function == 4 ? 0x3000u : 0x1000u) + index;
}
bool CoilOn(unsigned index) { return index % 3 == 0; }

Bytes SlaveAnswer(const Bytes& request) {
    if (request.size() != 8) return {};
    const BYTE slave = request[0];
    const BYTE function = request[1];
    const unsigned offset = request[2] << 8 | request[3];
    const unsigned quantity = request[4] << 8 | request[5];
    if (function == 1) {
        Bytes reply{slave, function, static_cast<BYTE>((quantity + 7) / 8)};
        reply.resize(3 + reply[2], 0);
        for (unsigned k = 0; k < quantity; ++k) {
            if (CoilOn(offset + k)) reply[3 + k / 8] |= static_cast<BYTE>(1u << k % 8);
        }
        return WithCrc(reply);
    }
    if (function != 3 && function != 4) return {};
    if (function == 3 && offset < kHoleEnd && offset + quantity > kHoleFirst) {
        return WithCrc({slave, static_cast<BYTE>(function | 0x80), 2});
    }
    const unsigned width = slave == 2 ? 4 : 2;
    Bytes reply{slave, function, static_cast<BYTE>(quantity * width)};
    for (unsigned r = offset; r < offset + quantity; ++r) {
        const std::uint32_t value = RegisterValue(slave, function, r);
        for (unsigned b = width; b-- > 0;) reply.push_back(static_cast<BYTE>(value >> (8 * b)));
    }
    return WithCrc(reply);
}

serialkit::FrameRule ReadRequests() {
    return {[](std::span<const std::uint8_t> f) { return f.size() >= 8; }};
}

class ScriptedBatchingTest : public BatchingTest {
protected:
    serialkit::ReplyGate& Gate() override { return gate; }

    void SetUp() override {
        BatchingTest::SetUp();
        peer.SetResponder([this](const serialkit::Bytes& request) {
            gate.Pass();
            return SlaveAnswer(request);
        });
        Start({{"COM3", pty.slavePath(), 1000}},
              {{"PLC", "1", "COM3", SettingsText(2, 100, 5000)}, {"Wide", "2", "COM3", SettingsText(4, 100, 5000)}});
        blocker = Point("PLC", "4:199", VT_UI2);
    }

    // The frames the slave saw after the blocker's read.
    std::vector<Bytes> FramesAfterBlocker() {
        const std::vector<Bytes> all = peer.Requests();
        const Bytes blocking = Frame("01 03 00 C7 00 01");
        auto found = std::find(all.rbegin(), all.rend(), blocking);
        return found == all.rend() ? all : std::vector<Bytes>(found.base(), all.end());
    }

    serialkit::ReplyGate gate;  // before the peer: the peer's thread passes it
    serialkit::PtyPair pty;
    serialkit::ScriptedPeer peer{pty.master(), ReadRequests()};
    DWORD blocker = 0;
};

template <class T>
Bytes Values(std::initializer_list<T> values) {
    Bytes bytes;
    for (T value : values) {
        const Bytes one = BytesOf(value);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

TEST_F(ScriptedBatchingTest, DueAdvisesShareOneReadAndEachGetsItsPart) {
    struct Member {
        AdviseRequest advise;
        Bytes expected;
    };
    struct Row {
        const char* name;
        std::vector<Member> members;
        std::vector<Bytes> frames;
    } rows[] = {
        {"holding registers, one 4-byte element among them",
         {{{"PLC", "4:10", VT_UI2, 2}, Values<std::uint16_t>({0x100A, 0x100B})},
          {{"PLC", "4:20", VT_UI2}, Values<std::uint16_t>({0x1014})},
          {{"PLC", "4:15", VT_UI4}, Values<std::uint32_t>({0x1010100F})},
          {{"PLC", "4:28", VT_UI2, 3}, Values<std::uint16_t>({0x101C, 0x101D, 0x101E})}},
         {Frame("01 03 00 0A 00 15")}},
        {"coils off a byte boundary",
         {{{"PLC", "0:3", VT_BOOL}, Bytes{1, 0}},
          {{"PLC", "0:12", VT_BOOL}, Bytes{1, 0}},
          {{"PLC", "0:13", VT_BOOL}, Bytes{0, 0}},
          {{"PLC", "0:16", VT_UI1}, Bytes{0x24}}},  // coils 18 and 21
         {Frame("01 01 00 00 00 18")}},
        {"4-byte registers refuse a batch item: each is read alone",
         {{{"Wide", "4:0", VT_UI4}, Values<std::uint32_t>({0xA0000000})},
          {{"Wide", "4:1", VT_UI4}, Values<std::uint32_t>({0xA0000001})}},
         {Frame("02 03 00 00 00 01"), Frame("02 03 00 01 00 01")}},
        {"input and holding registers are never merged",
         {{{"PLC", "4:10", VT_UI2}, Values<std::uint16_t>({0x100A})},
          {{"PLC", "3:10", VT_UI2}, Values<std::uint16_t>({0x300A})}},
         {Frame("01 03 00 0A 00 01"), Frame("01 04 00 0A 00 01")}},
        {"beyond the device's 100 registers: two reads",
         {{{"PLC", "4:0", VT_UI2}, Values<std::uint16_t>({0x1000})},
          {{"PLC", "4:150", VT_UI2}, Values<std::uint16_t>({0x1096})}},
         {Frame("01 03 00 00 00 01"), Frame("01 03 00 96 00 01")}},
        // Of two advises that cannot both join the first one's read, the one made first joins it.
        {"the earlier of two rivals joins: the one below",
         {{{"PLC", "4:160", VT_UI2}, Values<std::uint16_t>({0x10A0})},
          {{"PLC", "4:70", VT_UI2}, Values<std::uint16_t>({0x1046})},
          {{"PLC", "4:250", VT_UI2}, Values<std::uint16_t>({0x10FA})}},
         {Frame("01 03 00 46 00 5B"), Frame("01 03 00 FA 00 01")}},
        {"the earlier of two rivals joins: the one above",
         {{{"PLC", "4:160", VT_UI2}, Values<std::uint16_t>({0x10A0})},
          {{"PLC", "4:250", VT_UI2}, Values<std::uint16_t>({0x10FA})},
          {{"PLC", "4:70", VT_UI2}, Values<std::uint16_t>({0x1046})}},
         {Frame("01 03 00 A0 00 5B"), Frame("01 03 00 46 00 01")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Results::Get().Clear();
        std::vector<AdviseRequest> advises;
        for (const Member& member : row.members) advises.push_back(member.advise);
        const std::vector<DWORD> tasks = AdviseWhileBusy(blocker, advises);
        const std::vector<Result> results = Results::Get().FirstOfEach(advises.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE(row.members[i].advise.item);
            EXPECT_EQ(results[i].status, 0u);
            EXPECT_EQ(results[i].data, row.members[i].expected);
        }
        EXPECT_EQ(FramesAfterBlocker(), row.frames);
        EndAdvises(tasks);
    }
}

// The batch reads the whole span, hole and all; every member shares the slave's refusal, though each item
// alone reads well.
TEST_F(ScriptedBatchingTest, ABatchOverAHoleGivesEveryMemberTheSlavesRefusal) {
    const std::vector<DWORD> tasks =
        AdviseWhileBusy(blocker, {{"PLC", "4:45", VT_UI2}, {"PLC", "4:62", VT_UI2}});
    for (const Result& result : Results::Get().FirstOfEach(2)) {
        EXPECT_EQ(result.status, 32906u);
    }
    EXPECT_EQ(FramesAfterBlocker(), std::vector<Bytes>{Frame("01 03 00 2D 00 12")});
    const Outcome alone = ReadOnce(Point("PLC", "4:45", VT_UI2), 2);
    EXPECT_EQ(alone.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(alone.data), 0x102D);
    EndAdvises(tasks);
}

TEST_F(ScriptedBatchingTest, AMemberStoppedWhileTheBatchIsOnTheWireEndsWith0x8000) {
    const std::vector<DWORD> tasks = AdviseWhileBusy(
        blocker, {{"PLC", "4:10", VT_UI2}, {"PLC", "4:11", VT_UI2}, {"PLC", "4:12", VT_UI2}}, 1);
    ASSERT_TRUE(gate.WaitHeld(++held_));  // the batch's read
    EXPECT_EQ(peer.Requests().back(), Frame("01 03 00 0A 00 03"));
    EXPECT_EQ(api().Stop(tasks[1]), 0u);
    gate.Release();

    const std::vector<Result> results = Results::Get().FirstOfEach(3);
    EXPECT_EQ(results[0].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[0].data), 0x100A);
    EXPECT_EQ(results[1].status, kStopped);
    EXPECT_EQ(results[2].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[2].data), 0x100C);
    // Its final result given, the stopped member is no longer queued: it clears at once.
    EXPECT_EQ(api().Wait(tasks[1], 10'000), 0u);
    EXPECT_EQ(api().Clear(tasks[1]), 0u);
    EXPECT_EQ(Results::Get().Of(2).size(), 1u);
    EndAdvises({tasks[0], tasks[2]});
}

TEST_F(ScriptedBatchingTest, MembersKeepTheirOwnRates) {
    const std::vector<DWORD> tasks =
        AdviseWhileBusy(blocker, {{"PLC", "4:10", VT_UI2, 1, 20}, {"PLC", "4:20", VT_UI2}});
    ASSERT_TRUE(Results::Get().WaitFor(1, 4));
    const std::vector<Bytes> frames = FramesAfterBlocker();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0], Frame("01 03 00 0A 00 0B"));
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], Frame("01 03 00 0A 00 01")) << "frame " << i;
    }
    EXPECT_EQ(Results::Get().Of(2).size(), 1u);
    for (const Result& result : Results::Get().Of(1)) {
        EXPECT_EQ(ValueOf<std::uint16_t>(result.data), 0x100A);
    }
    EndAdvises(tasks);
}

// --- the libmodbus slave -----------------------------------------------------------------------------

constexpr int kUnit = 17;

class LibmodbusBatchingTest : public BatchingTest {
protected:
    serialkit::ReplyGate& Gate() override { return slave.Gate(); }

    void SetUp() override {
        BatchingTest::SetUp();
        slave.Edit([](modbus_mapping_t& m) {
            for (int i = 0; i < 32; ++i) m.tab_registers[i] = static_cast<std::uint16_t>(0x0100 * i + 7);
            for (int i = 0; i < 64; ++i) m.tab_bits[i] = i % 5 == 1;
        });
        Start({{"COM7", relay.OursPath(), 1000}}, {{"PLC", std::to_string(kUnit), "COM7", SettingsText(2, 100, 5000)}});
        blocker = Point("PLC", "4:31", VT_UI2);
    }

    serialkit::PtyRelay relay;
    serialkit::ModbusRtuSlave slave{relay.PeerPath(), kUnit, {.coils = 64, .holdingRegisters = 32}};
    DWORD blocker = 0;
};

TEST_F(LibmodbusBatchingTest, OneReadPerReferenceAndEachAdviseItsValue) {
    const std::size_t before = slave.Served();
    const std::vector<DWORD> tasks = AdviseWhileBusy(blocker, {{"PLC", "4:2", VT_UI2, 2},
                                                               {"PLC", "0:6", VT_BOOL},
                                                               {"PLC", "4:9", VT_UI4},
                                                               {"PLC", "0:9", VT_BOOL},
                                                               {"PLC", "0:7", VT_BOOL},
                                                               {"PLC", "0:24", VT_UI1},
                                                               {"PLC", "4:20", VT_UI2}});
    const std::vector<Result> results = Results::Get().FirstOfEach(7);
    for (const Result& result : results) {
        EXPECT_EQ(result.status, 0u);
    }
    EXPECT_EQ(results[0].data, Values<std::uint16_t>({0x0207, 0x0307}));
    EXPECT_EQ(results[1].data, (Bytes{1, 0}));                   // coil 6
    EXPECT_EQ(results[2].data, Values<std::uint32_t>({0x0A070907}));  // registers 9 and 10, first the low word
    EXPECT_EQ(results[3].data, (Bytes{0, 0}));                   // coil 9
    EXPECT_EQ(results[4].data, (Bytes{0, 0}));                   // coil 7
    EXPECT_EQ(results[5].data, (Bytes{0x84}));                   // coils 26 and 31
    EXPECT_EQ(results[6].data, Values<std::uint16_t>({0x1407}));
    // The blocker's read, one read of registers 2-20 and one of coils 0-31.
    EXPECT_EQ(slave.Served() - before, 3u);
    EndAdvises(tasks);
}

TEST_F(LibmodbusBatchingTest, ABatchPastTheEndOfTheMapFailsEveryMember) {
    const std::size_t before = slave.Served();
    const std::vector<DWORD> tasks = AdviseWhileBusy(blocker, {{"PLC", "4:20", VT_UI2}, {"PLC", "4:40", VT_UI2}});
    for (const Result& result : Results::Get().FirstOfEach(2)) {
        EXPECT_EQ(result.status, 32906u);
    }
    EXPECT_EQ(slave.Served() - before, 2u);
    EndAdvises(tasks);
}

}  // namespace
}  // namespace qy::rudlow::test
