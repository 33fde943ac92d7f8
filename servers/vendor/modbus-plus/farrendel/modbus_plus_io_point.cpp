#include "servers/vendor/modbus-plus/farrendel/modbus_plus_io_point.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/tasks/task.h"
#include "servers/serial/modbus/modbus_convert.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_device.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_request.h"

namespace qy::farrendel {

using kit::kQualityBad;
using kit::kQualityGood;

CModbusPlusIOPoint::CModbusPlusIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseItem(); }

CModbusPlusIOPoint::CModbusPlusIOPoint(const std::string& device, const std::string& item, DWORD count,
                                       VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    itemAddress_ = item;
    ParseItem();
}

CModbusPlusIOPoint::~CModbusPlusIOPoint() = default;

void CModbusPlusIOPoint::ParseItem() {
    if (itemAddress_.empty()) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    const CModbusPlusDevice* device = Device();
    if (device == nullptr) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    info_ = modbus::ParseModbusItem(itemAddress_, nativeType_, elementCount_,
                                    static_cast<DWORD>(device->Settings().registerWidth),
                                    [device](DWORD reference) { return device->MaxTransferFor(reference); });
    readRequest_ = modbusplus::ModbusPlusReadRequest(info_);
}

CModbusPlusDevice* CModbusPlusIOPoint::Device() { return dynamic_cast<CModbusPlusDevice*>(GetDevice()); }

DWORD CModbusPlusIOPoint::Failed(CTask& task, CModbusPlusDevice& device, DWORD status, bool read) {
    if (read) {
        Deliver(task, {});  // no data of a failed read reaches the caller
    }
    return Settle(task, status, device.Failures(), device.FailureLimit());
}

DWORD CModbusPlusIOPoint::DoRead(CCommMgr*, CTask* task) {
    CModbusPlusDevice* device = Device();
    if (device == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    if (const DWORD sent = device->Send(readRequest_); sent != status::kSuccess) {
        return Failed(*task, *device, sent, true);
    }
    return status::kSuccess;
}

DWORD CModbusPlusIOPoint::DoWrite(CCommMgr*, CTask* task) {
    if (!info_.IsWritable()) {
        task->SetWriteSlotQuality(kQualityBad);
        task->Stop(status::kItemReadOnly);
        return status::kItemReadOnly;
    }
    CModbusPlusDevice* device = Device();
    if (device == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    modbus::Bytes wire(info_.byteCount);
    TakeWriteData(*task, wire);
    if (!modbus::BcdFits(wire, info_)) {
        // Only its low-order digits would reach the slave, a value nobody asked for: nothing is sent.
        task->SetWriteSlotQuality(kQualityBad);
        return status::kConversionFailed;
    }
    if (info_.writeFunction != 5) {  // a single coil is on for any non-zero value, not by its lowest bit
        modbus::ConvertToWire(wire, info_, modbus::kModbusPlusByteOrder);
    }
    modbus::ModbusRequest request;
    if (const DWORD built = GuardStatus([&] {
            request = modbusplus::ModbusPlusWriteRequest(info_, wire);
            return status::kSuccess;
        });
        built != status::kSuccess) {
        // A write too large for one request never leaves: nothing about the device is learnt.
        task->SetWriteSlotQuality(kQualityBad);
        return built;
    }
    if (const DWORD sent = device->Send(request); sent != status::kSuccess) {
        return Failed(*task, *device, sent, false);
    }
    // A write whose request has left counts as a good transfer already (a read only by its reply): a lost
    // echo is then the first failure in a row, reported with its own code.
    device->Failures().Succeeded();
    return status::kSuccess;
}

DWORD CModbusPlusIOPoint::CompleteIO(CCommMgr*, CTask* task) {
    CModbusPlusDevice* device = Device();
    if (device == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    const bool read = device->AwaitsRead();
    bool refused = false;
    const DWORD received = device->Receive(refused);
    if (refused) {
        // The slave answered and refused: the device is there, and its count of failures stays as it was.
        if (read) {
            Deliver(*task, {});
        }
        task->SetWriteSlotQuality(kQualityBad);
        return received;
    }
    if (received != status::kSuccess) {
        return Failed(*task, *device, received, read);
    }
    if (read) {
        Deliver(*task, device->ReplyData());  // a single bit's one byte leaves its second byte 0
    } else {
        task->SetWriteSlotQuality(kQualityGood);  // the echo of the write
    }
    return SettleCount(status::kSuccess, device->Failures(), device->FailureLimit());
}

DWORD CModbusPlusIOPoint::ConvertFromRaw(const void* raw, void* callerBuffer) {
    const DWORD size = std::min(DataSize(), info_.byteCount);
    auto* out = static_cast<BYTE*>(callerBuffer);
    if (raw != callerBuffer) {
        std::memcpy(out, raw, size);
    }
    return modbus::ConvertReadData(std::span(out, size), info_, modbus::kModbusPlusByteOrder);
}

}  // namespace qy::farrendel
