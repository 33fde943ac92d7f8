#pragma once
// CKembrelDevice: one Mitsubishi controller on a serial communication resource. Its row's protocol column
// names the model (and so the series, mitsubishi_address.h); its address column holds the settings text
// (mitsubishi_device_settings.h): station and PC number, message wait and batching. It keeps the port's
// time-out as it was when the device was made (every transfer puts it back) and the count of failed
// transfers in a row that decides when the device is reported offline.
//
// With batching on, outside series 0, PrepareTask merges due advises on one memory type into one read:
// handed an advise the worker has just taken, it gathers (through the task list's index of due advises)
// every other due advise of the device whose range
// of addresses keeps the merged range within the series' count limit, and returns one batch read on an item
// over that range (gaps are read along). Each member gets its part of the read; its advise cycle queues it
// again on its own.
//
// Threads: built in the loading thread; the settings never change after construction. The failure count is
// the worker's alone (every transfer runs there). PrepareTask runs in that worker and holds the task-list
// lock (and, inside it, the queue's lock through the manager's RemoveTask) only while it picks members.
#include <optional>
#include <string>

#include "framework/objects/device.h"
#include "servers/serial/kembrel/protocol/mitsubishi_device_settings.h"
#include "servers/serial/kembrel/protocol/mitsubishi_transfer.h"

namespace qy {
struct DeviceRow;
}

namespace qy::kembrel {

class CKembrelDevice : public CDevice {
public:
    // From a Devices row: name (0), model (2), settings text (3), resource (7). Throws the status of the
    // resource's manager.
    explicit CKembrelDevice(CdbRecordset& row);

    const std::string& Model() const noexcept { return model_; }
    int Series() const noexcept { return series_; }
    const std::string& Station() const noexcept { return settings_.station; }
    const std::string& Pc() const noexcept { return settings_.pc; }
    int Wait() const noexcept { return settings_.wait; }
    bool Batches() const noexcept { return settings_.batch != 0; }
    // The port time-out each transfer starts with, in milliseconds.
    DWORD SavedTimeout() const noexcept { return savedTimeout_; }

    // The worker's: failed transfers since the last good one (their limit: mitsubishi::FailureCount::kLimit).
    kit::FailureCount& Failures() noexcept { return failures_; }

    // The picked task unchanged when it is no advise, batching is off, no other advise joins it, or the
    // batch cannot be made (the taken advises then go back to the queue as they were); else the batch.
    CTask* PrepareTask(CTask* picked) override;
    // With batching on, outside series 0, an advise is placed by its memory type (its group) and address.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

protected:
    ~CKembrelDevice() override;

private:
    explicit CKembrelDevice(const DeviceRow& row);

    std::string model_;
    int series_ = 0;
    mitsubishi::MitsubishiDeviceSettings settings_;
    DWORD savedTimeout_ = 1000;
    mitsubishi::FailureCount failures_;
};

}  // namespace qy::kembrel
