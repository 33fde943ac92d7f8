#pragma once
// CModbusIOPoint: one Modbus item (coils, discrete inputs, input or holding registers of one slave). It
// builds its requests once, runs one transaction per read or write on the device's serial line, applies the
// device's retry rule, and converts register data between the wire and the caller (register order, BCD).
//
// Threads: constructed in the loading or calling thread; DoRead and DoWrite run only on the worker of the
// device's communication manager, one transaction at a time per resource; ConvertFromRaw in the delivering
// thread (it reads only what construction fixed and the process-wide swap options).
#include <string>

#include "framework/objects/io_point.h"
#include "servers/kit/unit_io_point.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_request.h"

class CdbRecordset;

namespace qy::rudlow {

class CModbusDevice;

class CModbusIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw the item set-up's status (32819 when
    // the device is not a Modbus device; the codes of modbus::ParseModbusItem).
    explicit CModbusIOPoint(const ItemRow& row);
    CModbusIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    DWORD GetAddress() override { return info_.offset; }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnRead() override { return TRUE; }
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    const modbus::ModbusItemInfo& ParsedItem() const noexcept { return info_; }

protected:
    ~CModbusIOPoint() override;

private:
    void ParseItem();
    // One transaction of a task, unless building its request failed (built). The manager must be the serial
    // manager and the device a Modbus device (else 32800). A failure marks the slot bad and the device's
    // retry rule picks the status; a good reply resets the device's failure count.
    DWORD Transact(CCommMgr* manager, CTask* task, DWORD built, const modbus::ModbusRequest& request,
                   modbus::Bytes& readData);

    modbus::ModbusItemInfo info_;
    BYTE slave_ = 0;
    modbus::ModbusRequest readRequest_;
};

}  // namespace qy::rudlow
