#pragma once
// CTorwickDevice: one Torwick controller on a serial communication resource. It holds the device's retry
// count and reply time-out (from its settings text, torwick_device_settings.h), its slave number and the
// count of failed transactions in a row that decides when the device is reported offline.
//
// It also merges due advises into one byte read: PrepareTask, handed an advise the worker has just taken,
// gathers every other advise of the device that is due now and not finished while the span of units they
// cover stays within the merge rule (torwick_batch.h), and returns one CTorwickBatchReadTask on a byte item
// over that span. Each member keeps its own schedule: its advise cycle queues it again.
//
// Threads: built in the loading thread; the failure counter is touched only by the worker of the device's
// communication manager (every transfer runs there); the settings never change after construction.
// PrepareTask runs in that worker and holds the task-list lock (and, inside it, the queue's lock through
// the manager's RemoveTask) only while it picks members.
#include <string>
#include <string_view>

#include "framework/tasks/batch_members.h"
#include "framework/objects/device.h"
#include "servers/serial/torwick/protocol/torwick_batch.h"
#include "servers/serial/torwick/protocol/torwick_device_settings.h"
#include "servers/serial/torwick/protocol/torwick_transaction.h"

namespace qy {
struct DeviceRow;
}

namespace qy::torwick {

class CTorwickDevice : public CDevice {
public:
    // From a Devices row: name (field 0), address (3), resource (7), settings (8). Throws 32800 for an
    // address that is not a slave number 0-15, and the status of the resource's manager.
    explicit CTorwickDevice(CdbRecordset& row);
    // The same from values (tests).
    CTorwickDevice(std::string name, std::string address, const std::string& resource, std::string_view settings);

    DWORD GetRetryCount() const noexcept { return settings_.retryCount; }
    DWORD GetTimeout() const noexcept { return settings_.timeout; }
    BYTE Slave() const noexcept { return slave_; }
    // The worker's: the status to report after a failed transaction, and a good reply.
    // Failed transactions since the last good reply; the retry count is its limit.
    kit::FailureCount& Failures() noexcept { return failures_; }

    // The picked task unchanged when it is no advise, when no other advise joins it, or when the batch
    // cannot be made (the taken advises then go back to the queue exactly as they were); else the batch.
    CTask* PrepareTask(CTask* picked) override;
    // An advise of a Torwick item: one group, placed at its first unit.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

protected:
    ~CTorwickDevice() override;

private:
    explicit CTorwickDevice(const DeviceRow& row);
    void Configure(std::string_view settings);
    // Under the task-list lock: takes candidate into members when it may join a read over span (which then
    // grows to cover it).
    bool Joins(CTask* candidate, UnitSpan& span, BatchMembers& members);
    // The batch over span with picked first and then members, or null when it cannot be made.
    CTask* BuildBatch(CTask* picked, UnitSpan span, BatchMembers& members);

    TorwickDeviceSettings settings_;
    BYTE slave_ = 0;
    FailureCounter failures_;
};

}  // namespace qy::torwick
