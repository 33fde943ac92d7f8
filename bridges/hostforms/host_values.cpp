#include "bridges/hostforms/host_values.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/base/vartypes.h"
#include "platform/com/oleauto.h"

namespace qy::bridges {
namespace {

template <typename T>
T Load(const std::uint8_t* element) noexcept {
    T value;
    std::memcpy(&value, element, sizeof value);
    return value;
}

template <typename T>
void Store(T value, std::uint8_t* element) noexcept {
    std::memcpy(element, &value, sizeof value);
}

// The low bits of the truncated value, as an unsigned type of the element's width, so no narrowing depends
// on the sign.
template <typename T>
void StoreLowBits(double value, std::uint8_t* element) noexcept {
    using Unsigned = std::make_unsigned_t<T>;
    Store(static_cast<Unsigned>(static_cast<std::uint64_t>(TruncateToInt64(value))), element);
}

}  // namespace

std::int64_t TruncateToInt64(double value) noexcept {
    // 2^63 is exact as a double; every double below it and at or above -2^63 truncates into range.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(value) || value >= kTwoTo63 || value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::size_t ConvertedElementSize(VARTYPE vt) noexcept {
    // VT_INT and VT_UINT have a fixed size but no row in the table: such an item is refused, never half-served.
    if (vt == VT_INT || vt == VT_UINT) return 0;
    return ElementSize(vt);
}

double ElementToDouble(VARTYPE vt, const std::uint8_t* element) noexcept {
    switch (vt) {
        case VT_I1: return Load<std::int8_t>(element);
        case VT_UI1: return Load<std::uint8_t>(element);
        case VT_I2:
        case VT_BOOL: return Load<std::int16_t>(element);
        case VT_UI2: return Load<std::uint16_t>(element);
        case VT_I4: return Load<std::int32_t>(element);
        case VT_UI4: return Load<std::uint32_t>(element);
        case VT_R4: return Load<float>(element);
        case VT_R8: return Load<double>(element);
        case VT_I8:
        // Read signed on purpose: programs have always seen values from 2^63 on as negative.
        case VT_UI8: return static_cast<double>(Load<std::int64_t>(element));
        default: return 0.0;
    }
}

bool DoubleToElement(VARTYPE vt, double value, std::uint8_t* element) noexcept {
    switch (vt) {
        case VT_I1:
        case VT_UI1: StoreLowBits<std::int8_t>(value, element); return true;
        case VT_I2:
        case VT_BOOL:
        case VT_UI2: StoreLowBits<std::int16_t>(value, element); return true;
        case VT_I4:
        case VT_UI4: StoreLowBits<std::int32_t>(value, element); return true;
        case VT_I8:
        case VT_UI8: Store(TruncateToInt64(value), element); return true;
        case VT_R4: Store(static_cast<float>(value), element); return true;
        case VT_R8: Store(value, element); return true;
        default: return false;
    }
}

bool BufferToDoubles(VARTYPE vt, std::span<const std::uint8_t> buffer, std::span<double> values) noexcept {
    const std::size_t size = ConvertedElementSize(vt);
    if (size == 0 || buffer.size() / size != values.size() || buffer.size() % size != 0) return false;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = ElementToDouble(vt, buffer.data() + i * size);
    return true;
}

bool DoublesToBuffer(VARTYPE vt, std::span<const double> values, std::span<std::uint8_t> buffer) noexcept {
    const std::size_t size = ConvertedElementSize(vt);
    if (size == 0 || buffer.size() / size != values.size() || buffer.size() % size != 0) return false;
    for (std::size_t i = 0; i < values.size(); ++i) DoubleToElement(vt, values[i], buffer.data() + i * size);
    return true;
}

}  // namespace qy::bridges
