#pragma once
// CModbusPlusIOPoint: one Modbus item (coils, discrete inputs, input or holding registers) of a Modbus Plus
// slave. A read or write sends one request on the device's path; its completion receives the reply and
// checks it against the request before anything is delivered. Register data go between the slave's byte
// order and the host's in ConvertFromRaw and before a write (the network's fixed order, kModbusPlusByteOrder).
//
// Threads: built in the loading or calling thread; DoRead, DoWrite and CompleteIO run only on the worker of
// the device's adapter; ConvertFromRaw in the delivering thread (it reads only what construction fixed).
#include <string>

#include "servers/kit/unit_io_point.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_request.h"

namespace qy::farrendel {

class CModbusPlusDevice;

class CModbusPlusIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw: 32819 for an empty item or a
    // device that is no Modbus Plus device, the item set-up's codes (modbus::ParseModbusItem, with the
    // device's MaxTransferFor as its limit), 32899 for a read whose reply would not fit the reply area.
    explicit CModbusPlusIOPoint(const ItemRow& row);
    CModbusPlusIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    DWORD GetAddress() override { return info_.offset; }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    DWORD CompleteIO(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnRead() override { return TRUE; }
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    const modbus::ModbusItemInfo& ParsedItem() const noexcept { return info_; }

protected:
    ~CModbusPlusIOPoint() override;

private:
    void ParseItem();
    CModbusPlusDevice* Device();
    // A transfer that failed: a read's slot cleared (a write's slot may be the caller's own data, which is
    // never touched), and the status the device's failure count gives.
    DWORD Failed(CTask& task, CModbusPlusDevice& device, DWORD status, bool read);

    modbus::ModbusItemInfo info_;
    modbus::ModbusRequest readRequest_;
};

}  // namespace qy::farrendel
