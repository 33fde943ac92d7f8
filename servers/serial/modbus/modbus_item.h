#pragma once
// A Modbus item: its address text (an optional "B:", a reference, ":" and a zero-based offset, for example
// "B:4:99" or "0:15"), the transfer-limits check, and the quantities an item derives from both once, when it
// is made. Every number from the text is range-checked at full width before it is narrowed, so "260:0" is
// an invalid reference (not reference 4) and "4:65536" is beyond the address range (not register 0).
// Pure functions; failures are thrown as StatusError (framework/base/status_error.h). Thread-safe.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::modbus {

enum class DataFormat : char { kHex = 'H', kBcd = 'B' };

// The format argument of CheckTransferLimits.
constexpr DWORD kFormatHex = 0;
constexpr DWORD kFormatBcd = 1;

// References: coils, discrete inputs, input registers, holding registers.
constexpr DWORD kCoils = 0;
constexpr DWORD kDiscreteInputs = 1;
constexpr DWORD kInputRegisters = 3;
constexpr DWORD kHoldingRegisters = 4;

constexpr bool IsBitReference(DWORD reference) { return reference == kCoils || reference == kDiscreteInputs; }
constexpr bool IsRegisterReference(DWORD reference) {
    return reference == kInputRegisters || reference == kHoldingRegisters;
}

// The limits check that the device server and the item dialog both run. Sets quantity (coils or registers
// one transaction moves) and byteCount (element size x count) on the way, each held to 0xFFFFFFFF, and
// returns 0 or the first failing code: 32902 format, 32900 BCD type, 32896/32897 bit items, 32904/32903
// register items, 32899 byte limit, 32915 offset + quantity above 65536. 32806 when vt has no element size.
DWORD CheckTransferLimits(DWORD byteLimit, DWORD registerWidth, DWORD offset, VARTYPE vt, DWORD count,
                          DWORD reference, DWORD format, DWORD& quantity, DWORD& byteCount);

// Function codes: read 1, 2, 4, 3 for references 0, 1, 3, 4, else 0.
BYTE ReadFunctionCode(DWORD reference) noexcept;
// Write: coils 5 for VT_BOOL, else 15; holding registers 6 only when the item is one 2-byte register (a
// single-register write has room for two data bytes, so a 4-byte register goes by 16), else 16; 0 for the
// read-only references 1 and 3; 255 for any other reference.
BYTE WriteFunctionCode(DWORD reference, VARTYPE vt, DWORD quantity, DWORD registerWidth) noexcept;

// What an item is, computed once from its text, type, count and device.
struct ModbusItemInfo {
    DataFormat format = DataFormat::kHex;
    BYTE reference = 0;
    WORD offset = 0;  // first coil or register, zero-based
    BYTE readFunction = 0;
    BYTE writeFunction = 0;  // 0: read-only
    BYTE elementSize = 0;
    VARTYPE vt = 0;
    DWORD count = 0;          // elements
    DWORD registerWidth = 2;  // from the device
    DWORD quantity = 0;       // coils or registers one transaction moves
    DWORD byteCount = 0;      // element size x count: the raw data

    bool IsBits() const { return IsBitReference(reference); }
    bool IsWritable() const { return writeFunction != 0; }
};

// The fields of an item address "[B:]reference:offset" as the item set-up reads them: three fields mean BCD
// whatever the first one says. Throws 32819 for an empty text or fewer than two or more than three fields,
// 32901 for a reference that is not 0, 1, 3 or 4 (or not a decimal number), 32898 for an offset that is not a
// decimal number; the offset is not range-checked here (CheckTransferLimits holds it to the address space).
struct ModbusItemAddress {
    DataFormat format = DataFormat::kHex;
    BYTE reference = 0;
    std::uint64_t offset = 0;
};
ModbusItemAddress ParseModbusItemAddress(std::string_view text);

// The item set-up. byteLimitFor gives the device's limit for a reference (called once, after the reference
// is known). Throws, in this order: 32819 empty text; 32806 a type without element size; 32819 more than
// three or fewer than two fields; 32901 a reference that is not 0, 1, 3 or 4 (or not a decimal number);
// 32898 an offset that is not a decimal number; then CheckTransferLimits's code; 32819 for an item that
// moves nothing (a count of 0). Three fields mean BCD
// whatever the first one says; the text is read upper-cased.
ModbusItemInfo ParseModbusItem(std::string_view text, VARTYPE vt, DWORD count, DWORD registerWidth,
                               const std::function<DWORD(DWORD reference)>& byteLimitFor);

// The light check behind ValidateIOPoint: the device is not looked up and no limit applies. Returns 0 or a
// status, and sets vt and access (both 0 first): references 0 and 1 give VT_BOOL and need a count of 1
// (32896), 3 and 4 give VT_UI2; access 2 for 0 and 4, 0 for 1 and 3; any other reference gives 0 with
// VT_EMPTY. 32800 for an empty text or device name, 32819 for the field count, 32902 for a first field of
// three that is not "B", 32898 when offset + count is not within 1 to 65536 (or the offset is not a number).
DWORD CheckModbusItem(std::string_view deviceName, std::string_view text, DWORD count, VARTYPE& vt, WORD& access);

}  // namespace qy::modbus
