/*
 * Builds whole messages as byte vectors: Request zeroes a header and copies a service template
 * into it, and the other builders overwrite single fields and append a payload where there is one.
 * Fields inside 24..55 must be written after the template copy, or it would wipe them out. A
 * payload's length goes into bytes 4..7 as a little-endian number and is not recomputed, so a test
 * that changes the payload afterwards must change it too.
 */
#pragma once
// Requests built by hand for the simulator's tests, byte by byte from the message layout: the header bytes
// a request builder leaves (type 2, data mode 1, addressing byte D 1), the service's 32-byte template in
// 24..55, the request counter in 30 and the link address 16 14 0 0 in 36..39, then each service's fields.
#include <algorithm>
#include <string>
#include <string_view>

#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "tests/serialkit/fd_io.h"

namespace ge_test::wire {

// A template's byte n lands in header byte 24 + n. The 04 at index 18 here thus becomes header
// byte 42, and index 19 is byte 43, which many builders overwrite.
inline constexpr std::string_view kT04 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 04 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT07 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 FF FF FF FF FF FF 00 00 00 FF FF 00 FF FF";
inline constexpr std::string_view kT00 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT43 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 43 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT61 = "00 00 00 00 00 00 00 C0 00 00 00 00 10 0E 00 00 01 01 61 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT4F = "00 00 00 00 00 00 00 C0 00 00 00 00 10 0E 00 00 01 01 4F FF 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT20 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 20 FF 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT15 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 15 01 FF FF 00 00 00 00 01 00 00 00 00 00";
inline constexpr std::string_view kT48S = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 48 FF 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT48L = "00 00 00 00 00 00 01 80 00 00 00 00 10 0E 00 00 00 01 00 00 00 00 00 00 01 01 48 00 00 00 00 00";
inline constexpr std::string_view kT16 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 16 FF 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT17 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 17 FF 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT24 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 24 01 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT25 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 25 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT01 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT38 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 38 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT39 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 39 FF 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT23 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 23 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT03 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 03 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT27 = "00 00 00 00 00 00 01 C0 00 00 00 00 10 0E 00 00 01 01 27 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr std::string_view kT06 = "00 00 00 00 00 00 01 80 00 00 00 00 10 0E 00 00 00 01 10 00 00 00 00 00 01 01 06 00 FF FF FF FF";
inline constexpr std::string_view kT09 = "00 00 00 00 00 00 01 80 00 00 00 00 10 0E 00 00 00 01 FF FF 00 00 00 00 01 01 09 00 FF FF FF FF";

// A request header with the template and the fixed bytes; the caller writes the service's fields.
inline Bytes Request(std::string_view templ, std::uint16_t sequence, std::uint8_t linkByte = 14) {
    Bytes h(kHeaderSize, 0);
    h[0] = kTypeRequest;
    PutLe16(h, 2, sequence);
    h[9] = 1;
    h[17] = 1;
    const Bytes t = serialkit::Hex(templ);
    // The copy does not check the length: 32 bytes fill exactly 24..55, and a longer template
    // would run on beyond them.
    std::copy(t.begin(), t.end(), h.begin() + 24);
    // Only the low byte of the sequence fits, so 0x0102 gives 2 here while bytes 2..3 hold the
    // full number.
    h[30] = static_cast<std::uint8_t>(sequence);  // the request counter: any value
    h[36] = 16;
    // The templates already carry 14 here, so this write matters only when a caller passes another
    // linkByte.
    h[37] = linkByte;
    return h;
}

inline Bytes ReadMemory(std::uint16_t sequence, std::uint8_t selector, std::uint16_t offset, std::uint16_t units) {
    Bytes h = Request(kT04, sequence);
    // For selector 8, offset 99 and 2 units, bytes 43..47 become 08 63 00 02 00.
    h[43] = selector;
    PutLe16(h, 44, offset);
    PutLe16(h, 46, units);
    return h;
}

// A write: the short form (data in 48..) up to 8 bytes, else the long form with the data after the header.
inline Bytes WriteMemory(std::uint16_t sequence, std::uint8_t selector, std::uint16_t offset, std::uint16_t units,
                         const Bytes& data) {
    Bytes h = Request(kT07, sequence);
    // Eight bytes is the most that fits in 48..55. Shorter data leaves the template's values
    // behind it: after a 2-byte write, byte 51 is still FF. `units` is taken as given and not
    // compared with the size of the data.
    if (data.size() <= 8) {
        h[42] = 7;
        h[43] = selector;
        PutLe16(h, 44, offset);
        PutLe16(h, 46, units);
        std::copy(data.begin(), data.end(), h.begin() + 48);
        return h;
    }
    // The long form reworks the same template: 42..43 now hold the byte count, so the 7, the
    // selector, the offset and the units each move up by 8, to 50..55.
    h[31] = 0x80;
    PutLe16(h, 42, static_cast<std::uint16_t>(data.size()));
    // The template has FF in these four bytes, which the short form overwrites with offset and
    // units.
    std::fill(h.begin() + 44, h.begin() + 48, 0);
    h[48] = 1;
    h[49] = 1;
    h[50] = 7;
    h[51] = selector;
    PutLe16(h, 52, offset);
    PutLe16(h, 54, units);
    PutLe32(h, 4, static_cast<std::uint32_t>(data.size()));
    h[9] = 2;
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

inline Bytes Simple(std::string_view templ, std::uint16_t sequence, std::uint8_t value43) {
    // Byte 43 is set after the template copy, replacing what the template has there, such as the
    // FF of kT4F.
    Bytes h = Request(templ, sequence);
    h[43] = value43;
    return h;
}

inline Bytes Privilege(std::uint16_t sequence, std::uint8_t value) {
    Bytes h = Simple(kT4F, sequence, value);
    // Request has already put kTypeRequest here, so the type is replaced last.
    h[0] = kTypePrivilege;
    return h;
}

inline Bytes Attributes(std::uint16_t sequence) {
    Bytes h = Request(kT61, sequence);
    // This length and the resize below must agree: 256 zero bytes follow the header.
    PutLe32(h, 4, 256);
    h.resize(kHeaderSize + 256, 0);
    return h;
}

// Type-2 block words: the two 8-character names after the header; a write adds its words after them.
inline Bytes BlockWords(std::uint16_t sequence, const std::string& names16, std::uint16_t offset, std::uint16_t units,
                        const Bytes& words = {}) {
    // Empty `words` makes this a read, anything else a write. names16 must already be 16
    // characters long, since it is neither padded nor cut here.
    Bytes h = Request(words.empty() ? kT06 : kT09, sequence);
    Bytes data(names16.begin(), names16.end());
    data.insert(data.end(), words.begin(), words.end());
    PutLe32(h, 4, static_cast<std::uint32_t>(data.size()));
    // kT06 already carries 16, the length of the names, in 42..43, so a read needs no change. A
    // write with 4 bytes of words has 20 bytes of data and puts 20 both here and in 4..7.
    if (!words.empty()) PutLe16(h, 42, static_cast<std::uint16_t>(data.size()));
    h[9] = 2;
    PutLe16(h, 52, offset);
    PutLe16(h, 54, units);
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// An address-list member on the wire: selector, zero-based offset, length in units.
struct Member {
    // Each member takes 4 bytes on the wire, as the size sum in DefineListData assumes; `units` is
    // a single byte, so 255 is the most one member can ask for.
    std::uint8_t selector;
    std::uint16_t offset;
    std::uint8_t units;
};

// Define message 1: the list total in 12..13 and 44..45; extended sessions set 8, 10, 16 and 18.
inline Bytes DefineList(std::uint16_t sequence, std::uint16_t total, bool extended) {
    Bytes h = Request(kT15, sequence);
    PutLe16(h, 12, total);
    PutLe16(h, 44, total);
    if (extended) {
        h[8] = 3;
        h[10] = 22;
        h[16] = 3;
        h[18] = 20;
    }
    return h;
}

// Define message 2: list header (12 bytes) and entries; the long form puts a 6-byte prefix in front.
inline Bytes DefineListData(std::uint16_t sequence, std::uint8_t list, const std::vector<Member>& members, bool extended) {
    Bytes body(12, 0);
    // The member count must go in before the prefix is inserted, because that shifts everything in
    // the body by 6.
    PutLe16(body, 10, static_cast<std::uint16_t>(members.size()));
    for (const auto& m : members) {
        body.push_back(m.selector);
        // Low byte first: offset 0x0123 is sent as 23 01.
        body.push_back(static_cast<std::uint8_t>(m.offset & 0xFF));
        body.push_back(static_cast<std::uint8_t>(m.offset >> 8));
        body.push_back(m.units);
    }
    Bytes h;
    if (extended) {
        h = Simple(kT48S, sequence, list);
        h[8] = 7;
        h[9] = 3;
        h[10] = 19;
    } else {
        Bytes prefix{list, 0, 0, 0, 0, 0};
        // The prefix holds the size without itself. Two members give 2 * 4 + 12 = 20 here, while
        // the body grows to 26, and 26 is what goes into 42..43, 4..7 and 12..13.
        PutLe16(prefix, 4, static_cast<std::uint16_t>(members.size() * 4 + 12));
        body.insert(body.begin(), prefix.begin(), prefix.end());
        h = Request(kT48L, sequence);
        h[9] = 2;
        PutLe16(h, 42, static_cast<std::uint16_t>(body.size()));
        h[51] = list;
    }
    // Taken after any prefix is in place, so both length fields count all the bytes that follow
    // the header.
    PutLe32(h, 4, static_cast<std::uint32_t>(body.size()));
    PutLe16(h, 12, static_cast<std::uint16_t>(body.size()));
    h.insert(h.end(), body.begin(), body.end());
    return h;
}

// Shared by reading and deleting a list, whose extended forms differ in one header byte:
// extendedAt is its position and extendedValue what goes there. When `extended` is false, both are
// ignored.
inline Bytes ListMessage(std::string_view templ, std::uint16_t sequence, std::uint8_t list, bool extended,
                         std::size_t extendedAt, std::uint8_t extendedValue) {
    Bytes h = Simple(templ, sequence, list);
    if (extended) {
        h[8] = 7;
        h[10] = 19;
        h[extendedAt] = extendedValue;
    }
    return h;
}
inline Bytes ReadList(std::uint16_t sequence, std::uint8_t list, bool extended) {
    return ListMessage(kT16, sequence, list, extended, 17, 3);
}
inline Bytes DeleteList(std::uint16_t sequence, std::uint8_t list, bool extended) {
    return ListMessage(kT17, sequence, list, extended, 16, 4);
}

}  // namespace ge_test::wire
