#pragma once
// COptoIOPoint: one Optomux item, a position (or, for a batch item, a mask of positions) of one unit with
// its module type and option. It builds its read request and write prefix once, configures its positions
// on the unit before each transfer, and runs the read or write with the device's retry rule and the
// power-up-clear recovery. Data reach the caller as the unit stores them (no conversion), so an item's
// data type must have the width of its module type's values (and be a float exactly for temperatures).
//
// Threads: constructed in the loading or calling thread (a batch item in the worker); DoRead and DoWrite
// run only on the worker of the device's communication manager, one transfer at a time per resource, and
// the batch item's value statuses are written and read there only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/objects/io_point.h"
#include "servers/kit/byte_transport.h"
#include "servers/kit/unit_io_point.h"
#include "servers/serial/velbrin/protocol/optomux_frames.h"

namespace qy::velbrin {

class COptoDevice;

class COptoIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw the parse's status: 33006 no
    // address, 33012 a type name the framework does not know or a data type of another width than the
    // module's values, 33013 an element count other than 1, 33007 a device that is not an Optomux unit,
    // 33009 a module type that does not belong to the device, 33010 a position that is not 0-15.
    explicit COptoIOPoint(const ItemRow& row);
    COptoIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);
    // A batch item: field 2 of address is a hexadecimal mask, count the number of its positions.
    struct Batch {};
    COptoIOPoint(Batch, const std::string& device, const std::string& address, DWORD count, VARTYPE type);
    // A copy of source with every protocol field (CloneIOPoint).
    COptoIOPoint(const COptoIOPoint& source);

    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    // The transfers set the quality themselves.
    DWORD CompleteIO(CCommMgr*, CTask*) override { return 0; }
    BOOL ConvertsOnRead() override { return FALSE; }
    DWORD ConvertFromRaw(const void*, void*) override { return 0; }
    // Writes too reach the unit as the caller gave them: a one-position digital item is VT_BOOL inside
    // whatever 2-byte type it was made with, and the write command itself tells 0, 1 and 0xFFFF (sent) from
    // any other value (refused with 33000).
    BOOL ConvertsOnWrite() override { return FALSE; }

    std::int32_t ModuleType() const noexcept { return moduleType_; }
    bool OptionOn() const noexcept { return optionOn_; }
    WORD PositionMask() const noexcept { return mask_; }
    const optomux::ReadCommand& ReadRequest() const noexcept { return read_; }
    // A batch item's statuses of the values of its last read, from position 15 down (worker only).
    const std::vector<DWORD>& ValueStatuses() const noexcept { return valueStatuses_; }

protected:
    ~COptoIOPoint() override;

private:
    void ParseItem();
    // The device and the serial manager of a transfer, or null (the task's quality then bad).
    COptoDevice* TransferDevice(CCommMgr* manager, CTask* task) const;
    // Configures the item's positions; a failure marks the task's slot bad.
    DWORD Configure(kit::ByteTransport& line, COptoDevice& device, CTask* task) const;
    // The attempts of one transaction with the retry rule and the power-up-clear recovery.
    DWORD Attempt(kit::ByteTransport& line, COptoDevice& device, const std::function<DWORD()>& transaction) const;

    std::int32_t option_ = 0;
    bool optionOn_ = false;
    WORD mask_ = 0;
    std::vector<DWORD> valueStatuses_;  // batch items only
    bool batch_ = false;
    std::int16_t deviceType_ = 0;
    std::int32_t moduleType_ = 0;
    WORD deviceAddress_ = 0;
    std::int16_t retryCount_ = 0;
    optomux::ReadCommand read_;
    std::string writePrefix_;
};

}  // namespace qy::velbrin
