/*
 * Holds the constant request templates and hands them out by enumerator. Entry i of a template
 * belongs at header byte 24 + i, so entry 6 is kAtCounter, entry 7 is kAtForm, entries 12 to 15
 * are kAtLinkAddress and entry 18 is kAtService. The tables are starting values, and TemplateBytes
 * is the one way to reach them from outside.
 */
#include "servers/ge-ethernet/toolkit/message_header.h"

namespace qy::hct {

namespace {

using T = std::array<BYTE, 32>;

// Bytes 24..55 of each service's request header.
constexpr T kT01{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A short-form template: entry 7 is 0xC0 and the service code 0x17 sits in entry 18, header byte
// 42.
constexpr T kT17{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x17, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT15{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x15, 0x01, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr T kT48S{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x48, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The long form of kT48S. Entry 7 is 0x80 and the code 0x48 moves to entry 26, header byte 50,
// because byte 42 now begins the data length.
constexpr T kT48L{0, 0, 0, 0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0x48, 0, 0, 0, 0, 0};
// The counter byte starts at 0 here and in kT61, where the other templates have 1.
constexpr T kT4F{0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x4F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT61{0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x61, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT20{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x20, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT04{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT38{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Long form again, with 0x06 in entry 26. The 0x10 in entry 18 is the low byte of the data length,
// 16, and not a service code.
constexpr T kT06{0, 0, 0, 0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 0, 1, 0x10, 0, 0, 0, 0, 0, 1, 1, 0x06, 0, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr T kT16{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x16, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT25{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT00{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT27{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT03{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT43{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Short form, yet entry 18 holds 0xFF and not 0x07, unlike the other short-form templates, whose
// entry 18 matches their name.
constexpr T kT07{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF};
// Long form with 0x09 in entry 26; entries 18 and 19 are both 0xFF.
constexpr T kT09{0, 0, 0, 0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 1, 1, 0x09, 0, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr T kT39{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x39, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT24{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x24, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr T kT23{0, 0, 0, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0, 1, 1, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// The reference points to a constant that lives as long as the program, so it may be kept, but a
// request has to copy the bytes before changing them.
const std::array<BYTE, 32>& TemplateBytes(Template which) {
    switch (which) {
        case Template::kT01: return kT01;
        case Template::kT17: return kT17;
        case Template::kT15: return kT15;
        case Template::kT48S: return kT48S;
        case Template::kT48L: return kT48L;
        case Template::kT4F: return kT4F;
        case Template::kT61: return kT61;
        case Template::kT20: return kT20;
        case Template::kT04: return kT04;
        case Template::kT38: return kT38;
        case Template::kT06: return kT06;
        case Template::kT16: return kT16;
        case Template::kT25: return kT25;
        case Template::kT00: return kT00;
        case Template::kT27: return kT27;
        case Template::kT03: return kT03;
        case Template::kT43: return kT43;
        case Template::kT07: return kT07;
        case Template::kT09: return kT09;
        case Template::kT39: return kT39;
        case Template::kT24: return kT24;
        case Template::kT23: return kT23;
    }
    // Reached only by a value without a case above. A new enumerator needs its own case, or its
    // requests would silently go out with the bytes of kT01.
    return kT01;
}

}  // namespace qy::hct
