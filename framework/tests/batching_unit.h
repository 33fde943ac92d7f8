#pragma once
// A batching protocol unit for the engine's tests: items placed at an address, and a device whose
// PrepareTask merges every other due task of the device into one batch read on a temporary item that
// covers them all (or a range the test forces, to show how slices outside the batch are handled), or
// fails to build the batch and puts the members back.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/batch_read_task.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {

// A scripted item at an element address (VT_UI1 elements: one byte each).
class PlacedItem : public ScriptedItem {
public:
    PlacedItem(const std::string& device, const std::string& name, DWORD address, DWORD count);
    DWORD GetAddress() override { return address_; }

private:
    DWORD address_;
};

// The range a batch item covers, in elements.
struct BatchRange {
    DWORD start;
    DWORD count;
};

class BatchingDevice : public ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;

    // The transfers of the batch items this device builds (named "batch" in the log).
    std::vector<Transfer> batchScript{Good()};
    // When set, the batch item covers this range instead of the members' own.
    std::optional<BatchRange> forcedRange;
    // When set, building fails after the members have been taken (a unit whose item factory failed).
    bool failBuild = false;
    // In the worker: after the members were taken, before the batch is built; and after a failed build
    // has put them back, with the members (the handed-in task not among them).
    std::function<void()> beforeBuild;
    std::function<void(const std::vector<CTask*>&)> afterPutBack;

    CTask* PrepareTask(CTask* task) override;
    int BatchesBuilt() const { return built_.load(); }

private:
    std::atomic<int> built_{0};
};

// A batching device named name on resource, registered in the device tag table; and an item on it.
BatchingDevice* AddBatchingDevice(CCommMgr* manager, const std::string& name);
PlacedItem* Place(const std::string& device, DWORD address, DWORD count);

}  // namespace qy::test
