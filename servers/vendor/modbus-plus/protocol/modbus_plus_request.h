#pragma once
// The requests a Modbus Plus path carries and the check of the reply that a receive leaves in the 256-byte
// reply area. A request is the Modbus request of the serial unit without slave address and CRC: byte 0 is 0,
// byte 1 the function code, then the function's fields, high byte first. The reply area holds byte 1 the
// function code (its high bit set for an exception, whose code is byte 2), byte 2 a read's byte count and
// the data from byte 3, or a write's echo of the request's bytes 1 to 5. Pure functions: thread-safe.
#include <array>
#include <span>

#include "platform/win32/types.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_reply.h"
#include "servers/serial/modbus/modbus_request.h"

namespace qy::modbusplus {

constexpr std::size_t kReplyAreaSize = 256;
using ReplyArea = std::array<BYTE, kReplyAreaSize>;

// The read request of an item (or a batch's item): throws StatusError(32899) when its reply would carry more
// than 250 data bytes, so that no reply's data runs past the area.
modbus::ModbusRequest ModbusPlusReadRequest(const modbus::ModbusItemInfo& item);
// The write request of a writable item from its data in wire order (converted already): 5 for a VT_BOOL coil
// (FF 00 when any data byte is not 0), 6 for one 2-byte register, else 15 or 16 with the byte count at byte
// 6. Throws StatusError(32820) for a read-only item, 32800 when the data is not the item's byte count, 32899
// above 246 data bytes (the count byte would keep only its low 8 bits).
modbus::ModbusRequest ModbusPlusWriteRequest(const modbus::ModbusItemInfo& item, std::span<const BYTE> wireData);

// The bytes that go to the library (the request without the CRC of a serial line).
std::span<const BYTE> NetlibRequestBytes(const modbus::ModbusRequest& request) noexcept;

// Checks the reply in the area against its request as the serial unit checks a frame's body: an exception
// reply to this function (kDeviceError with its code), else the same function, a read's byte count and a
// write's echoed offset and value or quantity; anything else, a stale reply to another request included,
// is kMismatch.
modbus::ReplyCheck CheckModbusPlusReply(const modbus::ModbusRequest& request, const ReplyArea& area) noexcept;

// A verdict as a status: 0, an exception's own code (32905-32911, else 32826), 32826 for any other reply.
DWORD ModbusPlusReplyStatus(const modbus::ReplyCheck& check) noexcept;

// The data of a read reply that CheckModbusPlusReply accepted: the request's byte count from byte 3.
std::span<const BYTE> ModbusPlusReplyData(const modbus::ModbusRequest& request, const ReplyArea& area) noexcept;

}  // namespace qy::modbusplus
