#pragma once
// Item strings of the Ethernet controller server and what they ask of the toolkit.
//
// An item string is upper-cased and split at every colon. Segment form: "%R:100" (segment key, offset) or
// "%I:BIT:17" (the bit form: exactly two colons, the key is the first two parts); one colon, or three and
// more, keep the first part alone as the key; the offset is always the last part, decimal and one-based.
// Without a colon: the special names "CPU TYPE", "STATE" and "DATE".
//
// PlanItem turns (item string, element count, VARTYPE) into the read an item performs: the toolkit request
// (type 1 memory read with selector, data kind, zero-based offset and count; 9 for "CPU TYPE", 6 for
// "STATE"), the bytes one read returns, the elements a caller sees, and whether the item may join a batch.
// CheckItem is the lighter validation behind ValidateIOPoint. Both ask the byte length of a memory read from
// the caller's LengthQuery (the toolkit's request length on the device's session), which answers a negative
// toolkit result for a request it refuses.
//
// Every failure is a status code of the server (ge_status.h, 32819 and 32812 of the framework); the item
// string is only ever read within its bounds, and an offset text of any length reads as a saturated number.
// Pure functions: thread-safe (LengthQuery runs in the caller's thread).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_segments.h"

namespace qy::ge {

// Toolkit request types an item reads with.
enum class RequestType : std::uint32_t { Memory = 1, AddressList = 3, State = 6, CpuType = 9 };

// A memory read as the toolkit's request descriptor carries it.
struct MemoryRead {
    BYTE selector = 0;
    BYTE kind = 0;
    WORD offset = 0;  // zero-based, in the segment's units
    WORD count = 0;   // elements of kind
};

using LengthQuery = std::function<long(const MemoryRead& read)>;

// The largest read one request returns.
constexpr DWORD kMaxReadBytes = 2048;

struct ItemPlan {
    RequestType type = RequestType::Memory;
    MemoryRead read;          // type Memory only
    DWORD byteLength = 0;     // bytes one read returns (a special name: its 2-byte value)
    DWORD elementCount = 0;   // elements the caller sees: packed 16 to an element for a bit-form VT_BOOL item
    std::int64_t units = 0;   // units of the segment the read covers (type Memory)
    bool batchable = false;   // segment form, not the bit form
    bool partialElement = false;  // bit-form VT_BOOL whose count is not a multiple of 16
    bool readOnly = false;    // the special names
    std::string segmentKey;   // the upper-cased key, or the whole string of a special name
    std::string offsetText;   // the last part (segment form)
};

// 0 with plan filled, or the status that refuses the item.
DWORD PlanItem(std::string_view item, DWORD count, VARTYPE type, const LengthQuery& length, ItemPlan& plan);

struct ItemCheck {
    DWORD status = 0;
    VARTYPE type = 0;  // the segment's native VARTYPE, or VT_UI2 for a special name
    WORD access = 2;   // 2 read and write, 0 read only
};
// The validation of an item string without building it. Unlike PlanItem it takes ":BIT" for whatever the
// middle part of a two-colon string says ("%I:XYZ:5" is the bit form of "%I"), as the configuration's check
// always has.
ItemCheck CheckItem(std::string_view item, DWORD count, const LengthQuery& length);

// The decimal number a text starts with after leading blanks (an optional sign, digits up to the first
// non-digit; 0 without any), saturated far outside every valid offset instead of overflowing.
std::int64_t LeadingNumber(std::string_view text) noexcept;

std::string UpperCase(std::string_view text);

// Which bytes of a read's last presented element ConvertFromRaw clears for a partial-element item: those
// from the read's byte length to the end of the caller's elements (16-bit each). A byte the read filled is
// never cleared, so a value read and written back keeps every bit the controller returned.
struct ClearedTail {
    DWORD from = 0;
    DWORD to = 0;  // exclusive
};
ClearedTail PartialElementTail(DWORD byteLength, DWORD elementCount) noexcept;

// The bits of a partial-element item as the caller sees them, in its first `size` bytes (the elements, 16
// bits each): the controller answers whole bytes, so the bits past the item's `bits` in the last byte are
// its neighbours' and are cleared (a write sends only the item's own bits, so a value read and written back
// is unchanged). An item of one bit is one VT_BOOL: 0 or 0xFFFF (VARIANT_TRUE), never the raw bit.
void PresentBits(BYTE* elements, DWORD size, DWORD bits) noexcept;

}  // namespace qy::ge
