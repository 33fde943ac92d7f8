#pragma once
// The checks every serial server's relay test makes, over a server's test host: through the serial kit's
// relay (bytes dropped, corrupted, duplicated, split, delayed) every read, write and advise still ends with
// a status (no hang, no lost completion) and the point stays usable once the line is good again; and
// TerminateVEXAServer under load ends every queued task with 0x8000. HostTest is a server's
// SerialHostTest fixture; the callbacks are recorded in Results (callback_results.h).
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <set>
#include <vector>

#include "tests/serialkit/pty_relay.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serverhost/callback_results.h"

namespace qy::test {

template <class HostTest>
class RelayChecks : public HostTest {
protected:
    static constexpr DWORD kStopped = 0x8000;

    struct RelayRow {
        const char* name;
        std::vector<serialkit::RelayRule> rules;
        bool delivered;  // the line loses nothing: every transfer succeeds
    };

    // For each row: two reads and writes of value at point (each 0 or one of failures; all 0 when the row
    // delivers, and at least one failure when it does not), an advise at 10 ms whose cycles end with such
    // statuses and whose stop ends it with 0x8000, then a good read once the rules are cleared.
    void ExpectEveryTransferEnds(serialkit::PtyRelay& relay, DWORD point, const HostBytes& value, DWORD completion,
                                 const std::set<DWORD>& failures, const std::vector<RelayRow>& rows) {
        using namespace std::chrono_literals;
        for (const RelayRow& row : rows) {
            SCOPED_TRACE(row.name);
            relay.SetRules(row.rules);
            int failed = 0;
            for (int i = 0; i < 2; ++i) {
                const auto read = this->ReadOnce(point, static_cast<DWORD>(value.size()));
                const DWORD wrote = this->WriteOnce(point, value);
                if (row.delivered) {
                    EXPECT_EQ(read.status, 0u);
                    EXPECT_EQ(read.data, value);
                    EXPECT_EQ(wrote, 0u);
                } else {
                    EXPECT_TRUE(read.status == 0 || failures.count(read.status) == 1) << read.status;
                    EXPECT_TRUE(wrote == 0 || failures.count(wrote) == 1) << wrote;
                    // A read that succeeds through a damaged line still has the controller's value.
                    if (read.status == 0) {
                        EXPECT_EQ(read.data, value);
                    }
                    failed += (read.status != 0) + (wrote != 0);
                }
            }
            EXPECT_EQ(failed > 0, !row.delivered) << "the fault never reached a transfer";
            Results::Get().Clear();
            HostBytes buffer(value.size());
            DWORD advise = 0;
            ASSERT_EQ(this->api().Advise(point, 10, FALSE, buffer.data(), static_cast<DWORD>(buffer.size()),
                                         completion, 7, &advise),
                      0u);
            ASSERT_TRUE(Results::Get().WaitFor(7, 2, 10'000ms));
            EXPECT_EQ(this->api().Stop(advise), 0u);
            EXPECT_EQ(this->api().Wait(advise, 10'000), 0u);
            EXPECT_EQ(this->api().Clear(advise), 0u);
            const std::vector<Result> results = Results::Get().Of(7);
            EXPECT_EQ(results.back().status, kStopped);
            for (std::size_t i = 0; i + 1 < results.size(); ++i) {
                EXPECT_TRUE(results[i].status == 0 || failures.count(results[i].status) == 1) << results[i].status;
            }
            relay.SetRules({});
            const auto after = this->ReadOnce(point, static_cast<DWORD>(value.size()));
            EXPECT_EQ(after.status, 0u);
            EXPECT_EQ(after.data, value);
        }
    }

    // Queues 40 reads, writes and advises of a 2-byte point (user data 1 to 40) while gate holds the first
    // transfer on the wire, terminates the server, and expects each task to have ended once, with 0x8000.
    void ExpectTerminateEndsQueuedTasks(DWORD point, DWORD completion, serialkit::ReplyGate& gate) {
        using namespace std::chrono_literals;
        constexpr DWORD kTasks = 40;
        std::deque<HostBytes> buffers;
        gate.Arm(1);  // the first transfer (a read) stays on the wire, cancelled by the stop
        for (DWORD i = 1; i <= kTasks; ++i) {
            buffers.emplace_back(2, 0);
            DWORD task = 0;
            if (i % 4 == 0) {
                ASSERT_EQ(this->api().WriteA(point, buffers.back().data(), 2, completion, i, &task), 0u);
            } else if (i % 4 == 2) {
                ASSERT_EQ(this->api().Advise(point, 10, FALSE, buffers.back().data(), 2, completion, i, &task), 0u);
            } else {
                ASSERT_EQ(this->api().ReadA(point, buffers.back().data(), 2, completion, i, &task), 0u);
            }
        }
        ASSERT_TRUE(gate.WaitHeld(1));
        EXPECT_EQ(this->Terminate(), 0u);
        for (DWORD i = 1; i <= kTasks; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(Results::Get().WaitFor(i, 1, 0ms)) << "no completion";
            const std::vector<Result> results = Results::Get().Of(i);
            EXPECT_EQ(results.size(), 1u);
            EXPECT_EQ(results.back().status, kStopped);
        }
    }
};

}  // namespace qy::test
