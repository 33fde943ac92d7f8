/*
 * Turns an item address into ready-made request frames and runs the transfers that send them. The
 * constructors that take an address end in ParseItem, which checks it against the device and fills
 * the fields the transfers use; the copy constructor takes those fields over. DoRead and DoWrite
 * share one path: TransferDevice, Configure, then Attempt around a single transaction. The items
 * of a device share its record of configured positions, which Configure passes on and Attempt
 * resets when the unit has lost its configuration.
 */
#include "servers/serial/velbrin/optomux_io_point.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tasks/task.h"
#include "framework/base/vartypes.h"
#include "servers/kit/serial_transport.h"
#include "servers/serial/velbrin/optomux_device.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"
#include "servers/serial/velbrin/protocol/optomux_status.h"
#include "servers/serial/velbrin/protocol/optomux_transaction.h"

namespace qy::velbrin {

using kit::kQualityBad;
using kit::kQualityGood;

COptoIOPoint::COptoIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseItem(); }

COptoIOPoint::COptoIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    // ParseItem reads itemAddress_, so it has to be set first.
    itemAddress_ = item;
    ParseItem();
}

COptoIOPoint::COptoIOPoint(Batch, const std::string& device, const std::string& address, DWORD count,
                           VARTYPE type)
    : CUnitIOPoint(device, address, count, type), batch_(true) {
    // The initialiser list has already set batch_, which ParseItem needs: it decides how the
    // second address field is read and whether a count other than 1 passes.
    itemAddress_ = address;
    ParseItem();
}

// The protocol fields are copied, not parsed again, so the copy sends the same frames. The source
// must have a device, as its name is read here.
COptoIOPoint::COptoIOPoint(const COptoIOPoint& source)
    : CUnitIOPoint(ConfiguredFields{source.GetDevice()->GetName(), source.itemAddress_, source.nativeType_,
                                source.elementCount_, source.rate_, source.onChange_, source.access_}),
      option_(source.option_),
      optionOn_(source.optionOn_),
      mask_(source.mask_),
      valueStatuses_(source.valueStatuses_),
      batch_(source.batch_),
      deviceType_(source.deviceType_),
      moduleType_(source.moduleType_),
      deviceAddress_(source.deviceAddress_),
      retryCount_(source.retryCount_),
      read_(source.read_),
      writePrefix_(source.writePrefix_) {
    // The base was given nativeType_, which ParseItem may have changed to VT_BOOL, so the type
    // asked for is copied on its own.
    requestedType_ = source.requestedType_;
    madeByCreateIOPoint_ = source.madeByCreateIOPoint_;
}

COptoIOPoint::~COptoIOPoint() = default;

// A failure throws out of the constructor, so no half-parsed item is left. The order of the checks
// decides which status a caller sees when several things are wrong: a bad count is reported before
// a wrong device.
void COptoIOPoint::ParseItem() {
    if (itemAddress_.empty()) {
        ThrowStatus(optomux::status::kNoAddress);
    }
    if (nativeType_ == VT_ERROR) {
        ThrowStatus(optomux::status::kDataTypeInvalid);
    }
    if (!batch_ && elementCount_ != 1) {
        ThrowStatus(optomux::status::kCountInvalid);
    }
    const auto* device = dynamic_cast<const COptoDevice*>(GetDevice());
    if (device == nullptr) {
        ThrowStatus(optomux::status::kNotOptomuxDevice);
    }
    retryCount_ = device->GetRetryCount();
    deviceType_ = device->GetDeviceType();
    deviceAddress_ = device->UnitAddress();

    const optomux::ItemFields fields = optomux::SplitItemAddress(itemAddress_);
    moduleType_ = fields.moduleType;
    optionOn_ = fields.optionOn;
    option_ = fields.optionOn ? 1 : 0;
    // A batch item passes the module-type rule only: its second field is a mask, not a position.
    const WORD check = optomux::CheckOptomuxItemSettings(deviceType_, moduleType_, batch_ ? "0" : fields.position);
    if (check == 2) {
        ThrowStatus(optomux::status::kItemTypeInvalid);
    }
    if (check != 0) {
        ThrowStatus(optomux::status::kAddressInvalid);
    }
    if (batch_) {
        const auto mask = optomux::HexMask(fields.position);
        if (!mask || *mask == 0) {
            ThrowStatus(optomux::status::kAddressInvalid);
        }
        mask_ = *mask;
    } else {
        mask_ = optomux::PositionMask(fields.position);
    }
    // Values reach the caller as the unit stores them: a type of another width would cut them or leave
    // bytes the unit never wrote, and an integer read as a float (or the reverse) is no value at all.
    const optomux::ModuleInfo info = *optomux::FindModule(moduleType_, optionOn_);
    const bool wantsFloat = info.nativeType == VT_R4;
    // Both tests are needed: VT_I4 and VT_R4 are each 4 bytes wide, so the width alone would let
    // an integer stand for a float.
    if (ElementSize(requestedType_) != info.valueWidth || (requestedType_ == VT_R4) != wantsFloat) {
        ThrowStatus(optomux::status::kDataTypeInvalid);
    }
    if ((moduleType_ == optomux::module::kDigitalInput || moduleType_ == optomux::module::kDigitalOutput) &&
        elementCount_ == 1) {
        // Changed only after the check above, which goes by requestedType_, so the type asked for
        // stays as it was given.
        nativeType_ = VT_BOOL;
    }
    // Built last, from the checked fields, and then used for every transfer: a later change to the
    // mask or module type would not reach these frames.
    read_ = optomux::BuildReadCommand(moduleType_, optionOn_, mask_, elementCount_, deviceAddress_);
    writePrefix_ = optomux::WritePrefix(deviceAddress_);
}

COptoDevice* COptoIOPoint::TransferDevice(CCommMgr* manager, CTask* task) const {
    auto* device = dynamic_cast<COptoDevice*>(GetDevice());
    // This test of the manager's class is what makes the static_cast to CCommRS232Mgr in DoRead
    // and DoWrite valid.
    if (device == nullptr || dynamic_cast<CCommRS232Mgr*>(manager) == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return nullptr;
    }
    return device;
}

DWORD COptoIOPoint::Configure(kit::ByteTransport& line, COptoDevice& device, CTask* task) const {
    const DWORD result =
        optomux::ConfigurePositions(line, deviceAddress_, moduleType_, mask_, device.ConfiguredPositions());
    if (result != status::kSuccess) {
        task->SetWriteSlotQuality(kQualityBad);
    }
    return result;
}

DWORD COptoIOPoint::Attempt(kit::ByteTransport& line, COptoDevice& device,
                            const std::function<DWORD()>& transaction) const {
    return optomux::RunAttempts(line, retryCount_, transaction, [&] {
        // The unit lost its configuration: clear it and configure this item's positions again. Should that
        // fail, the next attempt's reply tells.
        device.ConfiguredPositions() = 0;
        // Only this item's positions are set up again here; those of other items are left to the
        // Configure call before their own next transfer.
        optomux::ConfigurePositions(line, deviceAddress_, moduleType_, mask_, device.ConfiguredPositions());
    });
}

DWORD COptoIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    COptoDevice* device = TransferDevice(manager, task);
    if (device == nullptr) {
        return status::kGeneralFailure;
    }
    // Every read waits up to the resource's time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager), kit::ReplyDeadline::PerRead());
    if (const DWORD configured = Configure(line, *device, task); configured != status::kSuccess) {
        return configured;
    }
    // Declared outside the lambda because the data are used after Attempt returns. Another attempt
    // that gets a reply replaces it whole, so nothing of an earlier reply is mixed in.
    optomux::ParsedReply parsed;
    const DWORD result = Attempt(line, *device, [&] {
        return optomux::ReadTransaction(line, read_.frame, read_.replyDataLength, [&](std::string_view data) {
            // The parse's status becomes the transaction's result, so a reply that arrives but
            // holds an error fails the read.
            parsed = optomux::ParseReply(moduleType_, mask_, elementCount_, batch_, data);
            return parsed.status;
        });
    });
    if (batch_) {
        // Emptied on failure, so that statuses of an earlier read are not taken for this one's.
        valueStatuses_ = result == status::kSuccess ? std::move(parsed.valueStatuses) : std::vector<DWORD>{};
    }
    // Zeroing, copy and quality happen under one lock, so another thread that takes it does not
    // see a half-filled slot.
    std::lock_guard guard(*task);
    ResultSlot& slot = task->WriteSlot();
    // A failed read (a value under or over range included) leaves zeros, never a part of a reply.
    std::fill_n(slot.data, slot.size, BYTE{0});
    if (result == status::kSuccess) {
        std::memcpy(slot.data, parsed.data.data(), std::min<std::size_t>(parsed.data.size(), slot.size));
    }
    slot.quality = result == status::kSuccess ? kQualityGood : kQualityBad;
    return result;
}

DWORD COptoIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    COptoDevice* device = TransferDevice(manager, task);
    if (device == nullptr) {
        return status::kGeneralFailure;
    }
    std::vector<BYTE> value(DataSize());
    TakeWriteData(*task, value);
    // The value is checked before anything goes on the line, so a refused write sends nothing at all.
    std::string frame = writePrefix_;
    // The command is appended to a copy, since writePrefix_ must stay as it is for the next write.
    if (const DWORD built = optomux::AppendWriteCommand(frame, moduleType_, optionOn_, mask_, value.data(),
                                                        value.size());
        built != status::kSuccess) {
        task->SetWriteSlotQuality(kQualityBad);
        return built;
    }
    // Every read waits up to the resource's time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager), kit::ReplyDeadline::PerRead());
    if (const DWORD configured = Configure(line, *device, task); configured != status::kSuccess) {
        return configured;
    }
    const DWORD result = Attempt(line, *device, [&] { return optomux::WriteTransaction(line, frame); });
    task->SetWriteSlotQuality(result == status::kSuccess ? kQualityGood : kQualityBad);
    return result;
}

}  // namespace qy::velbrin
