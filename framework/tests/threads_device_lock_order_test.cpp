// A unit's queue may take device locks under its own lock (its scheduler reads counters its devices keep
// under their locks). The framework's paths off the worker therefore never take the queue's lock while they
// hold a device's lock: advises created, counted, stopped and delivered from several threads run against
// such a queue without a lock-order inversion (ThreadSanitizer reports one as a failure).
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

// Hands out the first due or stopped task, reading each queued task's device under the device's object
// lock and its task-list lock while it holds the queue's lock.
class DeviceReadingQueue : public CRequestQueue {
public:
    TaskRef WaitNext(Event& stop, DWORD) override {
        for (;;) {
            if (waitAny({&stop, event_.Waitable()}, 5) == 0) {
                return {};
            }
            std::lock_guard guard(lock_);
            for (auto it = list_.begin(); it != list_.end(); ++it) {
                CDevice* device = (*it)->Item()->GetDevice();
                std::lock_guard deviceLock(*device);
                device->GetActiveAdviseCount();
                if ((*it)->GetTimeToDue() <= 0 || (*it)->IsStopPending()) {
                    return TakeAt(it);
                }
            }
            event_.Reset();
            if (stop.IsSet()) {
                return {};
            }
        }
    }
};

class DeviceLockOrder : public EngineTest {
protected:
    RevisionHooks hooks_{FrameworkRevision::Current, true};
    ScopedServerHooks installed_{hooks_};
};

TEST_F(DeviceLockOrder, CountedAdvisesComeAndGoAgainstAQueueTakingDeviceLocks) {
    CCommMgr* manager = nullptr;
    ASSERT_EQ(NewStartedCommMgr<CCommMgr>(manager, "BUS", std::make_unique<DeviceReadingQueue>()), 0u);
    managers_["BUS"] = manager;
    auto* device = NewObject<ScriptedDevice>("PLC", manager);
    TheDeviceTagTable().Insert("PLC", device, 0);
    const DWORD completion = AsyncCompletion();
    std::vector<ScriptedItem*> items{Item("PLC"), Item("PLC")};
    for (ScriptedItem* item : items) {
        item->Script({Good({1, 0})});
    }

    auto caller = [&](int which) {
        std::array<BYTE, 2> buffer{};
        for (int round = 0; round < 40; ++round) {
            DWORD advise = 0;
            ASSERT_EQ(StartAdvise(items[which]->Handle(), 0, FALSE, buffer.data(), 2, completion, which, &advise), 0u);
            TaskRef task = LookupTask(advise);
            {
                // The unit counts the advise among its device's active ones under the device's lock.
                std::lock_guard deviceLock(*device);
                static_cast<CAdviseTask*>(task.get())->SetCounted(true);
                device->RaiseActiveAdviseCount();
            }
            ASSERT_EQ(StopTask(advise), 0u);
            ASSERT_TRUE(WaitDone(advise));
            ASSERT_EQ(ClearTask(advise), 0u);
        }
    };
    std::thread first(caller, 0);
    std::thread second(caller, 1);
    first.join();
    second.join();
    EXPECT_EQ(device->GetActiveAdviseCount(), 0u) << "every counted advise's stop lowered the count once";
    for (DWORD userData : {0u, 1u}) {
        const std::vector<Result> told = Log().ResultsFor(userData);
        EXPECT_EQ(std::count_if(told.begin(), told.end(),
                                [](const Result& r) { return r.status == status::kTaskTerminated; }),
                  40)
            << userData;
    }
}

}  // namespace
}  // namespace qy::test
