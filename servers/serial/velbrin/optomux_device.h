#pragma once
// COptoDevice: one Optomux unit on a serial communication resource: its address, device type (digital or
// analog) and retry count, and the positions configured on the unit since its last power-up clear.
//
// It also merges due advises into one read: PrepareTask, handed the task the worker has just taken, gathers
// every other due, unfinished advise of the device on the same module type, option and rate, and returns
// one COptoBatchReadTask on a batch item whose mask is the union of their positions. Each member keeps its
// own schedule: its advise cycle queues it again.
//
// Threads: built in the loading thread; the configured positions are touched only by the worker of the
// device's communication manager (every transfer runs there), the settings never change after
// construction. PrepareTask runs in that worker and holds the task-list lock (and, inside it, the queue's
// lock through the manager's RemoveTask) only while it picks members.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/tasks/batch_members.h"
#include "framework/objects/device.h"
#include "platform/com/oleauto.h"
#include "servers/serial/velbrin/protocol/optomux_device_settings.h"

class CdbRecordset;

namespace qy {
struct DeviceRow;
}

namespace qy::velbrin {

class COptoIOPoint;

class COptoDevice : public CDevice {
public:
    // From a Devices row: name (field 0), protocol (2), address (3), resource (7), settings (8). Throws 32800
    // for a settings value that is neither text nor a byte array (or an array that cannot be read), 33005
    // when the address, device type or retry count fail the device check, 33008 when the row's protocol
    // text ("Digital" or "Analog"; any other text is not looked at) names another type than the settings.
    // Text that does not parse gives a digital unit with retry count 0.
    explicit COptoDevice(CdbRecordset& row);
    // The same from values (tests, and hosts that build devices without a database).
    COptoDevice(std::string name, std::string address, const std::string& resource, const VARIANT& settings,
                std::string_view protocol = {});

    std::int16_t GetRetryCount() const noexcept { return retryCount_; }
    std::int16_t GetDeviceType() const noexcept { return static_cast<std::int16_t>(deviceType_); }
    WORD UnitAddress() const noexcept { return unitAddress_; }
    // The worker's: positions configured since the last power-up clear (0 asks for a new clear).
    WORD& ConfiguredPositions() noexcept { return configured_; }

    // The picked task unchanged when it is no advise, when no other advise joins it, or when the batch
    // cannot be built (the taken advises then go back to the queue exactly as they were); else the batch.
    CTask* PrepareTask(CTask* picked) override;
    // An advise of an Optomux item: grouped by module type, option and rate (a request reads one module
    // type for one rate); positions play no part.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

    // The settings a Settings value carries (see above); throws 32800.
    static optomux::OptomuxDeviceSettings SettingsOf(const VARIANT& value);

protected:
    ~COptoDevice() override;

private:
    COptoDevice(const DeviceRow& columns, CdbRecordset& row);
    void Configure(const VARIANT& settings, std::string_view protocol);
    // Under the task-list lock: takes candidate into members when it is a due advise like first's.
    bool Joins(CTask* candidate, const COptoIOPoint& first, DWORD rate, WORD& mask, BatchMembers& members);
    // The batch over mask with picked first and then members, or null when it cannot be built.
    CTask* BuildBatch(CTask* picked, const COptoIOPoint& first, WORD mask, BatchMembers& members);

    std::int32_t deviceType_ = 0;
    std::int16_t retryCount_ = 0;
    WORD unitAddress_ = 0;
    WORD configured_ = 0;  // worker only
};

}  // namespace qy::velbrin
