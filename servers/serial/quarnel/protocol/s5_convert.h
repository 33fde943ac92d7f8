#pragma once
// Conversions between an S5 item's wire data and the caller's values, element by element by the item's
// format: the 16-bit formats (KM, KH, KY, KF, KS) are big-endian words on the wire; KB a byte; KG the S5
// floating format; KC and KT four BCD digits, high byte first. The caller's values are the format's native
// type (s5_address.h) in the machine's order.
//
// S5 floating format, 4 bytes: byte 0 the exponent (signed 8 bits), bytes 1-3 a 24-bit two's-complement
// fraction with the radix point after the sign bit: value = fraction x 2^exponent. 1.0 is 01 40 00 00,
// -1.0 is 01 C0 00 00, 0.0 four zero bytes.
//
// Pure functions: thread-safe.
#include <cstdint>
#include <span>

namespace qy::s5 {

float S5ToFloat(std::span<const std::uint8_t, 4> wire) noexcept;
// False, with wire untouched, for NaN: it has no S5 form. Infinities and magnitudes beyond the largest S5
// exponent (127) are held at the largest S5 magnitude of their sign; magnitudes below the smallest (-127)
// become 0, so a value is never wrapped into a different one.
bool FloatToS5(float value, std::span<std::uint8_t, 4> wire) noexcept;

// v modulo 10000 as four BCD digits, thousands in the first byte's high nibble.
std::uint16_t BinToBCD(std::uint16_t value) noexcept;  // first byte in the high 8 bits
// The four nibbles as decimal digits; a nibble of 10-15 counts at its value.
std::uint16_t BCDToBin(std::uint16_t bcd) noexcept;

// Wire to caller: element i is converted only when it lies wholly within both buffers (a partial last
// element is left alone). Nothing for a format outside the table. Returns the elements converted.
std::size_t WireToCaller(int format, std::size_t count, std::span<const std::uint8_t> wire,
                         std::span<std::uint8_t> caller);
// Caller to wire: every element that lies wholly within the wire buffer is written, 0 when it does not lie
// wholly within the caller's data. False (the wire buffer then partly written) when a KG value is NaN.
bool CallerToWire(int format, std::size_t count, std::span<const std::uint8_t> caller, std::span<std::uint8_t> wire);

}  // namespace qy::s5
