#pragma once
// CGefs90eIOPoint: one item of an Ethernet controller: a run of words, bytes or bits of one memory segment,
// or one of the special values "CPU TYPE" and "STATE". It keeps the toolkit request that reads it and runs
// its reads and writes on its device's toolkit session. A list point is the temporary item of a batch: it
// reads an address list that its device defined on the controller, the members' data back to back, and
// deletes the list when it is destroyed.
//
// Threads: built in the loading or calling thread (a list point in the worker); DoRead and DoWrite run only
// on the worker of the one manager; ConvertFromRaw in the delivering thread. Nothing changes after
// construction.
#include <cstdint>
#include <string>

#include "framework/objects/io_point.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_item_address.h"
#include "servers/ge-ethernet/toolkit/hct_api.h"
#include "servers/kit/unit_io_point.h"

namespace qy {
struct ItemRow;
}

namespace qy::durnholt {

class CGefs90eDevice;

class CGefs90eIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments: both throw the item's refusal (ge_item_address.h)
    // or 32800 for a device that is not one of this server's.
    explicit CGefs90eIOPoint(const ItemRow& row);
    CGefs90eIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);
    // A batch's list point on address list `list` of the device's session, which it deletes when it is
    // destroyed. Throws 32819 when the toolkit refuses the list's length; the list is then still the
    // caller's to delete.
    struct ListRead {};
    CGefs90eIOPoint(ListRead, const std::string& device, LONG list);

    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    // Every read is copied through ConvertFromRaw, which keeps only the bytes the read filled.
    BOOL ConvertsOnRead() override { return TRUE; }
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    const ge::ItemPlan& Plan() const noexcept { return plan_; }
    DWORD ByteLength() const noexcept { return plan_.byteLength; }

protected:
    ~CGefs90eIOPoint() override;

private:
    void ParseItem();
    CGefs90eDevice& Device() const;
    // Quality 1, and unless the task is a batch (whose members each receive the failure) the task is
    // stopped with status. Returns status.
    static DWORD Fail(CTask* task, DWORD status);

    ge::ItemPlan plan_;
    HctRequestDescriptor request_{};
    LONG list_ = 0;  // a list point's address list, 0 for any other point
};

// The toolkit's request for a memory read.
HctRequestDescriptor MemoryRequestOf(const ge::MemoryRead& read);

}  // namespace qy::durnholt
