/*
 * Builds the byte layout of a request descriptor and reads its fields back. HctPlainRequest clears
 * the descriptor and puts the type into the first four bytes; the other builders start from it and
 * add their own fields. Numbers wider than a byte lie low byte first, both when written and when
 * read.
 */
#include "servers/ge-ethernet/toolkit/hct_api.h"

namespace {

// 0x1234 is stored as 0x34 followed by 0x12.
void PutWord(HctRequestDescriptor& request, std::size_t at, WORD value) {
    request.bytes[at] = static_cast<BYTE>(value & 0xFF);
    request.bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

}  // namespace

HctRequestDescriptor HctPlainRequest(LONG type) {
    HctRequestDescriptor request{};
    const auto value = static_cast<DWORD>(type);
    for (std::size_t i = 0; i < 4; ++i) request.bytes[i] = static_cast<BYTE>(value >> (8 * i));
    return request;
}

HctRequestDescriptor HctMemoryRequest(BYTE selector, BYTE kind, WORD offset, WORD count) {
    HctRequestDescriptor request = HctPlainRequest(kHctMemory);
    request.bytes[4] = selector;
    request.bytes[5] = kind;
    PutWord(request, 6, offset);
    PutWord(request, 8, count);
    return request;
}

HctRequestDescriptor HctListRequest(WORD listNumber) {
    HctRequestDescriptor request = HctPlainRequest(kHctAddressList);
    PutWord(request, 4, listNumber);
    return request;
}

LONG HctDescriptorType(const HctRequestDescriptor& request) {
    DWORD value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<DWORD>(request.bytes[i]) << (8 * i);
    return static_cast<LONG>(value);
}

WORD HctDescriptorWord(const HctRequestDescriptor& request, std::size_t at) {
    // Both bytes of the word must lie inside the descriptor; one that starts on the last byte
    // reads as 0.
    if (at + 1 >= sizeof request.bytes) return 0;
    return static_cast<WORD>(request.bytes[at] | (request.bytes[at + 1] << 8));
}
