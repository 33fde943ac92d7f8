#pragma once
// The caller's char tables as a Graphlon program hands them to the proxy: rows and width at 0 and 4, each
// row's text padded with zeros to the width.
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphlonrt/graphlon_runtime.h"

namespace qy::bridges::gelwick::test {

inline GnHandle CharTable(const std::vector<std::string>& rows, std::int32_t width) {
    GnHandle table = AZNewHandle(8 + static_cast<std::int32_t>(rows.size()) * width);
    const auto count = static_cast<std::int32_t>(rows.size());
    std::memcpy(*table, &count, 4);
    std::memcpy(*table + 4, &width, 4);
    for (std::size_t r = 0; r < rows.size(); ++r) std::memcpy(*table + 8 + r * width, rows[r].data(), rows[r].size());
    return table;
}

}  // namespace qy::bridges::gelwick::test
