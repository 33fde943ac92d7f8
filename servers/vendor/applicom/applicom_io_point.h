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
#include <memory>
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

class RetiredCyclicFunctions;

// CImageIOPoint: an item of a piece of equipment, checked by the item-syntax library of the device's syntax
// and the channel's protocol. A read goes through a cyclic function of the library, made by the point's first
// read with that read's rate (period rate / 100) and read with transcyc; a write goes to the equipment with the
// write entry point of the item type. The function lives until the point merges into a batch, or the point
// goes: its number is then handed to the channel's worker, which destroys it.
//
// transcyc answers 35 until the function's first refresh: the read waits, in steps of kDataWaitStepMs on the
// worker's stop event (so a stop is never held up), at most kDataWaitLimitMs + 2 x period x 100 ms, and then
// ends with 32828 (equipment that never answers would otherwise hold its channel for ever).
class CImageIOPoint : public kit::CUnitIOPoint {
public:
    static constexpr DWORD kDataWaitStepMs = 10;
    static constexpr DWORD kDataWaitLimitMs = 1000;

    // As CLocalIOPoint's, for an image device (32800 for any other).
    explicit CImageIOPoint(const ItemRow& row);
    CImageIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);
    // A copy of source without its cyclic function (CloneIOPoint).
    CImageIOPoint(const CImageIOPoint& source);
    // The block point of a batch: count elements of itemType from address (in the equipment's units).
    struct Block {};
    CImageIOPoint(Block, const std::string& device, DWORD address, DWORD count, int itemType);

    DWORD GetAddress() override { return fields_.address; }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnRead() override { return FALSE; }
    BOOL ConvertsOnWrite() override { return FALSE; }

    const applicom::ItemFields& Fields() const noexcept { return fields_; }
    // The worker: destroys the point's cyclic function at once (a point merged into a batch). 0, or the
    // library's status as its code (nothing changed then).
    DWORD DestroyCyclicFunction(CCommMgr& manager);

protected:
    ~CImageIOPoint() override;

private:
    void ParseItem();
    DWORD CreateCyclicFunction(class CImageCommMgr& channel, DWORD rate);

    applicom::ItemFields fields_;
    short cyclic_ = -1;     // the worker's: the cyclic function's number, -1 without one
    bool created_ = false;  // the worker's
    std::shared_ptr<RetiredCyclicFunctions> retired_;  // set with the function
};

}  // namespace qy::sarnet
