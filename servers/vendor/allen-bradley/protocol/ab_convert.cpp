/*
 * Converts values between two buffers of different element types, and reorders the bytes of
 * character words. ConvertElements limits the count to what both buffers hold and calls
 * ConvertElement for each element, which checks no sizes itself. That loads the source as an
 * integer or a real, then stores it directly, copies its bytes, or hands it to VariantChangeType.
 * SwapCharacterWords is separate and changes no values, only byte positions.
 */
#include "servers/vendor/allen-bradley/protocol/ab_convert.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/com/oleauto.h"
#include "servers/vendor/allen-bradley/protocol/ab_address.h"

namespace qy::ab {
namespace {

constexpr DWORD kConversionFailed = 32825;
constexpr DWORD kOutOfMemory = 32835;

template <class T>
T Load(const void* p) {
    // Copied rather than dereferenced, since p may be unaligned for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Toward zero, saturated at T's limits, NaN 0: a float out of an integer's range has no defined conversion.
template <class T>
T Truncate(double value) {
    if (std::isnan(value)) return 0;
    // As int8_t, 200.7 gives 127 and -3.9 gives -3; as uint16_t, -3.9 gives 0.
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(std::trunc(value));
}

// The source's value as a 64-bit integer for the integer sources (sign- or zero-extended by its type).
bool IntegerOf(VARTYPE type, const void* from, std::int64_t& value) {
    switch (type) {
        case vt::kI1: value = Load<std::int8_t>(from); return true;
        case vt::kUI1: value = Load<std::uint8_t>(from); return true;
        // VT_BOOL is a 16-bit value whose true is -1, so it becomes 65535 as VT_UI2.
        case vt::kI2: case vt::kBool: value = Load<std::int16_t>(from); return true;
        case vt::kUI2: value = Load<std::uint16_t>(from); return true;
        case vt::kI4: case vt::kInt: value = Load<std::int32_t>(from); return true;
        case vt::kUI4: case vt::kUInt: value = Load<std::uint32_t>(from); return true;
        default: return false;
    }
}

bool RealOf(VARTYPE type, const void* from, double& value) {
    if (type == vt::kR4) {
        value = Load<float>(from);
        return true;
    }
    if (type == vt::kR8) {
        value = Load<double>(from);
        return true;
    }
    return false;
}

void CopyAsIs(VARTYPE fromType, const void* from, VARTYPE toType, void* to) {
    const std::size_t toBytes = ElementBytes(toType);
    const std::size_t n = std::min(ElementBytes(fromType), toBytes);
    // Clears what a shorter source leaves unfilled. It runs before the copy, so from and to must
    // not overlap.
    std::memset(to, 0, toBytes);
    std::memcpy(to, from, n);
}

bool In(VARTYPE type, std::initializer_list<VARTYPE> types) {
    for (VARTYPE t : types) {
        if (t == type) return true;
    }
    return false;
}

}  // namespace

std::size_t ElementBytes(VARTYPE type) {
    switch (type) {
        case vt::kI1: case vt::kUI1: return 1;
        case vt::kI2: case vt::kBool: case vt::kUI2: return 2;
        case vt::kI4: case vt::kR4: case vt::kUI4: case vt::kInt: case vt::kUInt: return 4;
        case vt::kR8: return 8;
        // 0 marks a type without a known size; test it before dividing.
        default: return 0;
    }
}

DWORD ConvertElementByVariant(VARTYPE fromType, const void* from, VARTYPE toType, void* to) {
    const std::size_t fromBytes = ElementBytes(fromType);
    const std::size_t toBytes = ElementBytes(toType);
    // Also limits both sides to plain scalars, so the source VARIANT owns nothing that would need
    // clearing.
    if (fromBytes == 0 || toBytes == 0) return kConversionFailed;
    VARIANT source;
    VariantInit(&source);
    source.vt = fromType;
    // The VARIANT's value members share one address, so llVal serves for every size copied in or
    // out.
    std::memcpy(&source.llVal, from, fromBytes);
    VARIANT target;
    VariantInit(&target);
    const HRESULT hr = VariantChangeType(&target, &source, 0, toType);
    if (hr == E_OUTOFMEMORY) return kOutOfMemory;
    // A value out of range fails here: VT_I4 70000 to VT_I2 gives 32825, and to is left unwritten.
    if (hr < 0) return kConversionFailed;
    std::memcpy(to, &target.llVal, toBytes);
    VariantClear(&target);
    return 0;
}

DWORD ConvertElement(VARTYPE fromType, const void* from, VARTYPE toType, void* to) {
    std::int64_t integer = 0;
    double real = 0;
    const bool isInteger = IntegerOf(fromType, from, integer);
    const bool isReal = RealOf(fromType, from, real);
    // These sources are cast directly, VT_UI4 included, and the cast keeps the low bits: VT_UI2
    // 40000 becomes VT_I2 -25536 with status 0. VT_I4 40000 is not among them, goes through the
    // VARIANT and fails with 32825.
    const bool narrowSource = In(fromType, {vt::kI1, vt::kUI1, vt::kUI2, vt::kUI4});
    switch (toType) {
        case vt::kI2:
            // The comma expression stores first and then returns 0.
            if (narrowSource) return Store(to, static_cast<std::int16_t>(integer)), 0u;
            break;
        case vt::kI4:
            if (narrowSource) return Store(to, static_cast<std::int32_t>(integer)), 0u;
            break;
        case vt::kR4:
            if (narrowSource) return Store(to, static_cast<float>(integer)), 0u;
            break;
        case vt::kR8:
            if (narrowSource) return Store(to, static_cast<double>(integer)), 0u;
            break;
        case vt::kBool:
            // True must be -1, all 16 bits set, as OLE Automation defines it.
            if (narrowSource) return Store(to, static_cast<std::int16_t>(integer != 0 ? -1 : 0)), 0u;
            break;
        case vt::kUI1:
            // VT_UI1 is absent because the same-type copy below handles it. Only the low byte is
            // kept: 300 gives 44.
            if (In(fromType, {vt::kI1, vt::kUI2, vt::kUI4})) return Store(to, static_cast<std::uint8_t>(integer)), 0u;
            break;
        case vt::kI1:
            if (isReal) return Store(to, Truncate<std::int8_t>(real)), 0u;
            if (isInteger && fromType != vt::kI1) return Store(to, static_cast<std::int8_t>(integer)), 0u;
            // Left for VT_I1 itself and for sources that are neither integer nor real.
            CopyAsIs(fromType, from, toType, to);
            return 0;
        case vt::kUI2:
            if (isReal) return Store(to, Truncate<std::uint16_t>(real)), 0u;
            if (isInteger && fromType != vt::kUI2) return Store(to, static_cast<std::uint16_t>(integer)), 0u;
            CopyAsIs(fromType, from, toType, to);
            return 0;
        case vt::kUI4:
            if (isReal) return Store(to, Truncate<std::uint32_t>(real)), 0u;
            if (isInteger && fromType != vt::kUI4) return Store(to, static_cast<std::uint32_t>(integer)), 0u;
            CopyAsIs(fromType, from, toType, to);
            return 0;
        default:
            // VT_INT and VT_UINT targets come here and receive bits, not a converted value: VT_R4
            // 1.0 reads as 1065353216.
            CopyAsIs(fromType, from, toType, to);
            return 0;
    }
    // Only targets that left the switch by break arrive here; equal types need no VARIANT.
    if (fromType == toType) {
        CopyAsIs(fromType, from, toType, to);
        return 0;
    }
    return ConvertElementByVariant(fromType, from, toType, to);
}

DWORD ConvertElements(VARTYPE fromType, const BYTE* from, std::size_t fromSize, VARTYPE toType, BYTE* to,
                      std::size_t toSize, DWORD count) {
    const std::size_t fromBytes = ElementBytes(fromType);
    const std::size_t toBytes = ElementBytes(toType);
    if (fromBytes == 0 || toBytes == 0) return kConversionFailed;
    // For count 10, 12 bytes of VT_I2 and 20 bytes of VT_R4, the least of 10, 6 and 5 is
    // converted: 5 elements.
    const std::size_t n = std::min({static_cast<std::size_t>(count), fromSize / fromBytes, toSize / toBytes});
    DWORD first = 0;
    // Testing before decrementing lets the unsigned index stop at 0 instead of wrapping.
    for (std::size_t i = n; i-- > 0;) {
        const DWORD s = ConvertElement(fromType, from + i * fromBytes, toType, to + i * toBytes);
        // Failures of later elements are dropped, and with n at 0 the result stays 0.
        if (i == 0) first = s;
    }
    return first;
}

// "ABC" with count 3 goes out as the bytes 'B', 'A', 0, 'C', and the same bytes come back as
// "ABC". The two buffers must be distinct, because each word is written one byte at a time.
void SwapCharacterWords(const BYTE* from, std::size_t fromSize, BYTE* to, std::size_t toSize, DWORD count,
                        bool charactersOnTo) {
    const std::size_t words = (static_cast<std::size_t>(count) + 1) / 2;
    for (std::size_t w = words; w-- > 0;) {
        const std::size_t high = 2 * w;  // the word's first byte
        const std::size_t low = high + 1;
        if (charactersOnTo) {
            // to holds count characters; from is whole words.
            if (low < fromSize && high < toSize) to[high] = from[low];
            // Only the second character needs the count test: the first index of each word is
            // below count by the way words is computed.
            if (high < fromSize && low < toSize && low < count) to[low] = from[high];
        } else {
            // from holds count characters; to is whole words, an odd count's missing character sent as 0.
            if (low < toSize && high < fromSize) to[low] = from[high];
            // Without the count test an odd count would send the byte after the last character.
            if (high < toSize) to[high] = (low < fromSize && low < count) ? from[low] : 0;
        }
    }
}

}  // namespace qy::ab
