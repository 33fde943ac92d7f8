#include "servers/vendor/modbus-plus/protocol/modbus_plus_request.h"

#include <algorithm>

#include "framework/base/status_error.h"
#include "servers/serial/modbus/modbus_status.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

namespace qy::modbusplus {

namespace {

constexpr BYTE kPathSlave = 0;       // byte 0 of every request: the path, not a slave address, names the slave
constexpr std::size_t kCrcBytes = 2;
constexpr std::size_t kReplyHead = 3;  // byte 0, function, byte count or exception code
constexpr std::size_t kExceptionBody = 2;
constexpr std::size_t kWriteBody = 5;  // function, offset, value or quantity
constexpr BYTE kExceptionFlag = 0x80;

}  // namespace

modbus::ModbusRequest ModbusPlusReadRequest(const modbus::ModbusItemInfo& item) {
    modbus::ModbusRequest request = modbus::ItemReadRequest(item, kPathSlave);
    if (request.replyDataBytes > kMaxReadBytes) {
        ThrowStatus(modbus::status::kTransferTooLarge);
    }
    return request;
}

modbus::ModbusRequest ModbusPlusWriteRequest(const modbus::ModbusItemInfo& item, std::span<const BYTE> wireData) {
    if (item.IsWritable() && item.byteCount > kMaxWriteBytes) {
        ThrowStatus(modbus::status::kTransferTooLarge);
    }
    return modbus::ItemWriteRequest(item, kPathSlave, wireData);
}

std::span<const BYTE> NetlibRequestBytes(const modbus::ModbusRequest& request) noexcept {
    return std::span(request.frame).first(request.frame.size() - kCrcBytes);
}

modbus::ReplyCheck CheckModbusPlusReply(const modbus::ModbusRequest& request, const ReplyArea& area) noexcept {
    // The area carries no length: the body is as long as the reply it claims to be, and never past the area.
    std::size_t body = kWriteBody;
    if ((area[1] & kExceptionFlag) != 0) {
        body = kExceptionBody;
    } else if (request.IsRead()) {
        body = std::min<std::size_t>(kExceptionBody + area[2], kReplyAreaSize - 1);
    }
    return modbus::CheckReplyBody(request, std::span(area).subspan(1, body));
}

DWORD ModbusPlusReplyStatus(const modbus::ReplyCheck& check) noexcept {
    if (check.verdict == modbus::ReplyVerdict::kCorrupt) {
        return qy::status::kDeviceFaulted;  // the serial unit's CRC code is a path fault here
    }
    return modbus::ReplyStatus(check);
}

std::span<const BYTE> ModbusPlusReplyData(const modbus::ModbusRequest& request, const ReplyArea& area) noexcept {
    return std::span(area).subspan(kReplyHead, std::min<std::size_t>(request.replyDataBytes, kMaxReadBytes));
}

}  // namespace qy::modbusplus
