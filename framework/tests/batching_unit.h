#pragma once
// A batching protocol unit for the engine's tests: items placed at an address, and a device whose
// PrepareTask merges every other due task of the device into one batch read on a temporary item that
// covers them all (or a range the test forces, to show how slices outside the batch are handled), or
// fails to build the batch and puts the members back; and, for the later revision, a device whose
// PrepareTask groups due advises into one persistent batch advise.
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "framework/tasks/batch_advise_task.h"
#include "framework/tasks/batch_read_task.h"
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

// PrepareTask merges every other due, unfinished read or advise of the device into one batch read that
// takes every member's slot itself, in its NextSlot, the handed-in task's included: for a worker that lets
// the unit group before it takes the slot (WorkerOrder::GroupBeforeSlot). A member without a free slot
// leaves the batch with that status (its own error cycle reports it).
class SlotTakingBatchDevice : public ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;

    // The transfers of the batch items this device builds (named "batch" in the log).
    std::vector<Transfer> batchScript{Good()};

    CTask* PrepareTask(CTask* task) override;
    int BatchesBuilt() const { return built_.load(); }
    // The write index of every task PrepareTask was handed, in order (-1: it has not taken a slot yet).
    std::vector<int> PreparedWriteIndexes();

private:
    std::atomic<int> built_{0};
    std::mutex mutex_;
    std::vector<int> prepared_;
};

// Later revision: PrepareTask groups the advise it is handed with every other due advise of the device
// (none finished, none a batch or in one; with mergeBatches a batch without a stop pending too, handed in or
// due) into a batch advise at the handed-in advise's rate, on an item covering them all, under the device's
// object lock and then its task-list lock. Anything else, and an advise with no due company, is returned
// unchanged.
class AdviseBatchingDevice : public ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;

    // The transfers of the batch items this device builds (named "batch" in the log).
    std::vector<Transfer> batchScript{Good()};
    // Set before any advise: batches are merged into larger ones.
    bool mergeBatches = false;
    // Set before any advise: the unit's own slicing, what a member gets of its batch's data (the batch
    // item's and the member's placement given).
    std::function<std::vector<BYTE>(const std::vector<BYTE>& batchData, DWORD batchStart, PlacedItem& member)>
        unitSlice;
    // The task handles the batches gave back to their own queueing (MayGroupAgain), in order.
    std::vector<DWORD> MadeGroupableAgain();
    void NoteGroupableAgain(DWORD task);

    // Runs after every queueing, in the queueing thread (set it while no worker can queue).
    std::function<void()> afterQueueing;

    CTask* PrepareTask(CTask* task) override;
    CTask* QueueTask(CTask* task) override;
    int BatchesBuilt() const { return built_.load(); }
    // The handle of the last batch built (0 before any).
    DWORD LastBatch() const { return lastBatch_.load(); }
    // The write index of every task PrepareTask was handed, in order (-1: it has not taken a slot yet).
    std::vector<int> PreparedWriteIndexes();

private:
    std::atomic<int> built_{0};
    std::atomic<DWORD> lastBatch_{0};
    std::mutex mutex_;
    std::vector<int> prepared_;
    std::vector<DWORD> groupableAgain_;
};

// The batch advise of AdviseBatchingDevice: the device's unitSlice, when set, instead of the plain slice;
// every member given back to its own queueing is noted on the device.
class UnitBatch : public CBatchAdviseTask {
public:
    UnitBatch(PlacedItem* item, DWORD rate, AdviseBatchingDevice& device)
        : CBatchAdviseTask(item, rate, nullptr, 0), device_(&device) {}

protected:
    DWORD DeliverSlice(CAdviseTask& member, const ResultSlot& slot) override;
    void MayGroupAgain(CAdviseTask& member) override;

private:
    AdviseBatchingDevice* device_;
};

// A batching device named name on resource, registered in the device tag table; and an item on it.
BatchingDevice* AddBatchingDevice(CCommMgr* manager, const std::string& name);
AdviseBatchingDevice* AddAdviseBatchingDevice(CCommMgr* manager, const std::string& name);
SlotTakingBatchDevice* AddSlotTakingBatchDevice(CCommMgr* manager, const std::string& name);
PlacedItem* Place(const std::string& device, DWORD address, DWORD count);

// from, from + 1, ... : batch data whose every byte tells its position (and, through from, its cycle).
inline std::vector<BYTE> Ramp(std::size_t count, BYTE from = 100) {
    std::vector<BYTE> bytes(count);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

}  // namespace qy::test
