#pragma once
// CSiemensIOPoint: one S5 item (protocol/s5_address.h). It keeps only its item text, upper-cased when the
// item is made, and derives everything else from a fresh parse. Its transfers run one fetch or send
// telegram (3964, 3964(R)) or one AS511 dialogue on the device's serial line, chosen by the device's
// Protocol setting, and apply the device's retry rule; its conversions turn wire data into the caller's
// values and back by the item's format (protocol/s5_convert.h), bounded by the item's data size on both
// sides.
//
// Threads: constructed in the loading or calling thread (or the worker, for a batch's item); DoRead and
// DoWrite run only on the worker of the device's communication manager, one exchange at a time per port;
// the conversions in the delivering or writing thread touch nothing but their two buffers.
#include <string>

#include "framework/objects/io_point.h"
#include "servers/kit/unit_io_point.h"
#include "servers/serial/quarnel/protocol/s5_address.h"

namespace qy::quarnel {

class CSiemensDevice;

class CSiemensIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw 32819 for an empty item text, a device
    // that is no S5 device, or a text that fails the item check under the device's procedure.
    explicit CSiemensIOPoint(const ItemRow& row);
    CSiemensIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    // The item's first address unit.
    DWORD GetAddress() override { return GetStartAddress(); }
    // Quality 3 and the wire data in the task's slot, or quality 1 and the exchange's status (32827 once
    // more than Retry transfers in a row have failed; 32837 for a Protocol outside 0-2).
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    // As DoRead; a read-only item is refused with 32820 without an exchange.
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnWrite() override { return TRUE; }
    BOOL ConvertsOnRead() override { return TRUE; }
    // 32825 for a KG value that is NaN.
    DWORD ConvertToRaw(void* raw, const void* callerData) override;
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    // Derived from a fresh parse of the item text.
    s5::S5Address Parsed() const;
    std::uint16_t GetStartAddress() const { return s5::StartAddress(Parsed()); }
    // The area's unit under the device's procedure.
    DWORD GetUnitSize() const;
    std::uint64_t GetByteSize() const { return s5::ByteSize(Parsed(), elementCount_); }
    std::uint64_t GetUnitCount() const;
    CSiemensDevice* Device() const;

protected:
    ~CSiemensIOPoint() override;

private:
    void Setup();
    // The common start and end of a transfer around exchange, which runs on the line with the device.
    template <class Exchange>
    DWORD Transfer(CCommMgr* manager, CTask* task, Exchange&& exchange);
};

}  // namespace qy::quarnel
