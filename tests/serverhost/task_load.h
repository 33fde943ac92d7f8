#pragma once
// Loads a serial server's worker from a test, through the C API, with completions recorded in Results
// (callback_results.h): advises made due together while the worker is held in a transfer (batching tests),
// a mixed queue of reads, writes and advises (termination under load), and one advise run for a few cycles
// and stopped (relay tests). Each check reports through GoogleTest.
//
// Threads: the test's thread; the completions arrive on the server's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <type_traits>
#include <vector>

#include "tests/serverhost/vexa_host.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serverhost/callback_results.h"

namespace qy::test {

inline constexpr DWORD kStopStatus = 0x8000;
inline constexpr DWORD kNeverAgain = 600'000;  // an advise rate no test outlives: one cycle each

// An advise AdviseWhileHeld makes: its point, its rate, and the bytes of its buffer it is given (0: all).
struct HeldAdvise {
    DWORD point = 0;
    DWORD rate = kNeverAgain;
    DWORD size = 0;
};

// Holds the worker in a read of blocker (its reply held at gate, whose held count is held) until each of
// advises is queued, with user data 1, 2, ..., each into a buffer of bufferSize bytes in buffers (which must
// outlive the server); then runs whileHeld (if any), lets the read go and waits for it. The read's user data
// is blockerData. Returns the advises' tasks in order.
inline std::vector<DWORD> AdviseWhileHeld(const VexaApi& api, serialkit::ReplyGate& gate, std::size_t& held,
                                          DWORD blocker, DWORD blockerData, DWORD completion,
                                          const std::vector<HeldAdvise>& advises, std::deque<HostBytes>& buffers,
                                          DWORD bufferSize = 16, const std::function<void()>& whileHeld = {}) {
    gate.Arm(1);
    BYTE scratch[8] = {};
    DWORD read = 0;
    EXPECT_EQ(api.ReadA(blocker, scratch, sizeof scratch, completion, blockerData, &read), 0u);
    EXPECT_TRUE(gate.WaitHeld(++held));
    std::vector<DWORD> tasks;
    for (const HeldAdvise& advise : advises) {
        buffers.emplace_back(bufferSize, 0xEE);
        DWORD task = 0;
        const DWORD size = advise.size != 0 ? std::min(advise.size, bufferSize) : bufferSize;
        EXPECT_EQ(api.Advise(advise.point, advise.rate, FALSE, buffers.back().data(), size, completion,
                             static_cast<DWORD>(tasks.size() + 1), &task),
                  0u);
        tasks.push_back(task);
    }
    if (whileHeld) {
        whileHeld();
    }
    gate.Release();
    EXPECT_EQ(api.Wait(read, 10'000), 0u);
    EXPECT_EQ(api.Clear(read), 0u);
    return tasks;
}

// The first result of each member i of members (user data i + 1), waited for: status 0, and data that begins
// with member.expected. Each check names member.advise.item.
template <class Member>
void ExpectFirstResultsBeginWith(const std::vector<Member>& members) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].advise.item);
        const auto data = static_cast<DWORD>(i + 1);
        ASSERT_TRUE(Results::Get().WaitFor(data, 1));
        const Result first = Results::Get().Of(data).front();
        EXPECT_EQ(first.status, 0u);
        const HostBytes& expected = members[i].expected;
        ASSERT_GE(first.data.size(), expected.size());
        EXPECT_EQ(HostBytes(first.data.begin(), first.data.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                  expected);
    }
}

// Stops, waits for and clears each task.
inline void EndTasks(const VexaApi& api, const std::vector<DWORD>& tasks) {
    for (const DWORD task : tasks) {
        EXPECT_EQ(api.Stop(task), 0u);
        EXPECT_EQ(api.Wait(task, 10'000), 0u);
        EXPECT_EQ(api.Clear(task), 0u);
    }
}

// Each row of a table of batches in turn, under its name: the record cleared; the advises of row.members
// made due together by adviseWhileBusy (given the members' advise requests, it queues them with user data
// 1, 2, ... and returns their tasks); each member's first result as ExpectFirstResultsBeginWith; what the
// peer was asked since, asked(), equal to row.*expectedAsked; the advises ended.
template <class Row, std::size_t N, class AdviseWhileBusy, class Asked, class Expectation>
void ExpectEachRowBatched(const VexaApi& api, const Row (&rows)[N], AdviseWhileBusy&& adviseWhileBusy, Asked&& asked,
                          Expectation Row::*expectedAsked) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Results::Get().Clear();
        std::vector<std::decay_t<decltype(row.members.front().advise)>> advises;
        for (const auto& member : row.members) advises.push_back(member.advise);
        const std::vector<DWORD> tasks = adviseWhileBusy(advises);
        ExpectFirstResultsBeginWith(row.members);
        EXPECT_EQ(asked(), row.*expectedAsked);
        EndTasks(api, tasks);
    }
}

// An advise on point at rate with user data userData, on a buffer of size bytes in buffers (which must outlive
// the server); its task.
inline DWORD AdviseOn(const VexaApi& api, DWORD point, DWORD rate, DWORD completion, DWORD userData, DWORD size,
                      std::deque<HostBytes>& buffers) {
    buffers.emplace_back(size, 0);
    DWORD task = 0;
    EXPECT_EQ(api.Advise(point, rate, FALSE, buffers.back().data(), size, completion, userData, &task), 0u);
    return task;
}

// What the peer was asked holds merged at some point, and from then on nothing else: a batch and the advises
// that joined it cost one request a cycle.
template <class Request>
void ExpectOnlyMergedFromItsFirst(const std::vector<Request>& asked, const Request& merged) {
    const auto first = std::find(asked.begin(), asked.end(), merged);
    ASSERT_NE(first, asked.end()) << "the batch and the later advise never shared a request";
    EXPECT_TRUE(std::all_of(first, asked.end(), [&](const Request& r) { return r == merged; }))
        << "one request per cycle from then on";
}

// Queues count tasks on point with user data 1 to count: every fourth a write (4, 8, ...), every fourth from
// 2 an advise at 10 ms, the others reads, each on a buffer of size bytes in buffers (which must outlive the
// server).
inline void QueueMixedLoad(const VexaApi& api, DWORD point, DWORD completion, DWORD count, DWORD size,
                           std::deque<HostBytes>& buffers) {
    for (DWORD i = 1; i <= count; ++i) {
        buffers.emplace_back(size, 0);
        DWORD task = 0;
        if (i % 4 == 0) {
            ASSERT_EQ(api.WriteA(point, buffers.back().data(), size, completion, i, &task), 0u);
        } else if (i % 4 == 2) {
            ASSERT_EQ(api.Advise(point, 10, FALSE, buffers.back().data(), size, completion, i, &task), 0u);
        } else {
            ASSERT_EQ(api.ReadA(point, buffers.back().data(), size, completion, i, &task), 0u);
        }
    }
}

// Each of user data 1 to count has received exactly one result, the stop status, by now.
inline void ExpectEachStoppedOnce(DWORD count) {
    for (DWORD i = 1; i <= count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Results::Get().WaitFor(i, 1, std::chrono::milliseconds(0))) << "no completion";
        const std::vector<Result> results = Results::Get().Of(i);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(results.back().status, kStopStatus);
    }
}

// TerminateVEXAServer (through terminate) while count tasks of a mixed load wait on point behind a transfer
// that gate holds on the wire: every task ends once, with 0x8000.
template <class Terminate>
void ExpectTerminateUnderLoadStopsAll(const VexaApi& api, serialkit::ReplyGate& gate, DWORD point, DWORD completion,
                                      DWORD count, DWORD size, Terminate&& terminate) {
    Results::Get().Clear();
    std::deque<HostBytes> buffers;
    gate.Arm(1);
    QueueMixedLoad(api, point, completion, count, size, buffers);
    const bool held = gate.WaitHeld(1);
    EXPECT_TRUE(held) << "no transfer reached the controller";
    // Terminated in any case: the queued tasks write into buffers, which go with this function.
    EXPECT_EQ(terminate(), 0u);
    if (held) ExpectEachStoppedOnce(count);
}

// An advise on point (user data data, 10 ms, size bytes) run for at least two cycles and stopped: the last
// result is the stop status, every earlier one 0 or one of failures.
inline void ExpectAdviseCyclesEndWithAStatus(const VexaApi& api, DWORD point, DWORD completion, DWORD data,
                                             DWORD size, const std::set<DWORD>& failures) {
    Results::Get().Clear();
    std::vector<BYTE> buffer(size, 0);
    DWORD advise = 0;
    ASSERT_EQ(api.Advise(point, 10, FALSE, buffer.data(), size, completion, data, &advise), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(data, 2, std::chrono::milliseconds(10'000)));
    EndTasks(api, {advise});
    const std::vector<Result> results = Results::Get().Of(data);
    EXPECT_EQ(results.back().status, kStopStatus);
    for (std::size_t i = 0; i + 1 < results.size(); ++i) {
        EXPECT_TRUE(results[i].status == 0 || failures.count(results[i].status) == 1) << results[i].status;
    }
}

}  // namespace qy::test
