/*
 * Plans a merged read and cuts its result apart again. WidenSpan grows the unit range as items
 * join, MakeBatchItem turns the finished range into one readable item, and MemberData finds each
 * member's bytes in what came back. The start that MakeBatchItem settles on, not the start of the
 * span, is the origin for MemberData, since bit spans may have been lowered.
 */
#include "servers/serial/modbus/modbus_batch.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/base/vartypes.h"
#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_item.h"

namespace qy::modbus {

bool WidenSpan(UnitSpan& span, UnitSpan member, DWORD limit) noexcept {
    if (member.start >= span.start && member.end <= span.end) {
        return true;  // inside the span already: nothing to read beyond it
    }
    const DWORD start = std::min(span.start, member.start);
    const DWORD end = std::max(span.end, member.end);
    // A refused member leaves span as it was. With limit 100, [0, 10) and [90, 100) join as [0,
    // 100); a member ending at 101 is refused.
    if (end - start > limit) {
        return false;
    }
    span = {start, end};
    return true;
}

BatchItem MakeBatchItem(DWORD reference, UnitSpan span) {
    BatchItem item;
    if (IsBitReference(reference)) {
        item.start = span.start - span.start % 8;
        // Counted from the lowered start so that the last bit is still covered: coils [13, 30)
        // start at 8 and take (30 - 8 + 7) / 8 = 3 bytes.
        item.count = (span.end - item.start + 7) / 8;
        item.vt = VT_UI1;
    } else {
        item.start = span.start;
        item.count = span.end - span.start;
        item.vt = VT_UI2;
    }
    item.text = std::to_string(reference) + ":" + std::to_string(item.start);
    return item;
}

std::optional<Bytes> MemberData(std::span<const BYTE> batchData, DWORD reference, DWORD batchOffset,
                                DWORD memberOffset, VARTYPE memberVt, DWORD memberCount) {
    // Must come before the unsigned subtraction, which would wrap to a huge distance.
    if (memberOffset < batchOffset) {
        return std::nullopt;
    }
    const std::uint64_t distance = memberOffset - batchOffset;
    // Multiplied in 64 bits, so a large count cannot wrap to a short length that passes the bounds
    // test.
    const std::uint64_t length = std::uint64_t{ElementSize(memberVt)} * memberCount;
    if (IsBitReference(reference) && memberVt == VT_BOOL) {
        const std::uint64_t byte = distance / 8;
        if (byte >= batchData.size()) {
            return std::nullopt;
        }
        // Coil 21 in a batch from 8 has distance 13: byte 1, bit 5.
        return Bytes{static_cast<BYTE>(batchData[byte] >> (distance % 8) & 1u), 0};
    }
    const std::uint64_t first = IsBitReference(reference) ? distance / 8 : distance * 2;
    if (first + length > batchData.size()) {
        return std::nullopt;
    }
    const auto slice = batchData.subspan(first, length);
    return Bytes(slice.begin(), slice.end());
}

}  // namespace qy::modbus
