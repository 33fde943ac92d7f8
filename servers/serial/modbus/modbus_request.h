#pragma once
// Modbus RTU request frames, and what each request expects back. Multi-byte fields go high byte first; the
// CRC follows low byte first. Pure functions: thread-safe.
#include <span>

#include "platform/win32/types.h"
#include "servers/serial/modbus/modbus_crc.h"
#include "servers/serial/modbus/modbus_item.h"

namespace qy::modbus {

// Slave address 0 is broadcast: every slave acts on a write and none answers.
constexpr BYTE kBroadcast = 0;

struct ModbusRequest {
    Bytes frame;  // complete, CRC included
    BYTE slave = 0;
    BYTE function = 0;
    WORD offset = 0;
    // The second field of the request head: the quantity (1-4, 15, 16), or the value written (5, 6). A
    // write reply echoes it with the offset.
    WORD field = 0;
    BYTE replyDataBytes = 0;  // reads: the byte count the reply must carry

    bool IsRead() const noexcept { return function >= 1 && function <= 4; }
    bool IsBroadcast() const noexcept { return slave == kBroadcast; }
};

// Functions 1-4. Throws StatusError(32899) when replyDataBytes cannot fit a reply's one-byte count.
ModbusRequest ReadRequest(BYTE slave, BYTE function, WORD offset, WORD quantity, DWORD replyDataBytes);
// Function 5: FF 00 for on, 00 00 for off.
ModbusRequest WriteCoilRequest(BYTE slave, WORD offset, bool on);
// Function 6: the register's two bytes as they go on the wire.
ModbusRequest WriteRegisterRequest(BYTE slave, WORD offset, BYTE high, BYTE low);
// Functions 15 and 16: the data as it goes on the wire. Throws StatusError(32899) when the data does not fit
// the one-byte count.
ModbusRequest WriteMultipleRequest(BYTE slave, BYTE function, WORD offset, WORD quantity,
                                   std::span<const BYTE> data);

// The read request of an item. A single-bit item's reply carries one byte; any other carries its raw data.
ModbusRequest ItemReadRequest(const ModbusItemInfo& item, BYTE slave);
// The write request of a writable item from its data in wire order (byteCount bytes; converted already).
// Throws StatusError(32820) for a read-only item, StatusError(32800) when data is not byteCount bytes long.
ModbusRequest ItemWriteRequest(const ModbusItemInfo& item, BYTE slave, std::span<const BYTE> wireData);

}  // namespace qy::modbus
