#pragma once
// The items of the Applicom server. An item address is checked and decoded only by an item-syntax library
// (applicom_item_check.h); the point keeps what the library's descriptor says: address, element count, item
// type (which picks the entry points), and the descriptor's word 3.
//
// CLocalIOPoint: an item of a board's own database, read and written with the get and set entry points by
// board ID. Its native VARTYPE is the item type's; a point asked for another VARTYPE is refused (32822), so
// the data go between the library and the caller as they are.
//
// Threads: built in the loading or calling thread (a block point in the worker); the transfers run in the
// worker of the device's manager. Nothing changes after construction.
#include <string>

#include "servers/kit/unit_io_point.h"
#include "servers/vendor/applicom/protocol/applicom_items.h"

namespace qy {
struct ItemRow;
}

namespace qy::sarnet {

class CLocalIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Throw the item check's status (32946 to 32956,
    // 32800, 32824 for a count below the descriptor's, 32948 for an address past the database), 32822 when
    // the VARTYPE is not the item type's, or 32800 for a device that is not a local one.
    explicit CLocalIOPoint(const ItemRow& row);
    CLocalIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);
    // A copy of source (CloneIOPoint).
    CLocalIOPoint(const CLocalIOPoint& source);
    // The block point of a batch: count elements of itemType from address on device, made in the worker.
    struct Block {};
    CLocalIOPoint(Block, const std::string& device, DWORD address, DWORD count, int itemType);

    DWORD GetAddress() override { return fields_.address; }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnRead() override { return FALSE; }
    BOOL ConvertsOnWrite() override { return FALSE; }

    const applicom::ItemFields& Fields() const noexcept { return fields_; }

protected:
    ~CLocalIOPoint() override;

private:
    void ParseItem();

    applicom::ItemFields fields_;
};

}  // namespace qy::sarnet
