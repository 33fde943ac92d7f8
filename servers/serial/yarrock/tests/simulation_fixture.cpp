/*
 * Runs simulation items on the engine as a client would and hands the outcome back as plain
 * values. Devices are filed in the tag table so that the NewIOPoint hook can find them by name,
 * and points made there are passed on as handles. Each read, write or advise starts a task under a
 * fresh tag, waits for the task to end and then picks its results out of the shared log by that
 * tag. Advises also step the fake counter, so each cycle falls on a known time.
 */
#include "servers/serial/yarrock/tests/simulation_fixture.h"

#include <atomic>

#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/objects/tag_tables.h"
#include "framework/tasks/task.h"
#include "framework/objects/wz_object.h"
#include "servers/serial/yarrock/simulation_comm_mgr.h"

namespace qy::yarrock::test {

using qy::test::Log;
using qy::test::Result;
using qy::test::WaitDone;

// Draws are taken under the lock because workers may call this from other threads. Past the end
// the index stays on the last entry: with draws {0, 7} the third call gives 7 again.
int ScriptedRandom::Next() {
    std::lock_guard lock(mutex_);
    const int r = draws_[std::min(next_, draws_.size() - 1)];
    ++next_;
    return r;
}

// Call this before SimDevice for the same thread name; otherwise the device's manager comes from
// the hook, without the scripted numbers.
CCommMgr* SimulationTest::Thread(const std::string& name, std::vector<int> draws) {
    CCommMgr* manager = nullptr;
    EXPECT_EQ(NewStartedCommMgr<CTestCommMgr>(manager, name, std::make_unique<ScriptedRandom>(std::move(draws))), 0u);
    managers_[name] = manager;
    return manager;
}

CTestDevice* SimulationTest::SimDevice(const std::string& name, const std::string& thread) {
    auto* device = NewObject<CTestDevice>(DeviceRow{name, "", "", thread, ""});
    TheDeviceTagTable().Insert(name, device, 0);
    managers_[thread] = device->GetCommMgr();
    return device;
}

DWORD SimulationTest::Point(const std::string& device, const std::string& item, VARTYPE type, DWORD* status) {
    CIOPoint* point = nullptr;
    const DWORD result = hook::NewIOPoint(device, item, 1, type, point);
    if (status != nullptr) {
        *status = result;
    }
    return point != nullptr ? point->Handle() : 0;
}

namespace {
// Each task of a test tags its results with a user-data value of its own.
DWORD NextTag() {
    // The first tag handed out is 1001, clear of the small tags that tests choose for advises they
    // start themselves.
    static std::atomic<DWORD> tag{1000};
    return ++tag;
}
}  // namespace

Result SimulationTest::ReadOnce(DWORD point, DWORD size) {
    std::vector<BYTE> buffer(size, 0xAA);
    const DWORD tag = NextTag();
    DWORD task = 0;
    EXPECT_EQ(StartRead(point, buffer.data(), size, AsyncCompletion(), tag, &task), 0u);
    // The task fills the local buffer, so it must be done before this function returns.
    EXPECT_TRUE(WaitDone(task));
    EXPECT_EQ(ClearTask(task), 0u);
    const std::vector<Result> results = Log().ResultsFor(tag);
    // If no result was logged, the status is 0xFFFFFFFF, so a lost completion fails the caller's
    // status check instead of passing as success.
    return !results.empty() ? results.front() : Result{point, 0xFFFFFFFF, {}, 0, 0, 0};
}

DWORD SimulationTest::WriteOnce(DWORD point, const void* data, DWORD size) {
    const DWORD tag = NextTag();
    DWORD task = 0;
    EXPECT_EQ(StartWrite(point, data, size, AsyncCompletion(), tag, &task), 0u);
    EXPECT_TRUE(WaitDone(task));
    EXPECT_EQ(ClearTask(task), 0u);
    const std::vector<Result> results = Log().ResultsFor(tag);
    return !results.empty() ? results.front().status : 0xFFFFFFFF;
}

// The first cycle runs at once, so n cycles need n - 1 clock steps: three cycles at 100 ms fall at
// 0, 100 and 200.
std::vector<Result> SimulationTest::AdviseCycles(DWORD point, DWORD size, DWORD rate, int cycles) {
    std::vector<BYTE> buffer(size, 0xAA);
    const DWORD tag = NextTag();
    DWORD advise = 0;
    EXPECT_EQ(StartAdvise(point, rate, FALSE, buffer.data(), size, AsyncCompletion(), tag, &advise), 0u);
    TaskRef task = LookupTask(advise);
    CDevice* device = task->Item()->GetDevice();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        EXPECT_TRUE(Log().WaitUntil([&] { return Log().ResultsFor(tag).size() >= static_cast<std::size_t>(cycle); }));
        // No step after the last cycle, or another one would fall due before the stop.
        if (cycle == cycles) {
            break;
        }
        // Queued again and stamped at the current reading: the next cycle is due exactly rate ms on. Listed
        // alone is not enough: the device lists the task before its manager stamps it.
        EXPECT_TRUE(Log().WaitUntil([&] { return qy::test::WaitsForItsTime(*device, task.get()); }));
        AdvanceMs(rate);
    }
    StopTask(advise);
    EXPECT_TRUE(WaitDone(advise));
    std::vector<Result> results = Log().ResultsFor(tag);
    // Results beyond the requested cycles are cut off. The minimum keeps resize from padding a
    // short list with empty results, which would hide a missing cycle.
    results.resize(std::min<std::size_t>(results.size(), cycles));
    return results;
}

}  // namespace qy::yarrock::test
