/*
 * Writes one double into a buffer as the native numeric type that a type code names. Integer types
 * pass through a 64-bit truncation and keep their low bits, single precision passes through a
 * range check, and double precision goes in as it is. These routes meet in one bounded copy that
 * checks the size before it writes, so a failed store leaves the buffer untouched.
 */
#include "servers/serial/yarrock/value_store.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "framework/base/status_codes.h"
#include "platform/com/oleauto.h"

namespace qy::yarrock {
namespace {

template <class T>
DWORD Put(T element, BYTE* buffer, DWORD size) {
    if (size < sizeof element) {
        return status::kConversionFailed;
    }
    std::memcpy(buffer, &element, sizeof element);
    return status::kSuccess;
}

// Low bits of the value truncated toward zero to a 64-bit integer.
template <class T>
DWORD PutInteger(double value, BYTE* buffer, DWORD size) {
    // Signed and unsigned types share this path because only the low bits are kept: in 8 bits -1.9
    // becomes -1 and is stored as 0xFF, and 300 is stored as 44.
    const std::optional<std::int64_t> whole = TruncateToInt64(value);
    if (!whole) {
        return status::kConversionFailed;
    }
    const auto bits = static_cast<std::uint64_t>(*whole);
    using Unsigned = std::make_unsigned_t<T>;
    return Put(static_cast<Unsigned>(bits), buffer, size);
}

float ToSingle(double value) {
    // C++ leaves the cast of a finite double beyond float's range undefined, so such a value
    // becomes an infinity here; infinities and NaN go through the cast.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

}  // namespace

std::optional<std::int64_t> TruncateToInt64(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    const double whole = std::trunc(value);
    // NaN fails both comparisons, so the negated test refuses it too. The lower limit is included
    // because -2^63 fits; 2^63 itself does not.
    if (!(whole >= -kLimit && whole < kLimit)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

DWORD StoreValue(double value, VARTYPE type, BYTE* buffer, DWORD size) {
    switch (type) {
        case VT_I1:
        case VT_UI1:
            return PutInteger<std::uint8_t>(value, buffer, size);
        case VT_I2:
        case VT_UI2:
            return PutInteger<std::uint16_t>(value, buffer, size);
        case VT_I4:
        case VT_UI4:
            return PutInteger<std::uint32_t>(value, buffer, size);
        case VT_R4:
            return Put(ToSingle(value), buffer, size);
        case VT_R8:
            return Put(value, buffer, size);
        default:
            return status::kSuccess;
    }
}

}  // namespace qy::yarrock
