#include "framework/base/name_hash_map.h"

namespace qy {

std::uint32_t NameHash(std::string_view name) noexcept {
    std::uint32_t h = 0;
    for (char c : name) {
        // Bytes count as signed 8-bit values: bytes from 0x80 subtract.
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

}  // namespace qy
