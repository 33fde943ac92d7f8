#pragma once
// CSiemensDevice: one S5 controller on a serial communication resource. It holds the device settings
// (protocol/s5_device_settings.h), the port wait time-out saved when it was made, the count of failed
// transfers in a row that decides when the device is reported offline, and, for AS511, the last data
// block it looked up.
//
// It also merges due advises into one read: PrepareTask, handed an advise the worker has just taken,
// gathers, through the task list's index of due advises (DeviceTaskList::OfferDue), every other advise of
// the device that is due now, not finished, on the same area, format (and
// data block) and whose units line up with the range (protocol/s5_batch.h), and returns one
// CSiemensBatchReadTask on an item over that range. Each member keeps its own schedule: its advise cycle
// queues it again.
//
// Threads: built in the loading thread; the settings never change after construction. The failure count
// and the block cache are touched only by the worker of the device's communication manager (every transfer
// runs there) and need no lock. PrepareTask runs in that worker and holds the task-list lock (and, inside
// it, the queue's lock through BatchMembers::Take) only while it picks members.
#include <optional>
#include <string>

#include "framework/tasks/batch_members.h"
#include "framework/objects/device.h"
#include "servers/kit/failure_count.h"
#include "servers/serial/quarnel/protocol/s5_as511.h"
#include "servers/serial/quarnel/protocol/s5_batch.h"
#include "servers/serial/quarnel/protocol/s5_device_settings.h"

namespace qy::quarnel {

class CSiemensIOPoint;

class CSiemensDevice : public CDevice {
public:
    // From a Devices row: name (column 0), model text (2, kept and never used), address (3), resource (7),
    // settings (8). Throws the status of the resource's manager.
    explicit CSiemensDevice(CdbRecordset& row);

    int Protocol() const noexcept { return settings_.protocol; }
    int GetRetry() const noexcept { return settings_.retry; }
    bool Batching() const noexcept { return (settings_.batch & 0xFF) != 0; }
    int MaxTransfer() const noexcept { return settings_.maxTransfer; }
    const std::string& Model() const noexcept { return model_; }
    DWORD SavedTimeout() const noexcept { return savedTimeout_; }

    // The worker's: failed transfers since the last good one; Retry is their limit.
    kit::FailureCount& Failures() noexcept { return failures_; }
    s5::BlockCache& BlockCache() noexcept { return cache_; }

    // The picked task unchanged when it is no advise, batching is off, no other advise joins it, or the
    // batch cannot be made (the taken advises then go back to the queue exactly as they were); else the batch.
    CTask* PrepareTask(CTask* picked) override;
    // With batching on, an advise is placed by its area, format and block (its group) and start address.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

protected:
    ~CSiemensDevice() override;

private:
    explicit CSiemensDevice(const DeviceRow& row);
    // Under the task-list lock: takes candidate into members when it may join the read over range.
    bool Joins(CTask* candidate, const CSiemensIOPoint& first, s5::UnitRange& range, long limit, BatchMembers& members);
    CTask* BuildBatch(CTask* picked, const CSiemensIOPoint& first, s5::UnitRange range, BatchMembers& members);

    s5::DeviceSettings settings_;
    std::string model_;
    DWORD savedTimeout_ = 1000;
    kit::FailureCount failures_;
    s5::BlockCache cache_;
};

}  // namespace qy::quarnel
