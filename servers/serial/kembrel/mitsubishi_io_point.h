#pragma once
// CKembrelIOPoint: one Mitsubishi item (mitsubishi_address.h), count values of one memory type from one
// address. It builds its read request, the head of its write request and its acknowledgement once, and
// runs one transfer per read or write on its device's serial line (mitsubishi_transfer.h). The unit
// converts between the controller's characters and the caller's values itself, by the item's data type:
// the framework converts nothing.
//
// Threads: constructed in the loading or calling thread (or the worker, for a batch's item); DoRead and
// DoWrite run only on the worker of the device's communication manager, one transfer at a time per port.
#include <string>

#include "framework/objects/io_point.h"
#include "servers/kit/unit_io_point.h"
#include "servers/serial/kembrel/protocol/mitsubishi_frames.h"

namespace qy::kembrel {

class CKembrelDevice;

class CKembrelIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw: 32801 for a text that does not
    // parse, 32918 without a Mitsubishi device, 32917 for a device without a communication manager, the
    // item check's status (mitsubishi_address.h), and 32909 for a count outside 1 to 255 (what the
    // request's two count digits carry).
    explicit CKembrelIOPoint(const ItemRow& row);
    CKembrelIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    long MemoryType() const noexcept { return type_; }
    // The first address, in elements (octal items counted as numbers: X0010 is 8).
    long Address() const noexcept { return address_; }
    DWORD GetAddress() override { return static_cast<DWORD>(address_); }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnRead() override { return FALSE; }
    BOOL ConvertsOnWrite() override { return FALSE; }
    DWORD ConvertToRaw(void*, const void*) override { return 0; }
    DWORD ConvertFromRaw(const void*, void*) override { return 0; }

protected:
    ~CKembrelIOPoint() override;

private:
    void Setup();
    // The device of a transfer, or null (quality 1) when the manager is no serial manager or the device no
    // Mitsubishi device.
    CKembrelDevice* TransferDevice(CCommMgr* manager, CTask* task) const;

    long type_ = 0;
    long address_ = 0;
    mitsubishi::RequestHeader header_;
    std::size_t dataChars_ = 0;  // of a reply, and of a write request
    std::string readRequest_;
    std::string ack_;
};

}  // namespace qy::kembrel
