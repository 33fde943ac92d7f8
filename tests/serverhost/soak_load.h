#pragma once
// The soak of a serial server behind the serial kit's relay (tests/serialkit/pty_relay.h): round after round
// the line gets faults drawn from a seeded generator (a byte dropped, corrupted or duplicated in either
// direction, replies split or delayed, or a good line), and many reads, writes and advises are queued on the
// server's items at once. Every task must end with a status: a read or write exactly once, with 0 or one of
// the server's failures; an advise with results each 0 or a failure, the last one the stop's 0x8000. What
// the controller saw is checked on its side: the read items sit at several addresses, each holding its own
// value, and every good read and advise result must be the value its address holds; each round writes a
// value never written before to each of several addresses, and after the round the controller's memory at
// each holds the written value (a write that failed may also have left the old one). Memory is sampled after
// every round: the bytes the allocator has handed out and not had back (the resident size where the
// allocator cannot tell), which must not grow by a result per advise cycle of the run's second half. In a few
// rounds, on a good line, the port is unplugged under the load and plugged in again under its name (the
// relay's Replug): every task still ends once, every advise delivers the controller's value again after the
// replug, and a write and a read of every item then succeed. Run by ./dev soak (label "soak"), under
// AddressSanitizer, whose leak check at exit covers the whole run.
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

#include "framework/base/status_codes.h"
#include "tests/resident_size.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/task_load.h"

namespace qy::test {

// An item of the soak with what the controller holds at its address, read on the controller's side and
// given as the bytes a host reads from the item.
struct SoakPoint {
    DWORD point = 0;
    std::function<HostBytes()> held;
};

// count 16-bit words, wordAt(0) to wordAt(count - 1), as a host reads them: each low byte first.
template <class WordAt>
HostBytes WordsLowByteFirst(std::size_t count, WordAt&& wordAt) {
    HostBytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const auto word = static_cast<std::uint16_t>(wordAt(i));
        bytes.push_back(static_cast<BYTE>(word & 0xFF));
        bytes.push_back(static_cast<BYTE>(word >> 8));
    }
    return bytes;
}

// size bytes of 16-bit words, each (n mod 4096) x 16 + its index mod 16: no two values of different n alike.
inline HostBytes DistinctWords(std::size_t n, std::size_t size) {
    HostBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto word = static_cast<std::uint16_t>((n % 4096) << 4 | (i / 2) % 16);
        bytes[i] = static_cast<BYTE>(i % 2 == 0 ? word & 0xFF : word >> 8);
    }
    return bytes;
}

struct SoakPlan {
    std::vector<SoakPoint> points;       // read and advised, never written: each address its own value
    std::vector<SoakPoint> writePoints;  // each written once a round, at its own address
    // The n-th value written (n from 1) to an item of size bytes, as the host's bytes: a different value
    // for every n. Distinct 16-bit words when not given (DistinctWords).
    std::function<HostBytes(std::size_t n, std::size_t size)> writeValue;
    std::function<bool(DWORD status)> isFailure;  // a status a damaged line may give
    // Forgets the test's own record of what the controller received, which grows with every request; run
    // after each round, before memory is sampled. None: the controller keeps no such record.
    std::function<void()> forgetRecords;
    std::size_t rounds = 40;
    std::size_t reads = 10;  // per round
    std::size_t advises = 10;
    std::uint32_t seed = 20261217;
    // The rounds whose port is unplugged and plugged in again, one in each half of the run so that the memory
    // bound spans them, and how long the port stays out.
    std::vector<std::size_t> unplugRounds = {10, 30};
    std::chrono::milliseconds unplugPause{300};
};

struct SoakFigures {
    std::size_t reads = 0;
    std::size_t writes = 0;
    std::size_t advises = 0;
    std::size_t adviseResults = 0;
    std::size_t failed = 0;  // results with one of the failures
    std::size_t replugs = 0;
    std::vector<std::size_t> memory;          // after each round, in bytes (see MemoryInUse)
    std::vector<std::size_t> cyclesByRound;   // advise results of each round
};

// The allocator's own count of the bytes it has handed out and not had back, under a sanitizer: unlike the
// resident size it does not include the freed memory a sanitizer holds back in quarantine, so a few bytes
// kept per advise cycle show. Weak, so a build without a sanitizer links and falls back on the resident size.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// The memory in use, in bytes, and whether it is the allocator's exact count.
inline std::size_t MemoryInUse(bool& exact) {
    exact = __sanitizer_get_current_allocated_bytes != nullptr;
    return exact ? __sanitizer_get_current_allocated_bytes() : ResidentKiB() * 1024;
}

// Less than any result kept for good costs (a queued completion request alone holds a counted task
// reference, a status and a time stamp).
inline constexpr std::size_t kBytesPerKeptResult = 16;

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

// Starts one read or write and waits for its one result: status 0xFFFFFFFF when it could not be started or
// never delivered (each fails the test).
template <class Call>
Result AwaitOneTask(const VexaApi& api, DWORD userData, Call&& call) {
    DWORD task = 0;
    EXPECT_EQ(call(userData, task), 0u) << "task " << userData;
    if (task == 0 || !Results::Get().WaitFor(userData, 1, std::chrono::milliseconds(60'000))) {
        ADD_FAILURE() << "task " << userData << " delivered nothing";
        return {0xFFFFFFFF, {}};
    }
    api.Wait(task, 10'000);
    EXPECT_EQ(api.Clear(task), 0u);
    return Results::Get().Of(userData).front();
}

// After a replug, each advise (user data first to last) delivers a good result again: the first result with
// status 0 after those it had given by the replug, waited for through at most 1000 results.
inline void ExpectAdvisesRecover(DWORD first, DWORD last) {
    for (DWORD d = first; d <= last; ++d) {
        const std::size_t from = Results::Get().Of(d).size();
        bool recovered = false;
        for (std::size_t seen = from; seen < from + 1000 && !recovered; ++seen) {
            if (!Results::Get().WaitFor(d, seen + 1, std::chrono::milliseconds(60'000))) break;
            recovered = Results::Get().Of(d)[seen].status == 0;
        }
        EXPECT_TRUE(recovered) << "advise " << d << " never delivered a value after the port came back";
    }
}

// After a replug on a good line: a new value written to every write item reaches the controller, and every
// read item reads the controller's value. User data from *data + 1 on.
inline void ExpectItemsRecover(const VexaApi& api, DWORD completion, const SoakPlan& plan,
                               const std::vector<HostBytes>& heldValue, std::size_t& written, DWORD& data) {
    for (const SoakPoint& item : plan.writePoints) {
        const std::size_t size = item.held().size();
        ++written;
        HostBytes value = plan.writeValue ? plan.writeValue(written, size) : DistinctWords(written, size);
        const Result result = AwaitOneTask(api, ++data, [&](DWORD userData, DWORD& task) {
            return api.WriteA(item.point, value.data(), static_cast<DWORD>(value.size()), completion, userData, &task);
        });
        EXPECT_EQ(result.status, 0u) << "a write after the replug";
        EXPECT_EQ(item.held(), value) << "the controller after a write that followed the replug";
    }
    for (std::size_t at = 0; at < plan.points.size(); ++at) {
        HostBytes buffer(heldValue[at].size(), 0xA5);
        const Result result = AwaitOneTask(api, ++data, [&](DWORD userData, DWORD& task) {
            return api.ReadA(plan.points[at].point, buffer.data(), static_cast<DWORD>(buffer.size()), completion,
                             userData, &task);
        });
        EXPECT_EQ(result.status, 0u) << "a read after the replug";
        EXPECT_EQ(result.data, heldValue[at]) << "a read after the replug";
    }
}

inline void RunSoakRounds(const VexaApi& api, serialkit::PtyRelay& relay, DWORD completion, const SoakPlan& plan,
                          SoakFigures& figures) {
    std::mt19937 random(plan.seed);
    bool unplugRound = false;
    // While the port is out a transfer fails as the device went (32800) or as it cannot be opened (32830), and
    // at once: an advise's cycles may then outrun the delivery of its results (32807).
    const auto allowed = [&](DWORD status) {
        return status == 0 || plan.isFailure(status) ||
               (unplugRound && (status == status::kGeneralFailure || status == status::kNetworkConnectionFailed ||
                                status == status::kTaskBufferOverflow));
    };
    std::vector<HostBytes> heldValue;  // what each read item's address holds, which no write changes
    for (const SoakPoint& point : plan.points) heldValue.push_back(point.held());
    std::size_t written = 0;  // values written so far
    for (std::size_t round = 0; round < plan.rounds; ++round) {
        SCOPED_TRACE(round);
        Results::Get().Clear();
        unplugRound = std::find(plan.unplugRounds.begin(), plan.unplugRounds.end(), round) != plan.unplugRounds.end();
        // The faults are drawn every round, so a replug leaves the other rounds' lines as they were.
        const std::vector<serialkit::RelayRule> faults = RandomLineFaults(random);
        relay.SetRules(unplugRound ? std::vector<serialkit::RelayRule>{} : faults);
        std::deque<HostBytes> buffers;
        std::vector<DWORD> tasks;
        std::vector<std::size_t> pointOf;  // by user data - 1: the index of the task's item in its list
        DWORD data = 0;
        const auto start = [&](const std::vector<SoakPoint>& points, std::size_t at, HostBytes buffer, auto&& call) {
            buffers.push_back(std::move(buffer));
            DWORD task = 0;
            ASSERT_EQ(call(points[at].point, buffers.back(), ++data, task), 0u);
            tasks.push_back(task);
            pointOf.push_back(at);
        };
        const DWORD firstRead = data + 1;
        for (std::size_t i = 0; i < plan.reads; ++i) {
            const std::size_t at = (round + i) % plan.points.size();
            start(plan.points, at, HostBytes(heldValue[at].size(), 0xA5), [&](DWORD point, HostBytes& buffer, DWORD userData, DWORD& task) {
                return api.ReadA(point, buffer.data(), static_cast<DWORD>(buffer.size()), completion, userData, &task);
            });
        }
        const DWORD firstWrite = data + 1;
        std::vector<HostBytes> before;  // each write item's address before the round, and the value sent to it
        std::vector<HostBytes> sent;
        for (std::size_t at = 0; at < plan.writePoints.size(); ++at) {
            before.push_back(plan.writePoints[at].held());
            ++written;
            sent.push_back(plan.writeValue ? plan.writeValue(written, before.back().size())
                                           : DistinctWords(written, before.back().size()));
            start(plan.writePoints, at, sent.back(), [&](DWORD point, HostBytes& buffer, DWORD userData, DWORD& task) {
                return api.WriteA(point, buffer.data(), static_cast<DWORD>(buffer.size()), completion, userData, &task);
            });
        }
        const DWORD firstAdvise = data + 1;
        for (std::size_t i = 0; i < plan.advises; ++i) {
            const std::size_t at = (round + 3 * i) % plan.points.size();
            start(plan.points, at, HostBytes(heldValue[at].size(), 0x5A), [&](DWORD point, HostBytes& buffer, DWORD userData, DWORD& task) {
                return api.Advise(point, 10, FALSE, buffer.data(), static_cast<DWORD>(buffer.size()), completion, userData, &task);
            });
        }
        if (::testing::Test::HasFatalFailure()) return;
        if (unplugRound) {
            ASSERT_TRUE(relay.Replug(plan.unplugPause)) << "the relay could not plug the port in again";
            ++figures.replugs;
            ExpectAdvisesRecover(firstAdvise, data);
        }
        // Every task delivers once (an advise at least one cycle) before the advises are stopped.
        for (DWORD d = firstRead; d <= data; ++d) {
            ASSERT_TRUE(Results::Get().WaitFor(d, 1, std::chrono::milliseconds(120'000))) << "task " << d;
        }
        // Reads and writes have ended (their wait gives their own status); the advises are stopped.
        const std::size_t once = firstAdvise - firstRead;
        for (std::size_t i = 0; i < once && i < tasks.size(); ++i) {
            api.Wait(tasks[i], 10'000);
            EXPECT_EQ(api.Clear(tasks[i]), 0u);
        }
        EndTasks(api, std::vector<DWORD>(tasks.begin() + static_cast<std::ptrdiff_t>(std::min(once, tasks.size())),
                                         tasks.end()));
        std::size_t cycles = 0;
        for (DWORD d = firstRead; d <= data; ++d) {
            SCOPED_TRACE(::testing::Message() << "task " << d);
            const std::vector<Result> results = Results::Get().Of(d);
            ASSERT_FALSE(results.empty());
            const std::size_t at = pointOf[d - 1];
            if (d >= firstWrite && d < firstAdvise) {
                EXPECT_EQ(results.size(), 1u);
                const DWORD status = results.front().status;
                EXPECT_TRUE(allowed(status)) << status;
                const HostBytes now = plan.writePoints[at].held();
                if (status == 0) {
                    EXPECT_EQ(now, sent[at]) << "a write that reported success left the controller otherwise";
                } else {
                    EXPECT_TRUE(now == sent[at] || now == before[at]) << "a failed write left neither value";
                }
                figures.failed += status != 0;
                figures.writes += 1;
                continue;
            }
            const std::size_t last = d < firstWrite ? results.size() : results.size() - 1;
            if (d < firstWrite) {
                EXPECT_EQ(results.size(), 1u);
            } else {
                EXPECT_EQ(results.back().status, kStopStatus) << "advise";
            }
            for (std::size_t i = 0; i < last; ++i) {
                EXPECT_TRUE(allowed(results[i].status)) << results[i].status;
                if (results[i].status == 0) {
                    EXPECT_EQ(results[i].data, heldValue[at]) << "result " << i << " differs from the controller's memory";
                }
                figures.failed += results[i].status != 0;
            }
            if (d < firstWrite) {
                figures.reads += 1;
            } else {
                figures.advises += 1;
                cycles += last;
            }
        }
        figures.adviseResults += cycles;
        figures.cyclesByRound.push_back(cycles);
        if (unplugRound) ExpectItemsRecover(api, completion, plan, heldValue, written, data);
        relay.ClearLog();  // the test's own record of the line, not the server's memory
        if (plan.forgetRecords) plan.forgetRecords();
        Results::Get().Clear();
        bool exact = false;
        figures.memory.push_back(MemoryInUse(exact));
    }
    // Once the line is good again an item reads the controller's value (a first read may still meet the
    // last round's leftovers).
    relay.SetRules({});
    Result last{0xFFFFFFFF, {}};
    for (DWORD attempt = 1; attempt <= 3 && last.status != 0; ++attempt) {
        Results::Get().Clear();
        HostBytes buffer(heldValue.front().size());
        DWORD task = 0;
        ASSERT_EQ(api.ReadA(plan.points.front().point, buffer.data(), static_cast<DWORD>(buffer.size()), completion,
                            attempt, &task),
                  0u);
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
    EXPECT_EQ(last.data, heldValue.front());
}

// The memory samples of the rounds: the largest of the second half may exceed that of the first half (whose
// rounds fill the allocators' caches) by less than a kept result for every advise cycle of the second half.
// Returns the figures as text.
inline std::string ExpectNoGrowthPerCycle(const SoakFigures& figures) {
    const std::vector<std::size_t>& memory = figures.memory;
    if (memory.size() < 4) {
        ADD_FAILURE() << "too few samples of memory";
        return {};
    }
    bool exact = false;
    MemoryInUse(exact);
    const auto half = static_cast<std::ptrdiff_t>(memory.size() / 2);
    std::size_t cycles = 0;
    for (auto c = figures.cyclesByRound.begin() + half; c != figures.cyclesByRound.end(); ++c) cycles += *c;
    // The resident size moves in pages and with the allocator's caches: it can only see a larger leak.
    const std::size_t slack = exact ? cycles * kBytesPerKeptResult : std::size_t{16} << 20;
    const std::size_t first = *std::max_element(memory.begin(), memory.begin() + half);
    const std::size_t second = *std::max_element(memory.begin() + half, memory.end());
    EXPECT_LT(second, first + slack) << "memory grew by " << (second - first) << " bytes over " << cycles
                                     << " advise cycles; by round: " << ::testing::PrintToString(memory);
    char text[200];
    std::snprintf(text, sizeof text, "%s in use: max of first half %zu, max of second half %zu (bound %zu over %zu cycles)",
                  exact ? "allocated bytes" : "resident bytes", first, second, first + slack, cycles);
    return text;
}

// Runs the plan's rounds through relay, then prints the figures as "soak <name>: ..." and checks that memory
// did not grow with the advise cycles.
inline void RunSoak(const char* name, const VexaApi& api, serialkit::PtyRelay& relay, DWORD completion,
                    const SoakPlan& plan) {
    SoakFigures figures;
    RunSoakRounds(api, relay, completion, plan, figures);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string memory = ExpectNoGrowthPerCycle(figures);
    std::printf("soak %s: %zu rounds, %zu reads, %zu writes, %zu advises (%zu cycles), %zu failures on the line, "
                "%zu replugs; %s\n",
                name, figures.memory.size(), figures.reads, figures.writes, figures.advises,
                figures.adviseResults, figures.failed, figures.replugs, memory.c_str());
}

}  // namespace qy::test
