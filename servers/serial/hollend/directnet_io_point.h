#pragma once
// CDirectNETIOPoint: one DirectNET item, bytes of a bit area or words of a word area of one slave. It
// builds its read and write requests once, and runs its transactions through the serial manager of its
// device. A VT_BOOL item delivers one bit per element: from its bit offset on in a bit area, bit 0 of
// each word in a word area (raw words would read as a true flag whenever any bit is set).
//
// A group item (made by the device's PrepareTask) reads the bytes of several advises at once; the
// batch places each member by GetAddress, the byte position of its first byte in controller memory, so
// every member gets its own bytes whatever the area's width.
//
// Threads: constructed in the loading or calling thread (a group item in the worker); DoRead and DoWrite
// run only on the worker of the device's communication manager, one transaction at a time per resource.
#include <cstdint>
#include <string>

#include "framework/objects/io_point.h"
#include "platform/com/oleauto.h"
#include "servers/kit/unit_io_point.h"
#include "servers/serial/hollend/protocol/directnet_item.h"

namespace qy::hollend {

class CDirectNETDevice;

class CDirectNETIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw the parse's status (ParseItem).
    explicit CDirectNETIOPoint(const ItemRow& row);
    CDirectNETIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);
    // A group item: span bytes (VT_UI1) of leader's area and reference run from byte position start.
    struct Group {};
    CDirectNETIOPoint(Group, const CDirectNETIOPoint& leader, std::uint32_t start, std::uint32_t span);

    // The byte position of the item's first byte (see above).
    DWORD GetAddress() override { return layout_.BytePosition(); }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    // The transactions set the quality themselves.
    DWORD CompleteIO(CCommMgr*, CTask*) override { return 0; }
    BOOL ConvertsOnRead() override { return DeliversBits() ? TRUE : FALSE; }
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    const dnet::ItemLayout& Layout() const noexcept { return layout_; }
    bool IsGroupItem() const noexcept { return grouped_; }
    bool DeliversBits() const noexcept { return layout_.workingType == VT_BOOL && !grouped_; }
    // The item may join a group: its slice of a group's bytes is exactly its own bytes.
    bool IsGroupable() const noexcept { return !grouped_ && DataSize() == layout_.byteCount; }

protected:
    ~CDirectNETIOPoint() override;

private:
    void ParseAddress();
    // The item's DirectNET device, or null when it or the manager is not what a transaction needs.
    const CDirectNETDevice* TransferDevice(CCommMgr* manager) const;

    bool grouped_ = false;
    std::uint16_t retries_ = 3;
    dnet::ItemLayout layout_;
};

}  // namespace qy::hollend
