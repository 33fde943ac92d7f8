#pragma once
// Conversions of an item's data between the wire and the caller: register byte order and BCD. The order is
// fixed: after a read the swap, then BCD decoding; before a write BCD encoding, then the swap.
// Pure functions over a buffer of the item's byte count: thread-safe.
#include <span>

#include "platform/win32/types.h"
#include "servers/serial/modbus/modbus_item.h"

namespace qy::modbus {

// The process-wide byte-order options ("Swap Registers", "Swap Floats"): both set unless the registry says
// otherwise.
struct SwapOptions {
    bool swapRegisters = true;
    bool swapFloats = true;
};

// The byte order of a Modbus Plus slave's registers, fixed whatever the registry says: every register
// reversed to read as its number, and a VT_R4 on 2-byte registers reversed whole (its first register the
// high-order word), as its network library delivers them.
inline constexpr SwapOptions kModbusPlusByteOrder{.swapRegisters = true, .swapFloats = false};

// Bit items: a VT_BOOL item's 16-bit value becomes its lowest bit; other bit items keep the coil bytes as
// they travel. Register items of VT_R4: with swapFloats the two bytes of every 16-bit register are exchanged
// (registers keep their order, so the first register is the low-order word); without it the four bytes of
// each element are reversed (the first register is the high-order word). Other register items: with
// swapRegisters every register is reversed in place so that it reads as its number; without it the data
// stays in wire order. Only whole elements within data are touched.
void SwapRegisters(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept;

// Packed BCD (two digits a byte, low-order digits in the low-order byte of a little-endian element) to
// binary, element by element. Nibbles above 9 are not refused: each counts with its own value.
void DecodeBcd(std::span<BYTE> data, DWORD elementSize) noexcept;
// Binary to packed BCD, element by element, keeping the low-order 2 x elementSize digits.
void EncodeBcd(std::span<BYTE> data, DWORD elementSize) noexcept;

// Whether every element of a write's data (binary, before EncodeBcd) has at most the 2 x element size
// decimal digits its packed form holds; EncodeBcd would keep only the low-order digits of a larger one. True
// for an item that is no BCD register item.
bool BcdFits(std::span<const BYTE> data, const ModbusItemInfo& item) noexcept;

// Whether every digit of a read's data (in either byte order) is a decimal digit: DecodeBcd
// would make a number of a nibble above 9 that the slave never held. True for an item that is no BCD
// register item.
bool IsBcd(std::span<const BYTE> data, const ModbusItemInfo& item) noexcept;

// The whole read and write conversions of an item (BCD only for BCD register items).
void ConvertFromWire(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept;
// A read's data for its caller: ConvertFromWire and 0, or 32825 with the data cleared when a BCD register
// item's data holds a digit above 9 (no value is made up of it).
DWORD ConvertReadData(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept;
void ConvertToWire(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept;

}  // namespace qy::modbus
