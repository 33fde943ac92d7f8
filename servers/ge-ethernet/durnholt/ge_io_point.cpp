/*
 * Carries out the reads and writes of one item through the toolkit. Construction settles the plan
 * and the request: an ordinary item parses its text, while a list point takes its length from the
 * toolkit. DoRead and DoWrite then work on copies of that request, move data through the task's
 * current write slot and record the quality there. ConvertFromRaw later shapes the raw bytes into
 * what the caller sees.
 */
#include "servers/ge-ethernet/durnholt/ge_io_point.h"

#include <algorithm>
#include <cstring>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/tasks/batch_read_task.h"
#include "framework/tasks/task.h"
#include "platform/com/oleauto.h"
#include "servers/ge-ethernet/durnholt/ge_device.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_status.h"

namespace qy::durnholt {

using kit::kQualityBad;
using kit::kQualityGood;

namespace {


bool IsBatch(CTask* task) { return dynamic_cast<CBatchReadTask*>(task) != nullptr; }

// The slot a transfer fills, or null when the task has none or it holds fewer than bytes.
ResultSlot* TransferSlot(CTask* task, DWORD bytes) {
    // A slot may exist without storage, so the data pointer is checked along with the size.
    ResultSlot* slot = task->FindSlot(task->GetWriteIndex());
    return slot != nullptr && slot->data != nullptr && slot->size >= bytes ? slot : nullptr;
}

// A caller's buffer too small for the item's bytes. A batch has no caller buffer: its slot holds every
// member's bytes and each member's own buffer is checked when its slice is delivered.
bool CallerBufferShort(CTask* task, DWORD bytes) { return !IsBatch(task) && task->CallerSize() < bytes; }

}  // namespace

HctRequestDescriptor MemoryRequestOf(const ge::MemoryRead& read) {
    return HctMemoryRequest(read.selector, read.kind, read.offset, read.count);
}

CGefs90eIOPoint::CGefs90eIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseItem(); }

CGefs90eIOPoint::CGefs90eIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    // ParseItem reads itemAddress_, so it has to be set first.
    itemAddress_ = item;
    ParseItem();
}

CGefs90eIOPoint::CGefs90eIOPoint(ListRead, const std::string& device, LONG list)
    : CUnitIOPoint(device, std::string(), 1, VT_UI2), list_(list) {
    request_ = HctListRequest(static_cast<WORD>(list));
    // The toolkit knows the length of the whole list. A negative answer is a refusal, and zero or
    // more than 2048 bytes cannot be served by one read.
    const LONG length = HctRequestLength(Device().Session(), &request_);
    if (length <= 0 || length > static_cast<LONG>(ge::kMaxReadBytes)) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    plan_.type = ge::RequestType::AddressList;
    plan_.byteLength = static_cast<DWORD>(length);
    // A list point presents plain bytes, replacing the count of 1 and VT_UI2 given to the base: a
    // list of 120 bytes becomes 120 VT_UI1 elements.
    plan_.elementCount = plan_.byteLength;
    elementCount_ = plan_.byteLength;
    nativeType_ = VT_UI1;
    requestedType_ = VT_UI1;
}

CGefs90eIOPoint::~CGefs90eIOPoint() {
    // Ordinary points keep list_ at 0 and have nothing to delete on the controller.
    if (list_ != 0) {
        HctDeleteAddressList(Device().Session(), list_, 0);  // the list is gone either way
    }
}

CGefs90eDevice& CGefs90eIOPoint::Device() const {
    auto* device = dynamic_cast<CGefs90eDevice*>(GetDevice());
    if (device == nullptr) ThrowStatus(status::kGeneralFailure);
    return *device;
}

void CGefs90eIOPoint::ParseItem() {
    const CGefs90eDevice& device = Device();
    // elementCount_ goes in as the count the item asked for, in bits for a bit-form VT_BOOL item.
    const DWORD planned = ge::PlanItem(itemAddress_, elementCount_, nativeType_,
                                       [&device](const ge::MemoryRead& read) { return device.RequestLength(read); },
                                       plan_);
    if (planned != status::kSuccess) ThrowStatus(planned);
    switch (plan_.type) {
        case ge::RequestType::Memory: request_ = MemoryRequestOf(plan_.read); break;
        case ge::RequestType::State: request_ = HctPlainRequest(kHctControllerState); break;
        case ge::RequestType::CpuType: request_ = HctPlainRequest(kHctControllerType); break;
        // PlanItem never plans this type, since list points are built without parsing.
        case ge::RequestType::AddressList: ThrowStatus(status::kInvalidItemDefinition);
    }
    // The caller's count replaces the requested one only after planning: 20 bits become 2
    // elements, while plan_.read.count stays 20 for the request.
    elementCount_ = plan_.elementCount;
}

DWORD CGefs90eIOPoint::Fail(CTask* task, DWORD failure) {
    task->SetWriteSlotQuality(kQualityBad);
    // A single read or advise ends with the failure; a batch hands it to each member, whose advises go on.
    if (!IsBatch(task)) {
        task->Stop(failure);
    }
    return failure;
}

DWORD CGefs90eIOPoint::DoRead(CCommMgr*, CTask* task) {
    const bool memory = plan_.type == ge::RequestType::Memory || plan_.type == ge::RequestType::AddressList;
    ResultSlot* slot = TransferSlot(task, plan_.byteLength);
    if (slot == nullptr || (memory && CallerBufferShort(task, plan_.byteLength))) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    const LONG session = Device().Session();
    LONG result = 0;
    if (memory) {
        // The toolkit gets a copy, so request_ stays as constructed for the next read.
        HctRequestDescriptor request = request_;
        result = HctRequest(session, &request, slot->data, 0, nullptr);
    } else {
        // The toolkit answers these two into the descriptor from byte 4 on.
        HctRequestDescriptor reply = request_;
        // The copy is both the request and the buffer for the answer, so passing request_ itself
        // would overwrite it.
        result = HctRequest(session, &reply, reply.bytes, 0, nullptr);
        if (result == kHctDone) {
            // The value sits at byte 12 for the CPU type and at byte 4 for the state. Both are 2
            // bytes long, which TransferSlot has already found room for.
            const std::size_t at = plan_.type == ge::RequestType::CpuType ? 12 : 4;
            std::memcpy(slot->data, reply.bytes + at, 2);
        }
    }
    if (result != kHctDone) return Fail(task, ge::MapToolkitResult(result));
    task->SetWriteSlotQuality(kQualityGood);
    return status::kSuccess;
}

DWORD CGefs90eIOPoint::DoWrite(CCommMgr*, CTask* task) {
    ResultSlot* slot = TransferSlot(task, plan_.byteLength);
    if (slot == nullptr || CallerBufferShort(task, plan_.byteLength)) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    // Special values and list points are refused before any request goes out.
    if (plan_.type != ge::RequestType::Memory) return status::kItemReadOnly;
    HctRequestDescriptor request = request_;
    const LONG result = HctWriteRequest(Device().Session(), &request, slot->data, 0, nullptr);
    if (result != kHctDone) return Fail(task, ge::MapToolkitResult(result));
    task->SetWriteSlotQuality(kQualityGood);
    return status::kSuccess;
}

DWORD CGefs90eIOPoint::ConvertFromRaw(const void* raw, void* callerBuffer) {
    const DWORD size = DataSize();
    auto* out = static_cast<BYTE*>(callerBuffer);
    // The copy stops at the shorter of the read and the caller's data, so neither buffer is
    // overrun.
    std::memcpy(out, raw, std::min(plan_.byteLength, size));
    if (plan_.partialElement) {
        const ge::ClearedTail tail = ge::PartialElementTail(plan_.byteLength, plan_.elementCount);
        // With 20 bits read as 3 bytes into 2 elements, the tail is byte 3, which is cleared here,
        // and PresentBits then keeps the low 4 bits of byte 2. The fill must come first: for a
        // single bit PresentBits sets both bytes to 0xFF, and a later fill would zero the second.
        std::fill(out + std::min(tail.from, size), out + std::min(tail.to, size), BYTE{0});
        ge::PresentBits(out, std::min(tail.to, size), plan_.read.count);
    }
    return status::kSuccess;
}

}  // namespace qy::durnholt
