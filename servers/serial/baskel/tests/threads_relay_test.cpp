// The Host Link server against the controller simulator behind the serial kit's relay, which drops,
// corrupts, splits and delays bytes: every read, write and advise (long enough to take two frames each way,
// with their CR handshakes) still ends with a status (no hang, no lost completion), the line recovers once
// the faults stop, and TerminateVEXAServer under load ends every queued task with 0x8000.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/baskel/tests/baskel_relay_fixture.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/callback_results.h"

namespace qy::baskel::test {
namespace {

using baskel_test::HostLinkSimulator;
using baskel_test::SimController;
using qy::test::AdviseOneCycle;
using qy::test::Result;
using qy::test::Results;
using namespace std::chrono_literals;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::RelayRule;

constexpr DWORD kStopped = 0x8000;

class RelayTest : public RelayFixture {};

TEST_F(RelayTest, EveryTransferEndsWithAStatusThroughABadLine) {
    const Bytes stored = StoredBytes();
    struct Row {
        const char* name;
        std::vector<RelayRule> rules;
        bool delivered = false;  // the line loses nothing: every transfer succeeds; else the read fails
    } rows[] = {
        {"replies dropped", {{.direction = Direction::ToOurs, .fault = Fault::Drop}}},
        {"requests dropped", {{.direction = Direction::ToPeer, .fault = Fault::Drop}}},
        {"first reply byte dropped", {{.direction = Direction::ToOurs, .fault = Fault::Drop, .from = 0, .count = 1}}},
        {"a reply data byte dropped",
         {{.direction = Direction::ToOurs, .fault = Fault::Drop, .from = 9, .count = 1}}},
        {"the first reply's last byte dropped",
         {{.direction = Direction::ToOurs, .fault = Fault::Drop, .frame = 0, .from = 129, .count = 1}}},
        {"reply data corrupted", {{.direction = Direction::ToOurs, .fault = Fault::Corrupt, .from = 8, .count = 1}}},
        {"reply head corrupted",
         {{.direction = Direction::ToOurs, .fault = Fault::Corrupt, .from = 0, .count = 1, .mask = 0x80}}},
        {"end code corrupted",
         {{.direction = Direction::ToOurs, .fault = Fault::Corrupt, .from = 6, .count = 1, .mask = 0x04}}},
        {"request corrupted", {{.direction = Direction::ToPeer, .fault = Fault::Corrupt, .from = 6, .count = 1}}},
        {"request header corrupted",
         {{.direction = Direction::ToPeer, .fault = Fault::Corrupt, .from = 3, .count = 1, .mask = 0x20}}},
        {"the go-ahead CR dropped", {{.direction = Direction::ToPeer, .fault = Fault::Drop, .frame = 1}}},
        {"reply split past the time-out",
         {{.direction = Direction::ToOurs, .fault = Fault::Split, .from = 3, .count = 1, .pause = 2 * kTimeoutMs * 1ms}}},
        {"reply split within the time-out",
         {{.direction = Direction::ToOurs, .fault = Fault::Split, .from = 2, .count = 1, .pause = 20ms}},
         true},
        {"reply delayed", {{.direction = Direction::ToOurs, .fault = Fault::Delay, .pause = 40ms}}, true},
        {"reply bytes doubled", {{.direction = Direction::ToOurs, .fault = Fault::Duplicate, .from = 1, .count = 2}}},
    };
    DWORD next = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.SetRules(row.rules);
        const Outcome read = ReadOnce(words_, 2 * kWords);
        EXPECT_TRUE(IsLineStatus(read.status)) << read.status;
        EXPECT_EQ(read.status == 0, row.delivered) << read.status;
        if (read.status == 0) {
            EXPECT_EQ(read.data, stored);
        }
        // The controller's words are written back as they are, so a write that gets through changes nothing.
        const DWORD wrote = WriteOnce(words_, stored);
        EXPECT_TRUE(IsLineStatus(wrote)) << wrote;
        if (row.delivered) {
            EXPECT_EQ(wrote, 0u);
        }

        Bytes buffer(2 * kWords);
        const std::vector<Result> advised = AdviseOneCycle(api(), words_, buffer, completion_, next++);
        ASSERT_GE(advised.size(), 2u);
        EXPECT_TRUE(IsLineStatus(advised.front().status)) << advised.front().status;
        if (row.delivered) {
            EXPECT_EQ(advised.front().status, 0u);
        }
        if (advised.front().status == 0) {
            EXPECT_EQ(advised.front().data, stored);
        }
        EXPECT_EQ(advised.back().status, kStopped);

        // The rest of a reply split past the time-out may still fail a later transfer; then reads are good.
        relay.SetRules({});
        const Outcome recovered = ReadUntilGood(words_, 2 * kWords, IsLineStatus);
        EXPECT_EQ(recovered.status, 0u);
        EXPECT_EQ(recovered.data, stored);
    }
    sim.Edit(0, [](SimController& c) {
        for (DWORD i = 0; i < kWords; ++i) EXPECT_EQ(c.Area("DM")[kBase + i], Stored(i)) << i;
    });
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    ASSERT_EQ(ReadOnce(words_, 2 * kWords).status, 0u);
    const DWORD near = Point("PLC", "DM:150", VT_UI2);
    const DWORD bit = Point("PLC", "DM:101:2", VT_BOOL);
    relay.SetRules({{.direction = Direction::ToOurs, .fault = Fault::Delay, .pause = 5ms}});
    sim.Gate().Arm(1);
    constexpr DWORD kTasks = 40;
    std::deque<Bytes> buffers;
    buffers.emplace_back(2 * kWords);
    DWORD task = 0;
    ASSERT_EQ(api().ReadA(words_, buffers.back().data(), 2 * kWords, completion_, 1, &task), 0u);
    ASSERT_TRUE(sim.Gate().WaitHeld(1));  // the worker is in a transfer
    // Reads, writes and advises that the worker would batch (one area, one rate, within Max Transfer).
    for (DWORD data = 2; data <= kTasks; ++data) {
        buffers.emplace_back(StoredBytes());
        BYTE* buffer = buffers.back().data();
        switch (data % 4) {
            case 0: ASSERT_EQ(api().WriteA(words_, buffer, 2 * kWords, completion_, data, &task), 0u); break;
            case 1: ASSERT_EQ(api().ReadA(near, buffer, 2, completion_, data, &task), 0u); break;
            case 2: ASSERT_EQ(api().Advise(near, 10, FALSE, buffer, 2, completion_, data, &task), 0u); break;
            default: ASSERT_EQ(api().Advise(bit, 10, FALSE, buffer, 2, completion_, data, &task), 0u); break;
        }
    }
    EXPECT_EQ(Terminate(), 0u);
    sim.Gate().Open();
    // The transfer in progress is cancelled, everything queued behind it never starts: all end with 0x8000.
    for (DWORD data = 1; data <= kTasks; ++data) {
        SCOPED_TRACE(data);
        ASSERT_TRUE(Results::Get().WaitFor(data, 1)) << "no completion";
        const std::vector<Result> results = Results::Get().Of(data);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(results.back().status, kStopped);
    }
}

}  // namespace
}  // namespace qy::baskel::test
