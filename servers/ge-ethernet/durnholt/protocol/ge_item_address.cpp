#include "servers/ge-ethernet/durnholt/protocol/ge_item_address.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_status.h"

namespace qy::ge {
namespace {

constexpr DWORD kInvalidItemDefinition = 32819;
constexpr std::int64_t kSaturated = 1'000'000'000;
// The toolkit's descriptor carries the element count in 16 bits.
constexpr DWORD kMaxCount = 0xFFFF;

struct SplitText {
    std::string upper;
    std::vector<std::string_view> parts;  // views into upper
    std::size_t colons() const { return parts.size() - 1; }
};

SplitText Split(std::string_view item) {
    SplitText split{UpperCase(item), {}};
    const std::string_view text = split.upper;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            split.parts.push_back(text.substr(start));
            return split;
        }
        split.parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

std::string KeyOf(const SplitText& split, bool bitForm) {
    std::string key(split.parts.front());
    if (bitForm) {
        key += ':';
        key += split.parts[1];
    }
    return key;
}

// The zero-based offset of a one-based offset text, or nothing outside 1..32768.
std::optional<WORD> ZeroBasedOffset(std::string_view text) {
    const std::int64_t value = LeadingNumber(text);
    if (value < 1 || value > kSegmentUnits) return std::nullopt;
    return static_cast<WORD>(value - 1);
}

// The toolkit's byte length of read, or 32819 when it refuses the read or would return more than one
// request carries; 0 with bytes set otherwise.
DWORD QueryLength(const LengthQuery& length, const MemoryRead& read, DWORD& bytes) {
    const long answer = length(read);
    // A session that has lost its controller refuses every request, this query too: the item string is not
    // at fault, so the connection's status is the answer (32917 once, then 32914), as a read's would be.
    if (answer == toolkit::kSessionTerminated || answer == toolkit::kInvalidSession) return MapToolkitResult(answer);
    if (answer < 0 || answer > static_cast<long>(kMaxReadBytes)) return kInvalidItemDefinition;
    bytes = static_cast<DWORD>(answer);
    return 0;
}

DWORD PlanSpecial(const std::string& upper, DWORD count, VARTYPE type, ItemPlan& plan) {
    const bool cpuType = upper == "CPU TYPE";
    if (upper == "DATE") return status::kDateNotSupported;
    if (!cpuType && upper != "STATE") {
        // No special name: nothing to read. The validation refuses it too.
        return kInvalidItemDefinition;
    }
    if (type != VT_UI2) return cpuType ? status::kCpuTypeNeedsUi2 : status::kStateNeedsUi2;
    if (count != 1) return cpuType ? status::kCpuTypeCountNotOne : status::kStateCountNotOne;
    plan.type = cpuType ? RequestType::CpuType : RequestType::State;
    plan.byteLength = 2;
    plan.elementCount = 1;
    plan.readOnly = true;
    plan.segmentKey = upper;
    return 0;
}

}  // namespace

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return upper;
}

std::int64_t LeadingNumber(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = std::min(value * 10 + (text[at] - '0'), kSaturated);
    }
    return negative ? -value : value;
}

DWORD PlanItem(std::string_view item, DWORD count, VARTYPE type, const LengthQuery& length, ItemPlan& plan) {
    plan = ItemPlan{};
    const SplitText split = Split(item);
    if (split.colons() == 0) return PlanSpecial(split.upper, count, type, plan);

    if (type == VT_EMPTY || type == VT_ERROR) return kInvalidItemDefinition;
    const bool bitForm = split.colons() == 2;
    const std::string key = KeyOf(split, bitForm);
    const std::optional<Segment> segment = FindSegment(key);
    const std::optional<DataKind> kind = DataKindOf(type);
    if (!segment || !kind || count < 1 || count > kMaxCount) return kInvalidItemDefinition;
    const std::string_view offsetText = split.parts.back();
    const std::optional<WORD> offset = ZeroBasedOffset(offsetText);
    if (!offset) return status::kOffsetOutOfRange;

    plan.read = MemoryRead{segment->selector, kind->kind, *offset, static_cast<WORD>(count)};
    if (const DWORD refused = QueryLength(length, plan.read, plan.byteLength); refused != 0) return refused;
    // Only the start offset is bounded (1..32768 in the text) and the read by its 2048 bytes: the request
    // carries a 16-bit offset and a 16-bit length, so a read that runs past unit 32768 is still a request the
    // wire can say (at most 32767 + 16384 units), and whether the memory is there is the controller's to
    // answer. The units are kept for the batch's entry limit.
    plan.units = UnitsOf(segment->unit, kind->bits, count);

    if (bitForm && type == VT_BOOL) {
        plan.elementCount = (count + 15) / 16;
        plan.partialElement = count % 16 != 0;
    } else {
        if (plan.byteLength != kind->hostBytes * count) return status::kTypeNotForAccess;
        plan.elementCount = count;
    }
    plan.type = RequestType::Memory;
    plan.batchable = !bitForm;
    plan.segmentKey = key;
    plan.offsetText = std::string(offsetText);
    return 0;
}

ItemCheck CheckItem(std::string_view item, DWORD count, const LengthQuery& length) {
    ItemCheck check;
    const SplitText split = Split(item);
    if (count < 1) {
        check.status = kInvalidItemDefinition;
        return check;
    }
    if (split.colons() == 0) {
        const bool cpuType = split.upper == "CPU TYPE";
        if (cpuType || split.upper == "STATE") {
            if (count != 1) {
                check.status = cpuType ? status::kCpuTypeCountNotOne : status::kStateCountNotOne;
            } else {
                check.type = VT_UI2;
                check.access = 0;
            }
        } else {
            check.status = split.upper == "DATE" ? status::kDateNotSupported : kInvalidItemDefinition;
        }
        return check;
    }
    std::string key(split.parts.front());
    if (split.colons() == 2) key += ":BIT";
    const std::optional<Segment> segment = FindSegment(key);
    const std::optional<DataKind> kind = segment ? DataKindOf(segment->native) : std::nullopt;
    if (!kind || count > kMaxCount) {
        check.status = kInvalidItemDefinition;
        return check;
    }
    const std::optional<WORD> offset = ZeroBasedOffset(split.parts.back());
    if (!offset) {
        check.status = status::kOffsetOutOfRange;
        return check;
    }
    DWORD bytes = 0;
    const DWORD refused =
        QueryLength(length, MemoryRead{segment->selector, kind->kind, *offset, static_cast<WORD>(count)}, bytes);
    if (refused != 0 || bytes == 0) {
        check.status = refused != 0 ? refused : kInvalidItemDefinition;
        return check;
    }
    check.type = segment->native;
    return check;
}

ClearedTail PartialElementTail(DWORD byteLength, DWORD elementCount) noexcept {
    const DWORD end = elementCount * 2;
    return ClearedTail{std::min(byteLength, end), end};
}

void PresentBits(BYTE* elements, DWORD size, DWORD bits) noexcept {
    for (DWORD i = bits / 8; i < size; ++i) {
        const DWORD kept = i == bits / 8 ? bits % 8 : 0;
        elements[i] = static_cast<BYTE>(elements[i] & ((1u << kept) - 1));
    }
    if (bits == 1 && size >= 2) {
        const BYTE value = (elements[0] & 1) != 0 ? 0xFF : 0x00;
        elements[0] = value;
        elements[1] = value;
    }
}

}  // namespace qy::ge
