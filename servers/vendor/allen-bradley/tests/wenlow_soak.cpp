// The Allen-Bradley server's soak (./dev soak): round after round, advises (on a device that groups them and
// one that does not), reads and writes run together while the dtl32.dll stand-in fails, refuses or holds
// transfers, drawn from a seeded generator; some advises are stopped while their batch runs. Every task ends
// once with a status, every good value is the one the controller holds, every good write is in the
// controller's memory, and memory stays flat. Then TerminateVEXAServer with transfers the library never ends.
//
// Threads: the test's; completions arrive on the server's callback thread, the library's on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/resident_size.h"
#include "tests/serverhost/wenlow_host.h"

namespace qy::wenlow::test {
namespace {

constexpr VARTYPE kI2 = 2;
constexpr DWORD kStopped = 0x8000;
// The library statuses injected and the codes a task then ends with; and the server's time-out of a transfer
// left unanswered.
constexpr std::uint32_t kInjected[] = {261, 535, 150, 15};
constexpr DWORD kTimeout = 32828;

bool IsInjectedFailure(DWORD status) {
    return std::set<DWORD>{32896 + 261, 32896 + 535, 33046, 32820, kTimeout}.count(status) == 1;
}

class WenlowSoak : public WenlowHostTest {
protected:
    struct Item {
        std::string device;
        int station;
        int element;
        DWORD point = 0;
    };

    HostBytes Held(const Item& item) { return Memory('N', 7, item.element, 1, item.station); }

    // A task's results (user data) must all have come; it returns them.
    std::vector<Result> Ended(DWORD data, std::size_t count = 1) {
        EXPECT_TRUE(Results::Get().WaitFor(data, count)) << "task " << data;
        return Results::Get().Of(data);
    }

    // Every buffer a task was given: kept until the server has ended (after TearDown), so that a task that
    // delivers after its end shows in its results, never in freed memory.
    std::deque<std::vector<HostBytes>> kept_;
};

TEST_F(WenlowSoak, EveryTaskEndsOnceAndTheControllerHoldsWhatWasWritten) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8"), Slc500()}));
    dtl_.SetLatency(300);
    std::vector<Item> reads;
    for (int i = 0; i < 16; ++i) reads.push_back({"PLC5", 012, i});
    for (int i = 0; i < 8; ++i) reads.push_back({"SLC", 3, 2 * i});
    for (Item& item : reads) {
        Store<std::int16_t>('N', 7, item.element, {static_cast<std::int16_t>(item.station * 100 + item.element + 1)},
                            item.station);
        item.point = Point(item.device, "N7:" + std::to_string(item.element), kI2);
        ASSERT_NE(item.point, 0u);
    }
    std::vector<Item> writes = {{"PLC5", 012, 100}, {"PLC5", 012, 101}, {"SLC", 3, 100}};
    for (Item& item : writes) {
        item.point = Point(item.device, "N7:" + std::to_string(item.element), kI2);
        ASSERT_NE(item.point, 0u);
    }
    // An item with a time limit of 10 ms: held, it times out, and the library's callback comes after. On the
    // device that does not group: on the other, no transaction starts while one is outstanding and advises wait.
    Item slow{"SLC", 3, 150};
    slow.point = Point(slow.device, "N7:150", kI2);
    ASSERT_EQ(api().SetAttribute(slow.point, 1, 10), 0u);

    const DWORD completion = AsyncCompletion();
    std::mt19937 random(20261218);
    DWORD data = 0;
    std::int16_t written = 0;
    std::vector<std::size_t> residentKiB;
    std::vector<std::pair<DWORD, std::size_t>> told;  // each task's user data and its number of results
    std::size_t failures = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int fault = static_cast<int>(random() % 5);
        SCOPED_TRACE("fault " + std::to_string(fault));
        const std::uint32_t status = kInjected[random() % 4];
        if (fault == 1) dtl_.InjectCompletion(dtl_ordinal::kRead, 1 + random() % 6, status);
        if (fault == 2) dtl_.InjectStatus(dtl_ordinal::kRead, 1 + random() % 6, status);
        if (fault == 3) dtl_.InjectCompletion(dtl_ordinal::kWrite, 1 + random() % 3, status);

        // Advises on every read item, half of them at a rate that makes them due together.
        std::vector<HostBytes>& buffers = kept_.emplace_back(reads.size() + 8 + writes.size() + 1, HostBytes(2, 0));
        std::vector<DWORD> advises(reads.size()), adviseData(reads.size());
        for (std::size_t i = 0; i < reads.size(); ++i) {
            adviseData[i] = ++data;
            ASSERT_EQ(api().Advise(reads[i].point, i % 2 == 0 ? 50 : 70, FALSE, buffers[i].data(), 2, completion,
                                   adviseData[i], &advises[i]),
                      0u);
        }
        std::vector<std::pair<std::size_t, DWORD>> readTasks;
        for (int n = 0; n < 8; ++n) {
            const std::size_t which = random() % reads.size();
            DWORD task = 0;
            ASSERT_EQ(api().ReadA(reads[which].point, buffers[reads.size() + n].data(), 2, completion, ++data, &task), 0u);
            readTasks.push_back({which, data});
            told.push_back({data, 1});
        }
        std::vector<std::pair<std::int16_t, DWORD>> writeTasks;
        for (std::size_t w = 0; w < writes.size(); ++w) {
            const std::int16_t value = ++written;
            HostBytes& source = buffers[reads.size() + 8 + w];  // the task's to read until it ends
            std::memcpy(source.data(), &value, 2);
            DWORD task = 0;
            ASSERT_EQ(api().WriteA(writes[w].point, source.data(), 2, completion, ++data, &task), 0u);
            writeTasks.push_back({value, data});
            told.push_back({data, 1});
        }
        DWORD slowData = 0;
        if (fault == 4) {
            // Every transfer held: the slow read times out; released, its late callback changes nothing.
            dtl_.Hold(1);
            DWORD task = 0;
            slowData = ++data;
            told.push_back({slowData, 1});
            ASSERT_EQ(api().ReadA(slow.point, buffers.back().data(), 2, completion, slowData, &task), 0u);
            const std::vector<Result> told = Ended(slowData);
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.front().status, kTimeout);
            dtl_.Hold(0);
        }

        for (const auto& [which, taskData] : readTasks) {
            const std::vector<Result> told = Ended(taskData);
            ASSERT_EQ(told.size(), 1u);
            if (told.front().status == 0) {
                EXPECT_EQ(told.front().data, Held(reads[which]));
            } else {
                EXPECT_TRUE(IsInjectedFailure(told.front().status)) << told.front().status;
                ++failures;
            }
        }
        for (std::size_t w = 0; w < writes.size(); ++w) {
            const std::vector<Result> told = Ended(writeTasks[w].second);
            ASSERT_EQ(told.size(), 1u);
            if (told.front().status == 0) {
                HostBytes value(2);
                std::memcpy(value.data(), &writeTasks[w].first, 2);
                EXPECT_EQ(Held(writes[w]), value) << "write " << w;
            } else {
                EXPECT_TRUE(IsInjectedFailure(told.front().status)) << told.front().status;
                ++failures;
            }
        }
        // Every advise has had two results; a third of them are stopped first (their batches dissolve), the
        // others after one more result each.
        for (const DWORD d : adviseData) Ended(d, 2);
        for (std::size_t i = 0; i < advises.size(); ++i) {
            if (i % 3 != 0) continue;
            EXPECT_EQ(api().Stop(advises[i]), 0u);
        }
        for (std::size_t i = 0; i < advises.size(); ++i) {
            if (i % 3 == 0) continue;
            Ended(adviseData[i], 3);
            EXPECT_EQ(api().Stop(advises[i]), 0u);
        }
        for (std::size_t i = 0; i < advises.size(); ++i) {
            EXPECT_EQ(api().Wait(advises[i], 10'000), 0u);
            EXPECT_EQ(api().Clear(advises[i]), 0u);
            const std::vector<Result> results = Results::Get().Of(adviseData[i]);
            ASSERT_FALSE(results.empty());
            EXPECT_EQ(results.back().status, kStopped) << "advise " << i;
            told.push_back({adviseData[i], results.size()});
            for (std::size_t r = 0; r + 1 < results.size(); ++r) {
                if (results[r].status == 0) {
                    EXPECT_EQ(results[r].data, Held(reads[i])) << "advise " << i;
                } else {
                    EXPECT_TRUE(IsInjectedFailure(results[r].status)) << results[r].status;
                    ++failures;
                }
            }
        }
        if (slowData != 0) {
            EXPECT_EQ(Results::Get().Of(slowData).size(), 1u) << "the late callback delivered again";
        }
        if (::testing::Test::HasFatalFailure()) return;
        residentKiB.push_back(qy::test::ResidentKiB());
    }
    EXPECT_GT(failures, 0u) << "no injected failure reached a task";
    for (const auto& [task, results] : told) EXPECT_EQ(Results::Get().Of(task).size(), results) << "task " << task;
    qy::test::ExpectFlat(residentKiB);

    // Terminate while the library holds every transfer: each advise ends once, with the stop's status.
    dtl_.Hold(1);
    std::vector<HostBytes>& buffers = kept_.emplace_back(45, HostBytes(2, 0));
    for (DWORD i = 0; i < 45; ++i) {
        DWORD task = 0;
        ASSERT_EQ(api().Advise(reads[i % reads.size()].point, 50, FALSE, buffers[i].data(), 2, completion, 100000 + i,
                               &task),
                  0u);
    }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Terminate(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    dtl_.Hold(0);
    for (DWORD i = 0; i < 45; ++i) {
        const std::vector<Result> told = Results::Get().Of(100000 + i);
        ASSERT_EQ(told.size(), 1u) << i;
        EXPECT_EQ(told.front().status, kStopped) << i;
    }
}

}  // namespace
}  // namespace qy::wenlow::test
