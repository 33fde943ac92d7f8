#pragma once
// An installer record: fields 0 to count, each null, a number or a text. A record fetched from a one-table
// view remembers its row, so the view can delete that row. Used under the handle table's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qy::msi {

using Field = std::variant<std::monostate, int, std::string>;

struct Record {
    explicit Record(unsigned count) : fields(count + 1) {}

    std::vector<Field> fields;
    const void* fetchedBy = nullptr;      // the view that fetched it
    std::optional<std::int64_t> rowId;    // its row in that view's table

    unsigned count() const { return static_cast<unsigned>(fields.size() - 1); }
    bool IsNull(unsigned field) const;
    std::string Text(unsigned field) const;    // a number as decimal text; null as ""
    std::optional<int> Number(unsigned field) const;  // a whole decimal text reads as its number
};

}  // namespace qy::msi
