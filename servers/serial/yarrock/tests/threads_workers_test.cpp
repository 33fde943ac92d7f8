// Several threads (communication managers) run RANDOM advises and cell writes at the same time: each
// worker draws from its own generator and touches only its own devices' memories, so ThreadSanitizer sees
// no shared state between them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/objects/io_point.h"
#include "framework/tasks/task.h"
#include "platform/com/oleauto.h"
#include "servers/serial/yarrock/tests/simulation_fixture.h"

namespace qy::yarrock::test {
namespace {

using qy::test::Log;
using qy::test::WaitDone;

class Workers : public SimulationTest {};

TEST_F(Workers, RunConcurrentlyWithTheirOwnGenerators) {
    constexpr int kThreads = 4;
    constexpr std::size_t kResults = 50;
    std::vector<std::vector<BYTE>> buffers(kThreads, std::vector<BYTE>(8));
    std::vector<DWORD> advises;
    std::vector<DWORD> cells;
    for (int i = 0; i < kThreads; ++i) {
        const std::string device = "D" + std::to_string(i);
        SimDevice(device, "Thread " + std::to_string(i));  // seeded from the tick count, as in service
        const DWORD random = Point(device, "RANDOM:-5:5", VT_R8);
        DWORD advise = 0;
        ASSERT_EQ(StartAdvise(random, 0, FALSE, buffers[i].data(), 8, AsyncCompletion(), 100 + i, &advise), 0u);
        advises.push_back(advise);
        cells.push_back(Point(device, "INT32:9", VT_I4));
    }
    for (int i = 0; i < kThreads; ++i) {
        const std::int32_t word = 1000 + i;
        EXPECT_EQ(WriteOnce(cells[i], &word, 4), 0u);
    }
    ASSERT_TRUE(Log().WaitUntil([&] {
        for (int i = 0; i < kThreads; ++i) {
            if (Log().ResultsFor(100 + i).size() < kResults) {
                return false;
            }
        }
        return true;
    }));
    for (DWORD advise : advises) {
        StopTask(advise);
        EXPECT_TRUE(WaitDone(advise));
    }
    for (int i = 0; i < kThreads; ++i) {
        for (const auto& result : Log().ResultsFor(100 + i)) {
            if (result.status == 0) {
                const double value = ValueOf<double>(result);
                ASSERT_GE(value, -5.0);
                ASSERT_LE(value, 5.0);
            }
        }
        EXPECT_EQ(ValueOf<std::int32_t>(ReadOnce(cells[i], 4)), 1000 + i);
    }
}

}  // namespace
}  // namespace qy::yarrock::test
