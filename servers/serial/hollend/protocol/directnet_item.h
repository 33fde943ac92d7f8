#pragma once
// A DirectNET item address made into what its transactions need: area code and octal address (from the
// area form "DW:2000", or from the native form "31:1025" translated), the working VARTYPE, the byte count,
// the bit offset, the reference and its run, and the two requests. Pure functions: thread-safe.
#include <cstdint>
#include <string>

#include "platform/win32/types.h"
#include "servers/serial/hollend/protocol/directnet_areas.h"
#include "servers/serial/hollend/protocol/directnet_frames.h"
#include "servers/serial/hollend/protocol/directnet_references.h"

namespace qy::dnet {

struct ItemInput {
    Family family = Family::Other;
    long slave = 0;
    std::string address;       // as configured
    VARTYPE nativeType = 0;
    DWORD elementSize = 0;     // of the native VARTYPE
    DWORD count = 0;
};

struct ItemLayout {
    std::string address;       // upper-cased, as the item keeps it
    std::string area;
    std::uint16_t octal = 0;   // the address number in the area
    VARTYPE workingType = 0;
    std::uint16_t byteCount = 0;
    Reference reference;
    Request read;
    Request write;

    bool IsWordArea() const noexcept { return reference.type == '1'; }
    // Where the item's first byte lies among the bytes of its reference run: grouped items of one run are
    // placed by it, in bytes whatever the area's width.
    std::uint32_t BytePosition() const noexcept {
        return static_cast<std::uint32_t>(reference.reference) * static_cast<std::uint32_t>(reference.BytesPerReference());
    }
};

// 0, or the status of the first failing step: 32900 a slave address a request cannot carry, 32901 an
// empty address, 32904 an element size other than 1 or 2, 32819 or 32800 from the native translation,
// 32899 not exactly one colon, an address that is not octal or a reference outside the area's, 32898 a
// count outside 1-32768 or a byte count a header cannot carry (above 0xFFFF), 32902 a family other than
// the three, 32903 an area the family does not have.
DWORD ParseItem(const ItemInput& input, ItemLayout& out);

// The byte count of an item: element size x count; for a VT_BOOL working type in a bit area, element
// size x the bytes its bits span from bitOffset.
std::uint32_t ByteCountOf(VARTYPE workingType, DWORD elementSize, DWORD count, int bitOffset) noexcept;

}  // namespace qy::dnet
