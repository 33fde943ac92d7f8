#pragma once
// CModbusDevice: one Modbus RTU slave on a serial communication resource. It holds the slave's settings
// (register width, reply time-out, retry count and the per-reference transfer maxima) and the count of
// failed transactions in a row that decides when the slave is reported offline.
//
// It also merges due advises into one read: PrepareTask, handed the task the worker has just taken, gathers
// every other advise of the device on the same reference that is due now and not finished, as long as the
// span from the first to the last coil or register they cover stays within the device's maximum for the
// reference (no gap test: what lies between them is read too), and returns one CModbusBatchReadTask on a
// batch item over that span. Each member keeps its own schedule: its advise cycle queues it again.
//
// Threads: built in the loading thread; the failure counter is touched only by the worker of the device's
// communication manager (every transfer runs there), the settings never change after construction.
// PrepareTask runs in that worker and holds the task-list lock (and, inside it, the queue's lock through
// the manager's RemoveTask) only while it picks members.
#include <algorithm>
#include <string>

#include "framework/tasks/batch_members.h"
#include "framework/objects/device.h"
#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_batch.h"
#include "servers/serial/modbus/modbus_device_settings.h"
#include "servers/serial/modbus/modbus_transaction.h"

class CdbRecordset;

namespace qy {
struct DeviceRow;
}

namespace qy::rudlow {

class CModbusDevice : public CDevice {
public:
    // From a Devices row: name (field 0), slave address (3), resource (7), settings (8). Throws 32800 for a
    // missing settings value, an array that cannot be read, a register width other than 2 or 4, or an
    // address that is not a slave number 0-255. A settings string that does not parse gives the defaults.
    explicit CModbusDevice(CdbRecordset& row);
    // The same from values (tests, and hosts that build devices without a database).
    CModbusDevice(std::string name, std::string address, const std::string& resource, const VARIANT& settings);

    const modbus::ModbusDeviceSettings& Settings() const noexcept { return settings_; }
    BYTE Slave() const noexcept { return slave_; }
    // The most bytes or units one transaction of the reference may move (modbus_device_settings.h); reads
    // and writes have maxima of their own.
    DWORD GetMaxTransferBytes(DWORD reference,
                              modbus::TransferDirection direction = modbus::TransferDirection::Read) const noexcept;
    DWORD GetMaxTransferUnits(DWORD reference, modbus::TransferDirection direction) const noexcept;
    // The worker's: the status to report after a failed transaction, and a good reply.
    // Failed transactions since the last good reply, and their limit: the retry count (none below 1).
    kit::FailureCount& Failures() noexcept { return failures_; }
    DWORD FailureLimit() const noexcept { return static_cast<DWORD>(std::max(settings_.retryCount, 0)); }

    // The picked task unchanged when it is no advise, when no other advise joins it, or when the batch
    // cannot be built (the taken advises then go back to the queue exactly as they were); else the batch.
    CTask* PrepareTask(CTask* picked) override;
    // An advise of a Modbus item: grouped by reference, placed at its first coil or register.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

    // The settings a Settings value carries (see above); throws 32800.
    static modbus::ModbusDeviceSettings SettingsOf(const VARIANT& value);

protected:
    ~CModbusDevice() override;

private:
    CModbusDevice(const DeviceRow& columns, CdbRecordset& row);
    void Configure(const VARIANT& settings);
    // Under the task-list lock: takes candidate into members when it may join a batch on reference over
    // span (which then grows to cover it).
    bool Joins(CTask* candidate, DWORD reference, modbus::UnitSpan& span, BatchMembers& members);
    // The batch over span with picked first and then members, or null when it cannot be built.
    CTask* BuildBatch(CTask* picked, DWORD reference, modbus::UnitSpan span, BatchMembers& members);

    modbus::ModbusDeviceSettings settings_;
    BYTE slave_ = 1;
    modbus::ModbusFailureCounter failures_;
};

}  // namespace qy::rudlow
