#pragma once
// CModbusPlusDevice: one Modbus Plus slave, reached over a routing path through its resource's adapter. It
// holds the path that netlib.dll opened for it, the 256-byte reply area each receive fills, the request
// whose reply is awaited, its settings and the count of failed transfers in a row.
//
// The path is opened while the configuration loads and closed when the device goes. A receive that brings
// no reply the request can accept (a time-out, any other failed receive, a reply of another shape) leaves
// the path suspect: the reply it missed may still come and would be taken for the next request's. So the
// path is closed and opened anew before the next transfer, which drops whatever the old path still held.
//
// It also merges due advises into one read (PrepareTask): the advises of the device on the same reference
// that are due and not finished join the taken one while the item the batch reads stays within the
// device's byte limit for the reference (bits from a multiple of 8 in whole bytes, registers two bytes each).
//
// Threads: built and destroyed in the thread that initialises and terminates the server; every transfer,
// and with it the path, the reply area, the awaited request and the failure count, belongs to the worker of
// the device's adapter. PrepareTask holds the task-list lock only while it picks members.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/objects/device.h"
#include "framework/tasks/batch_members.h"
#include "platform/com/oleauto.h"
#include "servers/kit/failure_count.h"
#include "servers/serial/modbus/modbus_batch.h"
#include "servers/serial/modbus/modbus_request.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_request.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

class CdbRecordset;

namespace qy {
struct DeviceRow;
}

namespace qy::farrendel {

class CModbusPlusDevice : public CDevice {
public:
    // From a Devices row: name (column 0), routing path (3), resource (7), settings (8). Throws 32800 for a
    // settings value that is missing or no text, a register width other than 2 or 4, a Max Transfer below 1
    // or a resource that is no Modbus Plus adapter; the path's own status (32912-32914); 32830 when the
    // library will not open the path.
    explicit CModbusPlusDevice(CdbRecordset& row);

    const modbusplus::ModbusPlusDeviceSettings& Settings() const noexcept { return settings_; }
    const std::string& Path() const noexcept { return path_; }
    BYTE TimeoutByte() const noexcept { return timeoutByte_; }
    // The item check's limit for a reference (0 for a reference that is none of 0, 1, 3, 4).
    DWORD MaxTransferFor(DWORD reference) const noexcept;

    // One request sent on the path: the library's status mapped to the server's codes (32830 while the
    // path is not open), and on 0 the request is awaited.
    DWORD Send(const modbus::ModbusRequest& request);
    // The reply to the awaited request: 0 when the reply area holds one that the request accepts; an
    // exception reply's own code (32905-32911, else 32826) with refused set; the library's mapped status,
    // or 32826 for a reply of another function, size or echo. A failure but an exception leaves the path
    // to be opened anew. No request awaited: 32800.
    DWORD Receive(bool& refused);
    // Whether the request sent last is a read; after Receive gave 0, the reply's data (its byte count).
    bool AwaitsRead() const noexcept { return awaited_ && awaited_->IsRead(); }
    std::span<const BYTE> ReplyData() const noexcept;

    // Failed transfers since the last good one, and how many of them report their own status.
    kit::FailureCount& Failures() noexcept { return failures_; }
    DWORD FailureLimit() const noexcept { return modbusplus::FailuresBeforeOffline(settings_); }

    CTask* PrepareTask(CTask* picked) override;
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

protected:
    ~CModbusPlusDevice() override;

private:
    CModbusPlusDevice(const DeviceRow& columns, CdbRecordset& row);
    // Opens the path on the adapter: 0, or 32830 with no path.
    DWORD OpenPath();
    void ClosePath() noexcept;
    bool Joins(CTask* candidate, DWORD reference, modbus::UnitSpan& span, BatchMembers& members);
    CTask* BuildBatch(CTask* picked, DWORD reference, modbus::UnitSpan span, BatchMembers& members);

    modbusplus::ModbusPlusDeviceSettings settings_;
    std::string path_;  // normalised
    int adapter_ = 0;
    BYTE timeoutByte_ = 1;
    std::uint32_t handle_ = 0;
    bool reopen_ = false;  // the path may still deliver a reply nobody awaits
    modbusplus::ReplyArea reply_{};
    std::optional<modbus::ModbusRequest> awaited_;
    kit::FailureCount failures_;
};

}  // namespace qy::farrendel
