/*
 * Item values are translated one element at a time between wire bytes and native values.
 * WireToCaller and CallerToWire walk the buffers in steps of ElementSize and keep every access in
 * bounds; the per-element helpers then pick the conversion by format and do no length checks of
 * their own. The float and BCD functions do the arithmetic and hold no state. Only a NaN on the
 * way to the wire makes a conversion fail.
 */
#include "servers/serial/quarnel/protocol/s5_convert.h"

#include <cmath>
#include <cstring>

#include "servers/serial/quarnel/protocol/s5_address.h"

namespace qy::s5 {
namespace {

constexpr int kLargestExponent = 127;
constexpr int kSmallestExponent = -127;
constexpr std::int32_t kLargestFraction = 0x7FFFFF;

void PutS5(std::span<std::uint8_t, 4> wire, int exponent, std::int32_t fraction) {
    // The mask keeps the low 24 bits of the two's-complement value, so a negative fraction carries
    // its sign in bit 23: -0x400000 becomes C0 00 00.
    const auto bits = static_cast<std::uint32_t>(fraction) & 0xFFFFFFu;
    wire[0] = static_cast<std::uint8_t>(exponent & 0xFF);
    wire[1] = static_cast<std::uint8_t>(bits >> 16);
    wire[2] = static_cast<std::uint8_t>(bits >> 8);
    wire[3] = static_cast<std::uint8_t>(bits);
}

std::uint16_t WireWord(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

void PutWireWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

// One element: wire to the caller's form.
void ElementToCaller(int format, const std::uint8_t* wire, std::uint8_t* caller) {
    switch (format) {
        case kKB:
            *caller = *wire;
            return;
        case kKG: {
            const float value = S5ToFloat(std::span<const std::uint8_t, 4>(wire, 4));
            std::memcpy(caller, &value, sizeof value);
            return;
        }
        case kKC:
        case kKT: {
            const std::uint16_t value = BCDToBin(WireWord(wire));
            std::memcpy(caller, &value, sizeof value);
            return;
        }
        // Every format not named above that has a size is moved as a 16-bit word. The memcpy is
        // needed because the caller's bytes may not be aligned for the value's type.
        default: {
            const std::uint16_t value = WireWord(wire);
            std::memcpy(caller, &value, sizeof value);
            return;
        }
    }
}

// One element: the caller's form to the wire; false for a NaN.
bool ElementToWire(int format, const std::uint8_t* caller, std::uint8_t* wire) {
    switch (format) {
        case kKB:
            *wire = *caller;
            return true;
        case kKG: {
            float value = 0;
            std::memcpy(&value, caller, sizeof value);
            return FloatToS5(value, std::span<std::uint8_t, 4>(wire, 4));
        }
        default: {
            std::uint16_t value = 0;
            std::memcpy(&value, caller, sizeof value);
            PutWireWord(wire, format == kKC || format == kKT ? BinToBCD(value) : value);
            return true;
        }
    }
}

}  // namespace

float S5ToFloat(std::span<const std::uint8_t, 4> wire) noexcept {
    const int exponent = static_cast<std::int8_t>(wire[0]);
    const std::uint32_t fraction = (std::uint32_t{wire[1]} << 16) | (std::uint32_t{wire[2]} << 8) | wire[3];
    const double magnitude = std::ldexp(static_cast<double>(fraction & 0x7FFFFFu), -23);
    // Bit 23 weighs -1 and the rest are positive: C0 00 00 gives 0.5 - 1 = -0.5, and exponent 1
    // scales that to -1.0.
    const double signed_fraction = (fraction & 0x800000u) != 0 ? magnitude - 1.0 : magnitude;
    return static_cast<float>(std::ldexp(signed_fraction, exponent));
}

bool FloatToS5(float value, std::span<std::uint8_t, 4> wire) noexcept {
    if (std::isnan(value)) return false;
    // Zero, of either sign, has no normalized fraction, so it is written directly as four zero
    // bytes.
    if (value == 0.0f) {
        PutS5(wire, 0, 0);
        return true;
    }
    const bool negative = std::signbit(value);
    int exponent = 0;
    // The exponent frexp stores for an infinity is unspecified, so it is called for finite values
    // only. 1.0 yields fraction 0.5 and exponent 1, hence 01 40 00 00.
    const double fraction = std::isinf(value) ? 0.0 : std::frexp(static_cast<double>(value), &exponent);
    if (std::isinf(value) || exponent > kLargestExponent) {
        PutS5(wire, kLargestExponent, negative ? -kLargestFraction : kLargestFraction);
        return true;
    }
    // Anything below 2^-128 ends here; without this test the exponent byte would wrap to a large
    // positive one.
    if (exponent < kSmallestExponent) {
        PutS5(wire, 0, 0);
        return true;
    }
    // |fraction| is in [0.5, 1): the truncated mantissa stays within 23 bits and its sign.
    PutS5(wire, exponent, static_cast<std::int32_t>(std::trunc(std::ldexp(fraction, 23))));
    return true;
}

std::uint16_t BinToBCD(std::uint16_t value) noexcept {
    unsigned v = value % 10000u;
    unsigned bcd = 0;
    // The lowest digit is peeled off first and lands in the lowest nibble: 12345 is cut to 2345
    // and becomes 0x2345.
    for (int shift = 0; shift < 16; shift += 4, v /= 10) bcd |= (v % 10) << shift;
    return static_cast<std::uint16_t>(bcd);
}

std::uint16_t BCDToBin(std::uint16_t bcd) noexcept {
    // Nibbles are not checked: 0x00FA gives 15 x 10 + 10 = 160. Even 0xFFFF gives 16665, which
    // fits the result.
    return static_cast<std::uint16_t>(((bcd >> 12) & 0xF) * 1000 + ((bcd >> 8) & 0xF) * 100 + ((bcd >> 4) & 0xF) * 10 +
                                      (bcd & 0xF));
}

std::size_t WireToCaller(int format, std::size_t count, std::span<const std::uint8_t> wire,
                         std::span<std::uint8_t> caller) {
    const std::size_t size = ElementSize(format);
    if (size == 0) return 0;
    std::size_t i = 0;
    for (; i < count; ++i) {
        const std::size_t end = (i + 1) * size;
        // Stopping at the first element that does not fit makes i the count converted: 5 wire
        // bytes of a 2-byte format give 2.
        if (end > wire.size() || end > caller.size()) break;
        ElementToCaller(format, wire.data() + i * size, caller.data() + i * size);
    }
    return i;
}

bool CallerToWire(int format, std::size_t count, std::span<const std::uint8_t> caller, std::span<std::uint8_t> wire) {
    const std::size_t size = ElementSize(format);
    // An unsized format writes nothing yet returns true, since false is kept for a NaN.
    if (size == 0) return true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = (i + 1) * size;
        if (end > wire.size()) break;
        std::uint8_t* out = wire.data() + i * size;
        // Short caller data is padded, not refused: 3 caller bytes for three 2-byte elements
        // convert the first and zero the other two.
        if (end > caller.size()) {
            std::memset(out, 0, size);
        } else if (!ElementToWire(format, caller.data() + i * size, out)) {
            return false;
        }
    }
    return true;
}

}  // namespace qy::s5
