/*
 * Reads and writes one Modbus item over the serial line. Construction parses the item address
 * against its device and prepares the read request, which every later read sends again. A write
 * checks access, size and BCD range before it builds a request. Both directions then go through
 * Transact, which runs the transaction and settles the task against the device's shared failure
 * count. Raw read data are turned into the caller's values separately, in ConvertFromRaw.
 */
#include "servers/serial/rudlow/modbus_io_point.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tasks/task.h"
#include "servers/kit/serial_transport.h"
#include "servers/serial/modbus/modbus_convert.h"
#include "servers/serial/modbus/modbus_status.h"
#include "servers/serial/modbus/modbus_transaction.h"
#include "servers/serial/rudlow/modbus_device.h"
#include "servers/serial/rudlow/modbus_options.h"

namespace qy::rudlow {

using kit::kQualityBad;
using kit::kQualityGood;

CModbusIOPoint::CModbusIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseItem(); }

CModbusIOPoint::CModbusIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    // ParseItem takes the address from this field and refuses an empty one, so it must be set
    // before the call.
    itemAddress_ = item;
    ParseItem();
}

CModbusIOPoint::~CModbusIOPoint() = default;

void CModbusIOPoint::ParseItem() {
    if (itemAddress_.empty()) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    auto* device = dynamic_cast<CModbusDevice*>(GetDevice());
    // The cast gives null both for an absent device and for one of another kind. Either way the
    // item is refused, since its register width and maxima come from the device.
    if (device == nullptr) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    info_ = modbus::ParseModbusItem(itemAddress_, nativeType_, elementCount_,
                                    static_cast<DWORD>(device->Settings().registerWidth),
                                    [device](DWORD reference) { return device->GetMaxTransferBytes(reference); });
    slave_ = device->Slave();
    readRequest_ = modbus::ItemReadRequest(info_, slave_);
}

DWORD CModbusIOPoint::Transact(CCommMgr* manager, CTask* task, DWORD built, const modbus::ModbusRequest& request,
                               modbus::Bytes& readData) {
    auto* serial = dynamic_cast<CCommRS232Mgr*>(manager);
    auto* device = dynamic_cast<CModbusDevice*>(GetDevice());
    // This return bypasses Settle, so a wrong manager or device does not add to the slave's
    // failure count.
    if (serial == nullptr || device == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    // A request that could not be built arrives here as a failed status. The line is then left
    // alone, but the task is still settled with that status.
    DWORD result = built;
    if (result == status::kSuccess) {
        // The device's time-out bounds each read of the reply afresh (the head, then the rest).
        const auto timeout = static_cast<DWORD>(std::max(device->Settings().timeout, 0));
        kit::SerialTransport line(*serial, kit::ReplyDeadline::PerRead(timeout));
        result = modbus::RunModbusTransaction(line, request, readData);
    }
    return Settle(*task, result, device->Failures(), device->FailureLimit());
}

DWORD CModbusIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    modbus::Bytes data;
    if (const DWORD result = Transact(manager, task, status::kSuccess, readRequest_, data);
        result != status::kSuccess) {
        return result;
    }
    Deliver(*task, data);  // a single coil's reply byte leaves its second byte 0
    return status::kSuccess;
}

DWORD CModbusIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    if (!info_.IsWritable()) {
        task->SetWriteSlotQuality(kQualityBad);
        task->Stop(status::kItemReadOnly);
        return status::kItemReadOnly;
    }
    // An item is built to the read maxima; a write carries less (123 registers, 1968 coils), so one that
    // is readable in one transaction may be too large to write in one.
    auto* device = dynamic_cast<CModbusDevice*>(GetDevice());
    // With the usual maxima an item of 125 registers can be read but is refused here, before its
    // data are taken. Without a device the check is skipped, and Transact reports the general
    // failure.
    if (device != nullptr &&
        info_.quantity > device->GetMaxTransferUnits(info_.reference, modbus::TransferDirection::Write)) {
        task->SetWriteSlotQuality(kQualityBad);
        return modbus::status::kTransferTooLarge;
    }
    modbus::Bytes wire(info_.byteCount);
    TakeWriteData(*task, wire);
    if (!modbus::BcdFits(wire, info_)) {
        // Only its low-order digits would reach the slave, a value nobody asked for: nothing is sent.
        task->SetWriteSlotQuality(kQualityBad);
        return status::kConversionFailed;
    }
    if (info_.writeFunction != 5) {  // a single coil is on for any non-zero value, not by its lowest bit
        modbus::ConvertToWire(wire, info_, CurrentSwapOptions());
    }
    modbus::ModbusRequest request;
    // Success is returned only once the request is complete. Any other outcome is passed to
    // Transact in built, so the task is settled in the same place as after a failed transfer.
    const DWORD built = GuardStatus([&] {
        request = modbus::ItemWriteRequest(info_, slave_, wire);
        return status::kSuccess;
    });
    modbus::Bytes unused;
    const DWORD result = Transact(manager, task, built, request, unused);
    if (result == status::kSuccess) {
        task->SetWriteSlotQuality(kQualityGood);
    }
    return result;
}

DWORD CModbusIOPoint::ConvertFromRaw(const void* raw, void* callerBuffer) {
    // The smaller of the two sizes bounds both the copy and the conversion.
    const DWORD size = std::min(DataSize(), info_.byteCount);
    auto* out = static_cast<BYTE*>(callerBuffer);
    // The caller may convert in place. The copy is then skipped, because memcpy must not be given
    // overlapping buffers.
    if (raw != callerBuffer) {
        std::memcpy(out, raw, size);
    }
    return modbus::ConvertReadData(std::span(out, size), info_, CurrentSwapOptions());
}

}  // namespace qy::rudlow
