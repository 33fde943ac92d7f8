/*
 * Turns the cells of a cyclic read into packed little-endian element data, after checking that
 * count and kind are what the point expects.
 */
#include "servers/vendor/applicom/protocol/applicom_cyclic.h"

#include <cstdint>
#include <cstring>

#include "framework/base/status_codes.h"
#include "platform/com/oleauto.h"
#include "servers/vendor/applicom/protocol/applicom_items.h"

namespace qy::applicom {
namespace {

using qy::status::kGeneralFailure;
using qy::status::kConversionFailed;

struct KindShape {
    VARTYPE type;
    std::size_t size;
};

// Indexed by element kind; entry 0 only fills the place before kind 1.
constexpr KindShape kShapes[] = {{0, 0}, {VT_BOOL, 2}, {VT_I1, 1}, {VT_I2, 2}, {VT_I4, 4}, {VT_R4, 4}};

}  // namespace

DWORD ReadCyclicAnswer(short returnedCount, short returnedKind, std::span<const LONG> cells, WORD pointCount,
                       VARTYPE native, std::vector<BYTE>& out) {
    // The sign is tested before the cast, which would turn -1 into 65535, a possible point count.
    if (returnedCount < 0 || static_cast<WORD>(returnedCount) != pointCount || pointCount > cells.size())
        return kGeneralFailure;
    if (returnedKind < kBitKind || returnedKind > kFloatKind || kShapes[returnedKind].type != native)
        return kConversionFailed;
    const std::size_t size = kShapes[returnedKind].size;
    std::vector<BYTE> data(pointCount * size);
    for (std::size_t i = 0; i < pointCount; ++i) {
        const auto cell = static_cast<std::uint32_t>(cells[i]);
        // Cell 0x12345678 read as a word gives the bytes 0x78, 0x56.
        for (std::size_t b = 0; b < size; ++b) data[i * size + b] = static_cast<BYTE>(cell >> (8 * b));
    }
    out = std::move(data);
    return 0;
}

}  // namespace qy::applicom
