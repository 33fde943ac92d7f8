#pragma once
// CDirectNETDevice: one DirectNET slave on a serial communication resource: its family (the device row's
// protocol text: "DL405", "DL305" or "DL205"), its slave address (the address text) and its settings
// (retry count, Max Transfer, model).
//
// PrepareTask groups due advises: handed the advise (or batch) the worker has just taken, it gathers every
// other due advise or batch of the device on the same area, reference run and rate whose bytes fit, with the
// others, in Max Transfer bytes, and returns one CBatchAdviseTask on a group item over their bytes (the
// framework's batch advise carries them from then on, merges into a larger one, and dissolves when one is
// stopped). Max Transfer below 2 turns this off.
// Spans are counted in bytes of controller memory whatever the area's width, so a group never reads past
// what its members cover.
//
// Threads: built in the loading thread; the settings never change. PrepareTask runs in the worker and
// takes the device's object lock, then the task-list lock (and inside it the queue's lock through
// RemoveTask), only while it picks members.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/objects/device.h"
#include "servers/serial/hollend/protocol/directnet_areas.h"
#include "servers/serial/hollend/protocol/directnet_device_settings.h"

class CdbRecordset;

namespace qy {
struct DeviceRow;
}

namespace qy::hollend {

class CDirectNETDevice : public CDevice {
public:
    // From a Devices row: name (0), family (2), address (3), resource (7), settings (8). Settings that
    // cannot be read leave retry count 3, Max Transfer 100 and no model.
    explicit CDirectNETDevice(CdbRecordset& row);

    const std::string& Family() const noexcept { return family_; }
    dnet::Family FamilyCode() const noexcept { return dnet::FamilyOf(family_); }
    const std::string& Model() const noexcept { return settings_.model; }
    std::uint16_t RetryCount() const noexcept { return settings_.retryCount; }
    long MaxTransfer() const noexcept { return settings_.maxTransfer; }
    long Slave() const noexcept { return dnet::SlaveOf(address_); }

    CTask* PrepareTask(CTask* picked) override;
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

protected:
    ~CDirectNETDevice() override;

private:
    explicit CDirectNETDevice(const DeviceRow& columns);

    std::string family_;
    dnet::DeviceSettings settings_;
};

}  // namespace qy::hollend
