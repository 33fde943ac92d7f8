// The Optomux server against the controller simulator behind the serial kit's relay, which drops,
// corrupts, splits and delays bytes: every read, write and advise still ends with a status (no hang, no
// lost completion), the line recovers once the faults stop, and TerminateVEXAServer under load ends every
// queued task with 0x8000.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/velbrin/tests/velbrin_relay_fixture.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/callback_results.h"

namespace qy::velbrin::test {
namespace {

using qy::test::AdviseOneCycle;
using qy::test::Result;
using qy::test::Results;
using namespace std::chrono_literals;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::RelayRule;
using velbrin_test::OptomuxSimulator;
using velbrin_test::SimUnit;

constexpr DWORD kStopped = 0x8000;

class RelayTest : public RelayFixture {};

TEST_F(RelayTest, EveryTransferEndsWithAStatusThroughABadLine) {
    const DWORD input = Point("Ana", "16:3", VT_I4);
    const DWORD output = Point("Ana", "17:4", VT_I4);
    struct Row {
        const char* name;
        std::vector<RelayRule> rules;
    } rows[] = {
        {"replies dropped", {{.direction = Direction::ToOurs, .fault = Fault::Drop}}},
        {"requests dropped", {{.direction = Direction::ToPeer, .fault = Fault::Drop}}},
        {"last reply byte dropped", {{.direction = Direction::ToOurs, .fault = Fault::Drop, .from = 7, .count = 1}}},
        {"first reply byte dropped", {{.direction = Direction::ToOurs, .fault = Fault::Drop, .from = 0, .count = 1}}},
        {"reply data corrupted", {{.direction = Direction::ToOurs, .fault = Fault::Corrupt, .from = 2, .count = 1}}},
        {"reply head corrupted", {{.direction = Direction::ToOurs, .fault = Fault::Corrupt, .from = 0, .count = 1,
                                   .mask = 0x80}}},
        {"request corrupted", {{.direction = Direction::ToPeer, .fault = Fault::Corrupt, .from = 3, .count = 1}}},
        {"reply split past the time-out",
         {{.direction = Direction::ToOurs, .fault = Fault::Split, .from = 3, .count = 1, .pause = 2 * kTimeoutMs * 1ms}}},
        {"reply split within the time-out",
         {{.direction = Direction::ToOurs, .fault = Fault::Split, .from = 2, .count = 1, .pause = 20ms}}},
        {"reply delayed", {{.direction = Direction::ToOurs, .fault = Fault::Delay, .pause = 40ms}}},
        {"reply bytes doubled", {{.direction = Direction::ToOurs, .fault = Fault::Duplicate, .from = 1, .count = 2}}},
    };
    DWORD next = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.SetRules(row.rules);
        const Outcome read = ReadOnce(input, 4);
        EXPECT_TRUE(IsLineStatus(read.status)) << read.status;
        if (read.status == 0) {
            EXPECT_EQ(ValueOf<std::int32_t>(read.data), 0x321);
        }
        EXPECT_TRUE(IsLineStatus(WriteOnce(output, BytesOf<std::int32_t>(0x123)))) ;

        Bytes buffer(4);
        const std::vector<Result> advised = AdviseOneCycle(api(), input, buffer, completion_, next++);
        ASSERT_FALSE(advised.empty());
        EXPECT_TRUE(IsLineStatus(advised.front().status)) << advised.front().status;

        // The rest of a reply split past the time-out still comes, into a later transfer, which it may fail
        // (that transfer's purge ran before it arrived); once it has passed, reads are good again.
        relay.SetRules({});
        const Outcome recovered = ReadUntilGood(input, 4, IsLineStatus);
        EXPECT_EQ(recovered.status, 0u);
        EXPECT_EQ(ValueOf<std::int32_t>(recovered.data), 0x321);
    }
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    const DWORD input = Point("Ana", "16:3", VT_I4);
    ASSERT_EQ(ReadOnce(input, 4).status, 0u);
    relay.SetRules({{.direction = Direction::ToOurs, .fault = Fault::Delay, .pause = 5ms}});
    sim.Gate().Arm(1);
    constexpr DWORD kTasks = 40;
    std::vector<std::array<BYTE, 4>> buffers(kTasks);
    DWORD task = 0;
    ASSERT_EQ(api().ReadA(input, buffers[0].data(), 4, completion_, 1, &task), 0u);
    ASSERT_TRUE(sim.Gate().WaitHeld(1));  // the worker is in a transfer
    for (DWORD i = 1; i < kTasks; ++i) {
        if (i % 2 == 0) {
            ASSERT_EQ(api().ReadA(input, buffers[i].data(), 4, completion_, i + 1, &task), 0u);
        } else {
            ASSERT_EQ(api().Advise(input, 10, FALSE, buffers[i].data(), 4, completion_, i + 1, &task), 0u);
        }
    }
    EXPECT_EQ(api().TerminateVEXAServer(), 0u);
    started_ = false;
    sim.Gate().Open();
    // The transfer in progress is cancelled, everything queued behind it never starts: all end with 0x8000.
    for (DWORD data = 1; data <= kTasks; ++data) {
        ASSERT_TRUE(Results::Get().WaitFor(data, 1)) << data;
        EXPECT_EQ(Results::Get().Of(data).back().status, kStopped) << data;
    }
}

}  // namespace
}  // namespace qy::velbrin::test
