#pragma once
// CABIOPoint: one item of the Allen-Bradley server. It owns one data-table definition of dtl32.dll for its
// address (made when the item is made, undefined when it goes), starts its reads and writes as asynchronous
// transfers of that definition, and converts between the caller's VARTYPE (the native one) and the PLC data
// type the library transfers (held in the requested VARTYPE, so slots are sized in it; Wenlow's points,
// slot_alignment.h).
//
// Attribute 1 is the time limit, in milliseconds, of every transfer of the item (10000 from its device).
//
// Threads: built in a caller's or the loading thread; the transfers run in the manager's worker; the
// conversions in the delivering or the writing caller's thread. Nothing changes after construction but
// attribute 1.
#include <string>

#include "servers/kit/unit_io_point.h"
#include "servers/vendor/allen-bradley/protocol/ab_address.h"

class CdbRecordset;

namespace qy {
struct ItemRow;
}

namespace qy::wenlow {

class CABDevice;

class CABIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row: the option (column 15) sets the big-endian flag of a character item.
    explicit CABIOPoint(CdbRecordset& row);
    // From CreateIOPoint's arguments (and grouping's block items): the address stored unchanged.
    CABIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    DWORD GetAddress() override;
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    DWORD CompleteIO(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnWrite() override;
    BOOL ConvertsOnRead() override;
    DWORD ConvertToRawBounded(void* raw, DWORD rawSize, const void* callerData, DWORD callerSize) override;
    DWORD ConvertFromRawBounded(const void* raw, DWORD rawSize, void* callerBuffer, DWORD callerSize) override;
    DWORD ConvertToRaw(void* raw, const void* callerData) override;
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    const ab::ABAddress& Address() const noexcept { return address_; }
    VARTYPE PlcDataType() const noexcept { return requestedType_; }
    const std::string& DefinitionText() const noexcept { return definitionText_; }
    DWORD DefinitionId() const noexcept { return definitionId_; }
    bool BigEndian() const noexcept { return bigEndian_; }
    // A character item: an A file transferred as VT_I1 or VT_UI1.
    bool IsCharacterItem() const noexcept;
    // The bytes the library moves for one transfer of the definition.
    DWORD TransferBytes() const noexcept { return transferBytes_; }

protected:
    ~CABIOPoint() override;

private:
    CABIOPoint(const ItemRow& row, CdbRecordset& record);
    // Parse, PLC data type, definition text, ordinals 19 and 17 (a failure thrown mapped).
    void Define();
    CABDevice& Device() const;
    DWORD Transfer(CCommMgr* manager, CTask* task, bool write);

    ab::ABAddress address_;
    std::string definitionText_;
    DWORD definitionId_ = 0;
    DWORD transferBytes_ = 0;
    bool bigEndian_ = false;
};

}  // namespace qy::wenlow
