#pragma once
// CTorwickIOPoint: one Torwick item (torwick_address.h). It builds its read request once, runs one
// transaction per read or write on the device's serial line, converts word data between the wire's order
// and the machine's, and applies the device's retry rule. The item's VARTYPE and access come from its
// address, not from the item row; the caller's VARTYPE (CreateIOPoint) only sizes the caller's data, and
// every copy into or out of a task's data is bounded by it. Nothing is converted on delivery.
//
// Threads: constructed in the loading or calling thread (or the worker, for a batch's byte item); DoRead
// and DoWrite run only on the worker of the device's communication manager, one transaction at a time per
// resource.
#include <string>

#include "framework/objects/io_point.h"
#include "servers/kit/unit_io_point.h"
#include "servers/serial/torwick/protocol/torwick_address.h"
#include "servers/serial/torwick/protocol/torwick_frame.h"

namespace qy::torwick {

class CTorwickDevice;

class CTorwickIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw 32819 for an address that does not
    // parse (or an empty one, or a device that is no Torwick device).
    explicit CTorwickIOPoint(const ItemRow& row);
    CTorwickIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    // The item's first unit.
    DWORD GetAddress() override { return info_.start; }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnRead() override { return FALSE; }
    BOOL ConvertsOnWrite() override { return FALSE; }

    const TorwickItem& ParsedItem() const noexcept { return info_; }

protected:
    ~CTorwickIOPoint() override;

private:
    void ParseItem();
    // One transaction of the request with its reply read by reader. The manager must be the serial manager
    // and the device a Torwick device (else quality 1 and 32800). A failure purges the port, marks the
    // task's data bad and takes the device's retry rule; a good reply resets the device's failure count.
    DWORD Transact(CCommMgr* manager, CTask* task, const Bytes& request, ReplyReader& reader);

    TorwickItem info_;
    Bytes readRequest_;
};

}  // namespace qy::torwick
