#pragma once
// COmronDevice: one Host Link controller on a serial communication resource: its model (the device row's
// protocol text), its unit number (the address text) and Max Transfer, the widest block in elements that one
// batched read may cover.
//
// PrepareTask merges due advises: handed the advise (or batch) the worker has just taken, it gathers every
// other due advise or batch of the device on the same area and rate whose words fit, with the others, in
// Max Transfer elements, and returns one CBatchAdviseTask on a block item over their range (the framework's
// batch advise carries them from then on, merges into a larger one, and dissolves when one is stopped). Max
// Transfer below 2 turns this off.
//
// Threads: built in the loading thread; the settings never change. The initialised flag is the worker's
// (every transfer runs there). PrepareTask runs in the worker and takes the device's object lock, then the
// task-list lock (and inside it the queue's lock through RemoveTask), only while it picks members.
#include <cstdint>
#include <string>

#include "framework/objects/device.h"
#include "platform/com/oleauto.h"

class CdbRecordset;

namespace qy {
struct DeviceRow;
}

namespace qy::baskel {

class COmronDevice : public CDevice {
public:
    // From a Devices row: name (0), model (2), address (3), resource (7), settings (8). Throws 32800 for a
    // settings value that is neither text nor an array, 32911 when unit, model or Max Transfer fail the check.
    explicit COmronDevice(CdbRecordset& row);
    COmronDevice(std::string name, std::string address, const std::string& resource, std::string model,
                 const VARIANT& settings);

    int Unit() const noexcept { return unit_; }
    const std::string& Model() const noexcept { return model_; }
    int MaxTransfer() const noexcept { return maxTransfer_; }
    // The worker's: the monitor-mode set-up has been done since the last time-out.
    bool& Initialised() noexcept { return initialised_; }
    bool NeedsSetUp() const noexcept;

    CTask* PrepareTask(CTask* picked) override;
    // An advise that may be grouped: by area and rate, placed at its first word.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

    // Max Transfer of a settings value; throws 32800.
    static int MaxTransferOf(const VARIANT& value);

protected:
    ~COmronDevice() override;

private:
    COmronDevice(const DeviceRow& columns, CdbRecordset& row);
    void Configure(const VARIANT& settings);

    std::string model_;
    int maxTransfer_ = 0;
    int unit_ = 0;
    bool initialised_ = false;  // worker only
};

}  // namespace qy::baskel
