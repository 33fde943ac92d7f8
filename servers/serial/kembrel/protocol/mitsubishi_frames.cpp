/*
 * Builds the request and acknowledgement frames and converts values to and from their data
 * characters. Both requests share Header for the fields up to the count, and WithSum closes them
 * last, because the sum covers everything before it. EncodeData and DecodeData take their element
 * widths from ValueFormOf, so the two directions agree on sizes.
 */
#include "servers/serial/kembrel/protocol/mitsubishi_frames.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace qy::mitsubishi {
namespace {

// Station 00, PC FF, word read, wait 30, address D0100 and count 10 give ENQ followed by
// 00FFWR3D01000A. Nothing is checked here: station, PC and address must already have their full
// width, and a count of 256 would go out as 00.
std::string Header(const RequestHeader& header, char operation) {
    std::string frame(1, kEnq);
    frame += header.station;
    frame += header.pc;
    frame += header.bits ? 'B' : 'W';
    frame += operation;
    frame += ToHexDigits(static_cast<std::uint32_t>(header.wait / 10), 1);
    frame += header.address;
    frame += ToHexDigits(static_cast<std::uint32_t>(header.count), 2);
    return frame;
}

std::string WithSum(std::string frame) {
    // substr(1) leaves ENQ out of the sum. For the example at Header the bytes add up to 830,
    // which is 62 modulo 256, so 3E is appended.
    frame += MitsubishiSumCheck(std::string_view(frame).substr(1));
    return frame;
}

}  // namespace

std::string ToHexDigits(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    // Filled from the right: a small value keeps its leading zeros, and a large one loses its high
    // digits, so 0x1FF in two digits is FF.
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

std::string MitsubishiSumCheck(std::string_view chars) {
    unsigned sum = 0;
    for (const char c : chars) {
        sum += static_cast<unsigned char>(c);
    }
    return ToHexDigits(sum & 0xFF, 2);
}

std::string BuildReadRequest(const RequestHeader& header) { return WithSum(Header(header, 'R')); }

std::string BuildWriteFrame(const RequestHeader& header, std::string_view data) {
    return WithSum(Header(header, 'W') + std::string(data));
}

std::string BuildAckFrame(std::string_view station, std::string_view pc) {
    return std::string(1, kAck) + std::string(station) + std::string(pc);
}

ValueForm ValueFormOf(VARTYPE vt) noexcept {
    switch (vt) {
        case VT_BOOL: return {1, 2};
        case VT_UI4: return {8, 4};
        default: return {4, 2};
    }
}

std::string EncodeData(VARTYPE vt, std::span<const BYTE> values, std::size_t count) {
    const ValueForm form = ValueFormOf(vt);
    std::string data;
    data.reserve(count * form.chars);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        // An element counts only when all its bytes are there: with 16-bit values and a 5-byte
        // buffer, the third needs 6 and is sent as 0000.
        if ((i + 1) * form.bytes <= values.size()) {
            if (form.bytes == 4) {
                std::memcpy(&value, values.data() + i * 4, 4);
            } else {
                std::uint16_t half = 0;
                std::memcpy(&half, values.data() + i * 2, 2);
                value = half;
            }
        }
        // Any nonzero 16-bit value is a set bit, so VARIANT_TRUE (0xFFFF) is sent as 1 just like a
        // plain 1.
        data += vt == VT_BOOL ? std::string(1, value != 0 ? '1' : '0')
                              : ToHexDigits(value, static_cast<int>(form.chars));
    }
    return data;
}

std::optional<std::vector<BYTE>> DecodeData(VARTYPE vt, std::string_view chars) {
    const ValueForm form = ValueFormOf(vt);
    // Six characters of 16-bit data are refused, as 6 % 4 is 2. No characters at all pass and give
    // an empty vector, not nullopt.
    if (chars.size() % form.chars != 0) {
        return std::nullopt;
    }
    const std::size_t count = chars.size() / form.chars;
    std::vector<BYTE> values(count * form.bytes, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view digits = chars.substr(i * form.chars, form.chars);
        std::uint32_t value = 0;
        if (vt == VT_BOOL) {
            value = digits[0] != '0' ? 1 : 0;
        } else {
            // from_chars alone would take a sign or stop early: every character must be a digit.
            for (const char c : digits) {
                if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
                    return std::nullopt;
                }
            }
            // The result needs no test: the digits are checked above, and at most eight of them
            // fit 32 bits.
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        }
        if (form.bytes == 4) {
            std::memcpy(values.data() + i * 4, &value, 4);
        } else {
            // Loses nothing, since these types have at most four digits: "00FF" is 255.
            const auto half = static_cast<std::uint16_t>(value);
            std::memcpy(values.data() + i * 2, &half, 2);
        }
    }
    return values;
}

}  // namespace qy::mitsubishi
