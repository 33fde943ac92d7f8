/*
 * Builds request frames together with the facts needed later to check the reply. Each builder
 * starts from Head, adds any count and data, and appends the CRC last, since it must cover all
 * bytes before it. ItemReadRequest and ItemWriteRequest choose the builder and its arguments from
 * an item's precomputed function, offset and sizes.
 */
#include "servers/serial/modbus/modbus_request.h"

#include <algorithm>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_status.h"

namespace qy::modbus {

namespace {

constexpr DWORD kMaxDataBytes = 255;  // a reply's and a multiple write's count field is one byte

// Stores offset and field both as numbers, for comparing a write's echo, and as bytes high first:
// offset 99 goes out as 00 63. The frame is still without its CRC here.
ModbusRequest Head(BYTE slave, BYTE function, WORD offset, WORD field) {
    ModbusRequest request;
    request.slave = slave;
    request.function = function;
    request.offset = offset;
    request.field = field;
    request.frame = {slave,
                     function,
                     static_cast<BYTE>(offset >> 8),
                     static_cast<BYTE>(offset & 0xFF),
                     static_cast<BYTE>(field >> 8),
                     static_cast<BYTE>(field & 0xFF)};
    return request;
}

}  // namespace

ModbusRequest ReadRequest(BYTE slave, BYTE function, WORD offset, WORD quantity, DWORD replyDataBytes) {
    // Must come before the cast to BYTE, where 256 would turn into 0.
    if (replyDataBytes > kMaxDataBytes) {
        ThrowStatus(status::kTransferTooLarge);
    }
    ModbusRequest request = Head(slave, function, offset, quantity);
    request.replyDataBytes = static_cast<BYTE>(replyDataBytes);
    AppendCrc(request.frame);
    return request;
}

ModbusRequest WriteCoilRequest(BYTE slave, WORD offset, bool on) {
    ModbusRequest request = Head(slave, 5, offset, on ? 0xFF00 : 0x0000);
    AppendCrc(request.frame);
    return request;
}

ModbusRequest WriteRegisterRequest(BYTE slave, WORD offset, BYTE high, BYTE low) {
    ModbusRequest request = Head(slave, 6, offset, static_cast<WORD>(high << 8 | low));
    AppendCrc(request.frame);
    return request;
}

ModbusRequest WriteMultipleRequest(BYTE slave, BYTE function, WORD offset, WORD quantity,
                                   std::span<const BYTE> data) {
    if (data.size() > kMaxDataBytes) {
        ThrowStatus(status::kTransferTooLarge);
    }
    ModbusRequest request = Head(slave, function, offset, quantity);
    // This count is in bytes, while field holds coils or registers: two 2-byte registers give
    // quantity 2 and count 4, a 13-byte frame with CRC.
    request.frame.push_back(static_cast<BYTE>(data.size()));
    request.frame.insert(request.frame.end(), data.begin(), data.end());
    AppendCrc(request.frame);
    return request;
}

ModbusRequest ItemReadRequest(const ModbusItemInfo& item, BYTE slave) {
    // A VT_BOOL value occupies two bytes in memory, but a single coil arrives packed in one, so
    // byteCount would not match the reply's count.
    const DWORD replyBytes = item.IsBits() && item.vt == VT_BOOL ? 1 : item.byteCount;
    return ReadRequest(slave, item.readFunction, item.offset, static_cast<WORD>(item.quantity), replyBytes);
}

ModbusRequest ItemWriteRequest(const ModbusItemInfo& item, BYTE slave, std::span<const BYTE> wireData) {
    if (!item.IsWritable()) {
        ThrowStatus(qy::status::kItemReadOnly);
    }
    // Checked before the switch because function 6 indexes two bytes directly; it is chosen only
    // for an item of one 2-byte register.
    if (wireData.size() != item.byteCount) {
        ThrowStatus(qy::status::kGeneralFailure);
    }
    switch (item.writeFunction) {
        case 5:
            // Any nonzero byte means on, so both VT_BOOL true (FF FF) and a plain 1 in either byte
            // switch the coil on.
            return WriteCoilRequest(slave, item.offset,
                                    std::any_of(wireData.begin(), wireData.end(), [](BYTE b) { return b != 0; }));
        case 6: return WriteRegisterRequest(slave, item.offset, wireData[0], wireData[1]);
        default:
            return WriteMultipleRequest(slave, item.writeFunction, item.offset, static_cast<WORD>(item.quantity),
                                        wireData);
    }
}

}  // namespace qy::modbus
