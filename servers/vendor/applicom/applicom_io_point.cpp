/*
 * Decodes an item address once, at construction, and then moves data between a task's slot and the
 * Applicom library. Local reads and writes, and image writes, call an entry point picked by the
 * item type. Image reads go through a cyclic function that the first read creates and later reads
 * reuse. Transfers check the manager, the device and the slot's storage before they touch the
 * library, and work on buffers outside the slot. Construction failures are thrown, while transfer
 * failures mark the slot bad and come back as a status.
 */
#include "servers/vendor/applicom/applicom_io_point.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/tasks/advise_task.h"
#include "framework/tasks/task.h"
#include "platform/com/oleauto.h"
#include "servers/vendor/applicom/applicom_comm_mgr.h"
#include "servers/vendor/applicom/applicom_device.h"
#include "servers/vendor/applicom/applicom_library.h"
#include "servers/vendor/applicom/protocol/applicom_cyclic.h"
#include "servers/vendor/applicom/protocol/applicom_item_check.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::sarnet {

using kit::kQualityBad;
using kit::kQualityGood;

namespace {

// The item's fields as a point of this mode takes them: the check, then the point's VARTYPE and element
// count held to the descriptor's.
applicom::ItemFields CheckedFields(const std::string& item, applicom::ItemMode mode, int protocol, int syntax,
                                   VARTYPE requested, DWORD elementCount) {
    applicom::ItemFields fields;
    // The count is held to the descriptor's below, after the type: a wrong VARTYPE is the clearer refusal.
    ThrowIfFailed(applicom::CheckApplicomItem(item.c_str(), mode, protocol, syntax, 0xFFFFFFFFu, fields));
    // The match must be exact, since the points convert nothing on read or write.
    if (requested != fields.varType) ThrowStatus(status::kConversionNotSupported);
    // Only too small a count is refused: for a descriptor count of 4, a request for 3 fails while
    // 4 and 10 pass. Transfers then use the descriptor's 4.
    if (elementCount < fields.count) ThrowStatus(status::kItemTooLarge);
    return fields;
}

// The slot has data storage to transfer into or out of: else quality 1 and 32838 in the slot.
bool HasSlotData(CTask& task) {
    // The guard ends with this function, so the library call that follows runs without the task's
    // lock.
    std::lock_guard guard(task);
    ResultSlot& slot = task.WriteSlot();
    if (slot.data != nullptr) return true;
    slot.quality = kQualityBad;
    slot.status = status::kInternalError;
    return false;
}

// Hands the status back unchanged, so a transfer can mark the slot and leave in one statement.
DWORD Failed(CTask& task, DWORD status) {
    task.SetWriteSlotQuality(kQualityBad);
    return status;
}

}  // namespace

// ParseItem runs in the body because it reads the device, type and count that the base constructor
// has set up by then.
CLocalIOPoint::CLocalIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseItem(); }

CLocalIOPoint::CLocalIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    // Must come before ParseItem, which decodes itemAddress_.
    itemAddress_ = item;
    ParseItem();
}

CLocalIOPoint::CLocalIOPoint(const CLocalIOPoint& source) : CUnitIOPoint(source), fields_(source.fields_) {}

// A block has no item text, so nothing is parsed and the fields come straight from the arguments.
// The caller answers for their range: count is stored as a WORD, so it must not exceed 65535.
CLocalIOPoint::CLocalIOPoint(Block, const std::string& device, DWORD address, DWORD count, int itemType)
    : CUnitIOPoint(device, std::string(), count, applicom::ItemTypeToVarType(itemType)) {
    fields_.address = address;
    fields_.count = static_cast<WORD>(count);
    fields_.itemType = static_cast<WORD>(itemType);
    fields_.varType = nativeType_;
    fields_.access = applicom::ItemTypeAccess(itemType);
    access_ = static_cast<DWORD>(fields_.access);
    // Clears the mark of a point made through CreateIOPoint, as the batch code makes this one.
    madeByCreateIOPoint_ = 0;
}

CLocalIOPoint::~CLocalIOPoint() = default;

void CLocalIOPoint::ParseItem() {
    if (dynamic_cast<CLocalDevice*>(GetDevice()) == nullptr) ThrowStatus(status::kGeneralFailure);
    fields_ = CheckedFields(itemAddress_, applicom::ItemMode::Local, 0, 0, nativeType_, elementCount_);
    access_ = static_cast<DWORD>(fields_.access);
}

DWORD CLocalIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    auto* board = dynamic_cast<CLocalCommMgr*>(manager);
    if (board == nullptr || dynamic_cast<CLocalDevice*>(GetDevice()) == nullptr)
        return Failed(*task, status::kInternalError);
    // HasSlotData has already written the quality and status, so Failed is not needed.
    if (!HasSlotData(*task)) return status::kInternalError;
    const auto entry = applicom::LocalReadEntry(fields_.itemType);
    if (entry == nullptr) return Failed(*task, status::kConversionFailed);
    // Read outside the task's lock (a Stop from a caller's thread must not wait out the library's time).
    std::vector<BYTE> data(static_cast<std::size_t>(fields_.count) * applicom::ItemTypeElementSize(fields_.itemType));
    // The library takes its arguments by address, so each value gets a local of its own. The casts
    // keep the low 16 bits: an address of 40000 is passed as -25536.
    short boardId = board->BoardId();
    short count = static_cast<short>(fields_.count);
    short address = static_cast<short>(fields_.address);
    short result = 0;
    (Applicom().*entry)(&boardId, &count, &address, data.data(), &result);
    if (result != 0) return Failed(*task, applicom::ApplicomStatusToError(result));
    // The library can change count through its pointer. A different number back means the buffer
    // does not hold the whole item, so nothing is delivered.
    if (count != static_cast<short>(fields_.count)) return Failed(*task, status::kGeneralFailure);
    Deliver(*task, data);
    return status::kSuccess;
}

DWORD CLocalIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    auto* board = dynamic_cast<CLocalCommMgr*>(manager);
    if (board == nullptr || dynamic_cast<CLocalDevice*>(GetDevice()) == nullptr)
        return Failed(*task, status::kInternalError);
    if (!HasSlotData(*task)) return status::kInternalError;
    const auto entry = applicom::LocalWriteEntry(fields_.itemType);
    // An item type without a write entry is reported as read-only, where a read without an entry
    // reports a failed conversion.
    if (entry == nullptr) return Failed(*task, status::kItemReadOnly);
    std::vector<BYTE> data(static_cast<std::size_t>(fields_.count) * applicom::ItemTypeElementSize(fields_.itemType));
    // Fills the buffer before the library call, which then works on this copy and not on the slot.
    TakeWriteData(*task, data);
    short boardId = board->BoardId();
    short count = static_cast<short>(fields_.count);
    short address = static_cast<short>(fields_.address);
    short result = 0;
    (Applicom().*entry)(&boardId, &count, &address, data.data(), &result);
    if (result != 0) return Failed(*task, applicom::ApplicomStatusToError(result));
    task->SetWriteSlotQuality(kQualityGood);
    return status::kSuccess;
}

CImageIOPoint::CImageIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseItem(); }

CImageIOPoint::CImageIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    itemAddress_ = item;
    ParseItem();
}

// The cyclic members keep their defaults, so the copy creates its own function on its first read.
// Sharing the number would have two points destroying one function.
CImageIOPoint::CImageIOPoint(const CImageIOPoint& source) : CUnitIOPoint(source), fields_(source.fields_) {}

// The address is in the equipment's units but count is in elements: with a factor of 1, a merged
// span of 20 units arrives here as 10 elements.
CImageIOPoint::CImageIOPoint(Block, const std::string& device, DWORD address, DWORD count, int itemType)
    : CUnitIOPoint(device, std::string(), count, applicom::ItemTypeToVarType(itemType)) {
    fields_.address = address;
    fields_.count = static_cast<WORD>(count);
    fields_.itemType = static_cast<WORD>(itemType);
    fields_.varType = nativeType_;
    fields_.access = applicom::ItemTypeAccess(itemType);
    access_ = static_cast<DWORD>(fields_.access);
    madeByCreateIOPoint_ = 0;
}

// The destructor makes no library call itself; it leaves the number on the channel's retired list.
// The shared pointer keeps that list alive even if the channel has gone first. After a successful
// DestroyCyclicFunction created_ is false, and nothing is handed over.
CImageIOPoint::~CImageIOPoint() {
    if (created_ && retired_) retired_->Retire(cyclic_);
}

void CImageIOPoint::ParseItem() {
    auto* device = dynamic_cast<CImageDevice*>(GetDevice());
    auto* channel = device != nullptr ? dynamic_cast<CImageCommMgr*>(device->GetCommMgr()) : nullptr;
    // This one test covers a missing device, a device of another class and a wrong manager, so
    // device can be used below.
    if (channel == nullptr) ThrowStatus(status::kGeneralFailure);
    fields_ = CheckedFields(itemAddress_, applicom::ItemMode::Image, channel->Protocol(), device->Syntax(), nativeType_,
                            elementCount_);
    access_ = static_cast<DWORD>(fields_.access);
}

// Finds a free function number, creates the function for this item and records it in the point.
// DoRead calls it after checking that the device is an image device, which the static_cast below
// relies on.
DWORD CImageIOPoint::CreateCyclicFunction(CImageCommMgr& channel, DWORD rate) {
    const applicom::ApplicomApi& api = Applicom();
    short channelNumber = channel.Channel();
    short number = -1;
    // Numbers 256 to 1279 are tried in order, and status 1 is taken to mean a free one. If 256 and
    // 257 answer otherwise and 258 answers 1, number becomes 258 and the loop ends.
    for (short candidate = 256; candidate < 256 + 1024 && number < 0; ++candidate) {
        BYTE area[applicom::kCycParamAreaBytes] = {};
        short status = 0;
        // A copy goes to the library, so the loop counter cannot be changed through the pointer.
        short asked = candidate;
        api.AppGetCycParam(&channelNumber, &asked, area, &status);
        if (status == 1) number = candidate;
    }
    if (number < 0) return applicom::status::kCyclicFunctionsInUse;
    const int standard = applicom::ItemTypeNormalise(fields_.itemType);
    // The period counts whole steps of 100 ms: a rate of 250 gives 2, and one below 100 gives 0.
    // The cap keeps a very long rate within a short.
    short period = static_cast<short>(std::min<DWORD>(rate / 100, 0x7FFF));
    short one = 1;
    short type = static_cast<short>(standard);
    short kind = static_cast<short>(applicom::ItemTypeToElementKind(standard));
    short equipment = static_cast<CImageDevice*>(GetDevice())->Equipment();
    short count = static_cast<short>(fields_.count);
    LONG address = static_cast<LONG>(fields_.address);
    short word = 0;
    short minusOne = -1;
    short status = 0;
    api.createcyc(&channelNumber, &number, &period, &one, &type, &kind, &equipment, &count, &address, &word,
                  &minusOne, &status);
    if (status != 0) return applicom::ApplicomStatusToError(status);
    // Recorded only once the library has accepted the function, so after a failure the next read
    // tries again and there is nothing to destroy.
    cyclic_ = number;
    created_ = true;
    retired_ = channel.Retired();
    return status::kSuccess;
}

DWORD CImageIOPoint::DestroyCyclicFunction(CCommMgr& manager) {
    auto* channel = dynamic_cast<CImageCommMgr*>(&manager);
    if (!created_ || channel == nullptr) return status::kSuccess;
    short channelNumber = channel->Channel(), number = cyclic_, howMany = 1, result = 0;
    Applicom().AppDestroyCyc(&channelNumber, &number, &howMany, &result);
    // The point keeps its number here, so the destructor still hands it over for destruction.
    if (result != 0) return applicom::ApplicomStatusToError(result);
    cyclic_ = -1;
    created_ = false;
    return status::kSuccess;
}

DWORD CImageIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    auto* channel = dynamic_cast<CImageCommMgr*>(manager);
    if (channel == nullptr || dynamic_cast<CImageDevice*>(GetDevice()) == nullptr)
        return Failed(*task, status::kInternalError);
    if (!HasSlotData(*task)) return status::kInternalError;
    // Stays 0 for a task that is not an advise, which gives period 0 and a wait limit of 1000 ms.
    DWORD rate = 0;
    if (auto* advise = dynamic_cast<CAdviseTask*>(task)) rate = advise->Rate();
    // The first read's rate fixes the function's period; a later read at another rate reuses the
    // function and changes only its own wait limit.
    if (!created_) {
        if (const DWORD failed = CreateCyclicFunction(*channel, rate); failed != status::kSuccess)
            return Failed(*task, failed);
    }
    // The cells belong to the channel, not to this point, so the answer is turned into a separate
    // buffer before it is delivered.
    std::vector<LONG>& cells = channel->Exchange();
    short channelNumber = channel->Channel();
    short number = cyclic_;
    short count = 0;
    short kind = 0;
    short result = 0;
    // A function's data come with its first refresh, at most two periods away.
    const DWORD limit = kDataWaitLimitMs + 2 * std::min<DWORD>(rate / 100, 0x7FFF) * 100;
    // With a rate of 500 the limit is 1000 + 2 x 5 x 100 = 2000 ms: the read asks, waits 10 ms and
    // asks again, and gives up when the 201st answer is still 35. Time spent inside the library is
    // not counted.
    for (DWORD waited = 0;; waited += kDataWaitStepMs) {
        // Set anew on each round, because transcyc receives it by address and can overwrite it.
        count = static_cast<short>(fields_.count);
        Applicom().transcyc(&channelNumber, &number, &count, &kind, cells.data(), &result);
        if (result != 35) break;
        // A stop during the wait ends the read with the same timeout status as an expired limit.
        if (waited >= limit || !channel->WaitUnlessStopping(kDataWaitStepMs)) return Failed(*task, status::kTimeout);
    }
    if (result != 0) return Failed(*task, applicom::ApplicomStatusToError(result));
    std::vector<BYTE> data;
    if (const DWORD refused = applicom::ReadCyclicAnswer(count, kind, cells, fields_.count, nativeType_, data);
        refused != status::kSuccess)
        return Failed(*task, refused);
    Deliver(*task, data);
    return status::kSuccess;
}

// Writes straight to the equipment without the cyclic function, so a point that is only written
// never creates one.
DWORD CImageIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    auto* channel = dynamic_cast<CImageCommMgr*>(manager);
    auto* device = dynamic_cast<CImageDevice*>(GetDevice());
    if (channel == nullptr || device == nullptr) return Failed(*task, status::kInternalError);
    if (!HasSlotData(*task)) return status::kInternalError;
    const auto entry = applicom::ImageWriteEntry(fields_.itemType);
    if (entry == nullptr) return Failed(*task, status::kItemReadOnly);
    std::vector<BYTE> data(static_cast<std::size_t>(fields_.count) * applicom::ItemTypeElementSize(fields_.itemType));
    TakeWriteData(*task, data);
    short channelNumber = channel->Channel();
    short equipment = device->Equipment();
    short count = static_cast<short>(fields_.count);
    LONG address = static_cast<LONG>(fields_.address);
    short result = 0;
    (Applicom().*entry)(&channelNumber, &equipment, &count, &address, data.data(), &result);
    if (result != 0) return Failed(*task, applicom::ApplicomStatusToError(result));
    // A read leaves its result through Deliver; a write has no data to deliver, so the good
    // quality is set here.
    task->SetWriteSlotQuality(kQualityGood);
    return status::kSuccess;
}

}  // namespace qy::sarnet
