#pragma once
// The 56-byte message header every message starts with, the 32-byte service templates that fill its bytes
// 24..55 in a request, and the fields a reply is read by. Multi-byte fields are little-endian.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

namespace qy::hct {

constexpr std::size_t kHeaderSize = 56;
using Header = std::array<BYTE, kHeaderSize>;

// Message types (header byte 0).
enum : BYTE {
    kMessageHello = 0,
    kMessageHelloAnswer = 1,
    kMessageRequest = 2,
    kMessageClose = 5,  // a peer's header of this type ends the connection
    kMessagePrivilege = 8,
};

// Header offsets the toolkit writes or reads.
enum : std::size_t {
    kAtType = 0,
    kAtSequence = 2,     // 2..3
    kAtDataLength = 4,   // 4..7
    kAtAddressA = 8,
    kAtDataMode = 9,
    kAtAddressB = 10,
    kAtListTotal = 12,   // 12..13
    kAtAddressC = 16,
    kAtAddressD = 17,
    kAtAddressE = 18,
    kAtTemplate = 24,
    kAtCounter = 30,
    kAtForm = 31,        // request form; in a reply the status
    kAtLinkAddress = 36, // 36..39
    kAtService = 42,     // short form service code; long form data length low byte; reply: refusal major
    kAtParameter = 43,   // reply: refusal minor
    kAtInline = 44,      // reply: list number, or the first of six inline data bytes
    kAtModeValue = 46,
    kAtStatusBytes = 50, // 50..55
    kAtState = 55,
};

enum : BYTE {
    kFormShort = 0xC0,
    kFormLong = 0x80,
    kReplyDone = 0xD4,          // done, short form
    kReplyDoneWithData = 0x94,  // done, data follows
    kReplyRefused = 0xD1,
};

constexpr std::size_t kInlineBytes = 6;
constexpr std::size_t kStatusBytes = 6;

// Services by the template their request starts from.
enum class Template {
    kT01, kT17, kT15, kT48S, kT48L, kT4F, kT61, kT20, kT04, kT38, kT06, kT16, kT25, kT00, kT27, kT03, kT43,
    kT07, kT09, kT39, kT24, kT23,
};

const std::array<BYTE, 32>& TemplateBytes(Template which);

inline WORD GetWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }
inline DWORD GetDword(const BYTE* at) {
    return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
           (static_cast<DWORD>(at[3]) << 24);
}
inline void PutWord(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}
inline void PutDword(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace qy::hct
