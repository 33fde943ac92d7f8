#pragma once
// The soak of a serial server behind the serial kit's relay (tests/serialkit/pty_relay.h): round after round
// the line gets faults drawn from a seeded generator (a byte dropped, corrupted or duplicated in either
// direction, replies split or delayed, or a good line), and many reads, writes and advises are queued on the
// server's items at once. Every task must end with a status: a read or write exactly once, with 0 or one of
// the server's failures (a good read with the controller's value); an advise with results each 0 or a
// failure, the last one the stop's 0x8000. Resident size is sampled after every round. Run by ./dev soak
// (label "soak"), under AddressSanitizer, whose leak check at exit covers the whole run.
//
// Threads: the test's thread; completions arrive on the server's and are recorded in Results.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/resident_size.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/task_load.h"

namespace qy::test {

struct SoakPlan {
    std::vector<DWORD> points;       // items that each hold value at the controller
    std::vector<DWORD> writePoints;  // where the writes go; the points when empty
    HostBytes value;            // what the writes write back, and what a good read returns
    std::function<bool(DWORD status)> isFailure;  // a status a damaged line may give
    std::size_t rounds = 40;
    std::size_t reads = 10;  // per round
    std::size_t writes = 5;
    std::size_t advises = 10;
    std::uint32_t seed = 20261217;
};

struct SoakFigures {
    std::size_t reads = 0;
    std::size_t writes = 0;
    std::size_t advises = 0;
    std::size_t adviseResults = 0;
    std::size_t failed = 0;  // results with one of the failures
    std::vector<std::size_t> residentKiB;  // after each round
};

// One round's line: at most one fault, at a random place in every frame that follows.
inline std::vector<serialkit::RelayRule> RandomLineFaults(std::mt19937& random) {
    using serialkit::Direction;
    using serialkit::Fault;
    std::uniform_int_distribution<int> kind(0, 6);
    std::uniform_int_distribution<std::size_t> index(0, 12);
    std::uniform_int_distribution<int> mask(1, 255);
    const Direction direction = random() % 4 == 0 ? Direction::ToPeer : Direction::ToOurs;
    serialkit::RelayRule rule{direction, Fault::Drop, {}, index(random), 1};
    switch (kind(random)) {
        case 0:
            return {};
        case 1:
            rule.fault = Fault::Drop;
            break;
        case 2:
            rule.fault = Fault::Corrupt;
            rule.mask = static_cast<std::uint8_t>(mask(random));
            break;
        case 3:
            rule.fault = Fault::Duplicate;
            break;
        case 4:
            rule = {Direction::ToOurs, Fault::Split, {}, index(random), 1, std::chrono::milliseconds(30)};
            break;
        case 5:
            rule = {Direction::ToOurs, Fault::Delay, {}, 0, serialkit::kEveryByte, std::chrono::milliseconds(20)};
            break;
        default:
            rule = {direction, Fault::Drop, {}, 0, serialkit::kEveryByte};  // a dead line
            break;
    }
    return {rule};
}

inline void RunSoakRounds(const VexaApi& api, serialkit::PtyRelay& relay, DWORD completion, const SoakPlan& plan,
                          SoakFigures& figures) {
    std::mt19937 random(plan.seed);
    const auto size = static_cast<DWORD>(plan.value.size());
    const auto allowed = [&](DWORD status) { return status == 0 || plan.isFailure(status); };
    for (std::size_t round = 0; round < plan.rounds; ++round) {
        SCOPED_TRACE(round);
        Results::Get().Clear();
        relay.SetRules(RandomLineFaults(random));
        std::deque<HostBytes> buffers;
        std::vector<DWORD> tasks;
        DWORD data = 0;
        const auto queue = [&](const std::vector<DWORD>& points, std::size_t count, auto&& start) {
            for (std::size_t i = 0; i < count; ++i) {
                const DWORD point = points[(data + i) % points.size()];
                buffers.push_back(plan.value);
                DWORD task = 0;
                ASSERT_EQ(start(point, buffers.back(), ++data, task), 0u);
                tasks.push_back(task);
            }
        };
        const DWORD firstRead = data + 1;
        queue(plan.points, plan.reads, [&](DWORD point, HostBytes& buffer, DWORD userData, DWORD& task) {
            return api.ReadA(point, buffer.data(), size, completion, userData, &task);
        });
        const DWORD firstWrite = data + 1;
        queue(plan.writePoints.empty() ? plan.points : plan.writePoints, plan.writes, [&](DWORD point, HostBytes& buffer, DWORD userData, DWORD& task) {
            return api.WriteA(point, buffer.data(), size, completion, userData, &task);
        });
        const DWORD firstAdvise = data + 1;
        queue(plan.points, plan.advises, [&](DWORD point, HostBytes& buffer, DWORD userData, DWORD& task) {
            return api.Advise(point, 10, FALSE, buffer.data(), size, completion, userData, &task);
        });
        if (::testing::Test::HasFatalFailure()) return;
        // Every task delivers once (an advise at least one cycle) before the advises are stopped.
        for (DWORD d = firstRead; d <= data; ++d) {
            ASSERT_TRUE(Results::Get().WaitFor(d, 1, std::chrono::milliseconds(120'000))) << "task " << d;
        }
        // Reads and writes have ended (their wait gives their own status); the advises are stopped.
        const std::size_t once = plan.reads + plan.writes;
        for (std::size_t i = 0; i < once && i < tasks.size(); ++i) {
            api.Wait(tasks[i], 10'000);
            EXPECT_EQ(api.Clear(tasks[i]), 0u);
        }
        EndTasks(api, std::vector<DWORD>(tasks.begin() + static_cast<std::ptrdiff_t>(std::min(once, tasks.size())),
                                         tasks.end()));
        for (DWORD d = firstRead; d <= data; ++d) {
            const std::vector<Result> results = Results::Get().Of(d);
            ASSERT_FALSE(results.empty());
            if (d < firstAdvise) {
                EXPECT_EQ(results.size(), 1u) << "task " << d;
                EXPECT_TRUE(allowed(results.front().status)) << results.front().status;
                if (d < firstWrite && results.front().status == 0) {
                    EXPECT_EQ(results.front().data, plan.value);
                }
                figures.failed += results.front().status != 0;
                (d < firstWrite ? figures.reads : figures.writes) += 1;
                continue;
            }
            EXPECT_EQ(results.back().status, kStopStatus) << "advise " << d;
            for (std::size_t i = 0; i + 1 < results.size(); ++i) {
                EXPECT_TRUE(allowed(results[i].status)) << results[i].status;
                figures.failed += results[i].status != 0;
            }
            figures.advises += 1;
            figures.adviseResults += results.size() - 1;
        }
        relay.ClearLog();  // the test's own record of the line, not the server's memory
        figures.residentKiB.push_back(ResidentKiB());
    }
    // Once the line is good again an item reads the controller's value (a first read may still meet the
    // last round's leftovers).
    relay.SetRules({});
    Result last{0xFFFFFFFF, {}};
    for (DWORD attempt = 1; attempt <= 3 && last.status != 0; ++attempt) {
        Results::Get().Clear();
        HostBytes buffer(plan.value.size());
        DWORD task = 0;
        ASSERT_EQ(api.ReadA(plan.points.front(), buffer.data(), size, completion, attempt, &task), 0u);
        ASSERT_TRUE(Results::Get().WaitFor(attempt, 1, std::chrono::milliseconds(60'000)));
        api.Wait(task, 10'000);
        EXPECT_EQ(api.Clear(task), 0u);
        last = Results::Get().Of(attempt).front();
    }
    const auto tail = [&](serialkit::Direction direction) {
        const serialkit::Bytes bytes = relay.Received(direction);
        std::string hex;
        for (std::size_t i = bytes.size() > 48 ? bytes.size() - 48 : 0; i < bytes.size(); ++i) {
            char text[4];
            std::snprintf(text, sizeof text, "%02X ", bytes[i]);
            hex += text;
        }
        return hex;
    };
    EXPECT_EQ(last.status, 0u) << "the item did not recover on a good line; last bytes to the controller: "
                               << tail(serialkit::Direction::ToPeer)
                               << "; from it: " << tail(serialkit::Direction::ToOurs);
    EXPECT_EQ(last.data, plan.value);
}

// Runs the plan's rounds through relay, then prints the figures as "soak <name>: ..." and checks that memory
// stayed flat.
inline void RunSoak(const char* name, const VexaApi& api, serialkit::PtyRelay& relay, DWORD completion,
                    const SoakPlan& plan) {
    SoakFigures figures;
    RunSoakRounds(api, relay, completion, plan, figures);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string resident = ExpectFlat(figures.residentKiB);
    std::printf("soak %s: %zu rounds, %zu reads, %zu writes, %zu advises (%zu cycles), %zu failures on the line; %s\n",
                name, figures.residentKiB.size(), figures.reads, figures.writes, figures.advises,
                figures.adviseResults, figures.failed, resident.c_str());
}

}  // namespace qy::test
