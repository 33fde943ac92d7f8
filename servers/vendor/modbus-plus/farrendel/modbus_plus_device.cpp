/*
 * Carries requests and replies over one routing path of the Modbus Plus library. Construction
 * checks the settings, parses the path, takes the adapter number from the manager and opens the
 * path. After that each transfer is a Send followed by a Receive and, for a read, ReplyData. The
 * three share the awaited request, and reopen_ carries a failure over to the next Send.
 */
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_device.h"

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_comm_mgr.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_netlib.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_path.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"

namespace qy::farrendel {

// Reads the row's columns once and delegates, because the base class needs three of them before
// the body runs.
CModbusPlusDevice::CModbusPlusDevice(CdbRecordset& row) : CModbusPlusDevice(ReadDeviceRow(row), row) {}

// The settings field is read raw: older tools stored it as bytes.
CModbusPlusDevice::CModbusPlusDevice(const DeviceRow& columns, CdbRecordset& row)
    : CDevice(columns.name, columns.address, columns.resource) {
    settings_ = modbusplus::ModbusPlusSettingsFromText(modbusplus::SettingsTextOfValue(row.GetField(8).get(), false));
    if (const DWORD checked = modbusplus::CheckModbusPlusDeviceSettings(settings_); checked != status::kSuccess) {
        ThrowStatus(checked);
    }
    if (const DWORD parsed = modbusplus::ParseModbusPlusPath(address_, path_); parsed != status::kSuccess) {
        ThrowStatus(parsed);
    }
    const auto* adapter = dynamic_cast<const CModbusPlusCommMgr*>(GetCommMgr());
    if (adapter == nullptr) {
        ThrowStatus(status::kGeneralFailure);
    }
    adapter_ = adapter->Adapter();
    timeoutByte_ = modbusplus::NetlibTimeoutByte(settings_.timeout);
    // No destructor runs after a throw here, and none is needed, since a failed OpenPath leaves
    // handle_ at 0.
    if (const DWORD opened = OpenPath(); opened != status::kSuccess) {
        ThrowStatus(opened);
    }
}

CModbusPlusDevice::~CModbusPlusDevice() { ClosePath(); }

DWORD CModbusPlusDevice::MaxTransferFor(DWORD reference) const noexcept {
    return modbusplus::MaxTransferFor(settings_, reference);
}

DWORD CModbusPlusDevice::OpenPath() {
    const modbusplus::NetlibApi& netlib = Netlib();
    // A missing entry point counts as a failed open. Handle 0 means "no path" throughout.
    handle_ = netlib.open != nullptr ? netlib.open(path_.c_str(), adapter_) : 0;
    reopen_ = false;
    return handle_ != 0 ? status::kSuccess : status::kNetworkConnectionFailed;
}

void CModbusPlusDevice::ClosePath() noexcept {
    if (handle_ != 0 && Netlib().close != nullptr) {
        Netlib().close(handle_);
    }
    handle_ = 0;
}

DWORD CModbusPlusDevice::Send(const modbus::ModbusRequest& request) {
    // Cleared first, so that after a failed Send no Receive can match a reply to the previous
    // request.
    awaited_.reset();
    // If the new open fails, reopen_ is false but handle_ is 0, so the next Send tries again.
    if (handle_ == 0 || reopen_) {
        ClosePath();
        if (const DWORD opened = OpenPath(); opened != status::kSuccess) {
            return opened;
        }
    }
    const std::span<const BYTE> bytes = modbusplus::NetlibRequestBytes(request);
    const DWORD sent = modbusplus::MapNetlibStatus(
        Netlib().send(handle_, static_cast<std::int32_t>(bytes.size()), bytes.data(), timeoutByte_));
    if (sent != status::kSuccess) {
        // Whether the request went out cannot be told: its reply may yet come.
        reopen_ = true;
        return sent;
    }
    awaited_ = request;
    return status::kSuccess;
}

DWORD CModbusPlusDevice::Receive(bool& refused) {
    refused = false;
    if (!awaited_ || handle_ == 0) {
        return status::kGeneralFailure;
    }
    // Wipes the previous reply, so its bytes cannot be taken for part of a shorter one.
    reply_.fill(0);
    DWORD received = modbusplus::MapNetlibStatus(Netlib().receive(handle_, reply_.data(), timeoutByte_));
    if (received == status::kSuccess) {
        const modbus::ReplyCheck check = modbusplus::CheckModbusPlusReply(*awaited_, reply_);
        received = modbusplus::ModbusPlusReplyStatus(check);
        // An exception reply is also an answer to this request, so the path stays open although a
        // failure code is returned.
        if (check.verdict == modbus::ReplyVerdict::kAccept || check.verdict == modbus::ReplyVerdict::kDeviceError) {
            refused = check.verdict == modbus::ReplyVerdict::kDeviceError;
            return received;  // the answer to this request: the path is in step
        }
    }
    // Reached after a failed receive and after a reply that does not fit the request.
    reopen_ = true;
    return received;
}

std::span<const BYTE> CModbusPlusDevice::ReplyData() const noexcept {
    // The request stays set after Receive because it is needed to locate the data in the reply
    // area.
    if (!awaited_) {
        return {};
    }
    return modbusplus::ModbusPlusReplyData(*awaited_, reply_);
}

}  // namespace qy::farrendel
