#pragma once
// The layout of a batch read: one Modbus read that covers several items of one reference. How the span
// grows as items join it, the item the batch reads, and the slice of the batch's data each member gets.
// Pure functions: thread-safe.
#include <optional>
#include <span>
#include <string>

#include "platform/win32/types.h"
#include "servers/serial/modbus/modbus_crc.h"
#include "servers/serial/modbus/modbus_item.h"

namespace qy::modbus {

// Coils or registers [start, end).
struct UnitSpan {
    DWORD start = 0;
    DWORD end = 0;

    friend bool operator==(const UnitSpan&, const UnitSpan&) = default;
};

// The coils or registers one read of the item covers: [offset, offset + quantity).
constexpr UnitSpan ItemSpan(const ModbusItemInfo& item) noexcept {
    return {item.offset, DWORD{item.offset} + item.quantity};
}

// Whether an item covering `member` may join a batch covering `span` when a batch may cover at most `limit`
// units; when it may, span grows to cover both. No gap test applies: two small items far apart join when the
// whole span between them fits.
bool WidenSpan(UnitSpan& span, UnitSpan member, DWORD limit) noexcept;

// The item a batch reads: registers "%u:%u" (reference, start) with end - start VT_UI2 elements; bits from
// start lowered to a multiple of 8, with ceil((end - start) / 8) VT_UI1 elements.
struct BatchItem {
    std::string text;
    DWORD count = 0;
    VARTYPE vt = 0;
    DWORD start = 0;  // first unit the batch reads

    friend bool operator==(const BatchItem&, const BatchItem&) = default;
};
BatchItem MakeBatchItem(DWORD reference, UnitSpan span);

// One member's data out of the batch's data (in wire order, before any conversion of the member). Registers:
// element size x count bytes from (member offset - batch offset) x 2. Bits: a VT_BOOL member gets 1 or 0
// from its bit as a 2-byte value; any other member gets element size x count bytes from its byte. Nothing
// when the slice does not lie within the data (a batch read shorter than the members need, or a member
// before the batch's start), so a member is never handed bytes from beyond the batch.
std::optional<Bytes> MemberData(std::span<const BYTE> batchData, DWORD reference, DWORD batchOffset,
                                DWORD memberOffset, VARTYPE memberVt, DWORD memberCount);

}  // namespace qy::modbus
