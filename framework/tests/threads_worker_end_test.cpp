// A manager whose worker has ended: work queued afterwards is not left waiting for a worker that will never
// come, but completes at once with 0x8000, whatever its kind.
#include <gtest/gtest.h>

#include <array>

#include "framework/base/status_codes.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

class WorkerEnded : public EngineTest {};

TEST_F(WorkerEnded, LaterTasksCompleteAtOnceWithTerminated) {
    CCommMgr* manager = Manager("COM1");
    ScriptedDevice* device = Device("PLC");
    ScriptedItem* item = Item("PLC");
    item->Script({Good({1, 0})});
    const DWORD completion = AsyncCompletion();
    ASSERT_TRUE(manager->StopThread());

    std::array<BYTE, 2> readBuffer{};
    std::array<BYTE, 2> adviseBuffer{};
    const std::array<BYTE, 2> written{5, 0};
    DWORD read = 0;
    DWORD write = 0;
    DWORD advise = 0;
    ASSERT_EQ(StartRead(item->Handle(), readBuffer.data(), 2, completion, 1, &read), 0u);
    ASSERT_EQ(StartWrite(item->Handle(), written.data(), 2, completion, 2, &write), 0u);
    ASSERT_EQ(StartAdvise(item->Handle(), 1000, FALSE, adviseBuffer.data(), 2, completion, 3, &advise), 0u);
    for (DWORD task : {read, write, advise}) {
        EXPECT_TRUE(WaitDone(task)) << task;
    }
    ASSERT_TRUE(Log().WaitResults(3));
    for (const Result& result : Log().Results()) {
        EXPECT_EQ(result.status, status::kTaskTerminated) << result.userData;
    }
    EXPECT_EQ(item->Transfers(), 0);
    EXPECT_EQ(device->ListedTasks(), 0u) << "nothing left listed for a worker";
}

}  // namespace
}  // namespace qy::test
