#pragma once
// The request message of every service: a header built from the service's template with its own fields, and
// the data that follows it. Each message owns its data, so no two requests share a buffer (a write's shifted
// data, a list definition and the attribute payload each live in their own message).
// Pure functions over the caller's request counter; the session layer serialises calls.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/hct_api.h"
#include "servers/ge-ethernet/toolkit/message_header.h"

namespace qy::hct {

struct OutgoingMessage {
    Header header{};
    std::vector<BYTE> data;
};

using LinkAddress = std::array<BYTE, 4>;

// The toolkit-wide request counter that goes into header byte 30: 1 for the first request, wrapping at 256.
class RequestCounter {
public:
    BYTE Take() { return next_++; }
    void Reset() { next_ = 1; }

private:
    BYTE next_ = 1;
};

// The common request header: type 2, data mode 1, addressing byte D 1, the template in 24..55, the counter
// in 30 and the session's link address in 36..39; every other byte 0.
Header BuildRequest(RequestCounter& counter, const LinkAddress& link, Template which);

// A plain request of one of the services that take no fields (read types 5, 6, 8, 9 and the buffered request).
OutgoingMessage PlainRequest(RequestCounter& counter, const LinkAddress& link, Template which);
OutgoingMessage ReadMemory(RequestCounter& counter, const LinkAddress& link, BYTE selector, WORD offset, WORD units);
OutgoingMessage ReadByName(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 16> names,
                           WORD offset, WORD units);
OutgoingMessage ReadList(RequestCounter& counter, const LinkAddress& link, BYTE controllerNumber, bool extended);
OutgoingMessage ReadLimits(RequestCounter& counter, const LinkAddress& link, BYTE kindArgument, WORD offset, WORD count);
OutgoingMessage ReadNamed(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 8> name);

// A type-1 write of bytes already aligned: short form for at most 8 bytes, else the long form.
OutgoingMessage WriteMemory(RequestCounter& counter, const LinkAddress& link, BYTE selector, WORD offset, WORD units,
                            std::span<const BYTE> bytes);
// The bytes of a bit write that starts at bit position shift (1..7) of its first byte: the data moved up by
// shift bits, (bits + shift + 7) / 8 bytes long. The bits above the last one written are 0.
std::vector<BYTE> AlignBitWrite(std::span<const BYTE> data, DWORD bits, int shift);
OutgoingMessage WriteByName(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 16> names,
                            WORD offset, WORD units, std::span<const BYTE> words);
OutgoingMessage WriteValue(RequestCounter& counter, const LinkAddress& link, Template which, BYTE value);
OutgoingMessage WriteSevenBytes(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 7> bytes);

OutgoingMessage DeleteList(RequestCounter& counter, const LinkAddress& link, BYTE controllerNumber, bool extended);
OutgoingMessage DefineListFirst(RequestCounter& counter, const LinkAddress& link, WORD listTotal, bool extended);
// The list's members as (selector, offset, units), units below 256.
struct ListMember {
    BYTE selector;
    WORD offset;
    BYTE units;
};
OutgoingMessage DefineListSecond(RequestCounter& counter, const LinkAddress& link, BYTE controllerNumber,
                                 std::span<const BYTE, 7> headerBytes, std::span<const ListMember> members,
                                 bool extended);
OutgoingMessage Privilege(RequestCounter& counter, const LinkAddress& link, BYTE value);
OutgoingMessage AttributeRead(RequestCounter& counter, const LinkAddress& link);
OutgoingMessage ModeChange(RequestCounter& counter, const LinkAddress& link, BYTE value);

}  // namespace qy::hct
