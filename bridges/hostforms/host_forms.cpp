/*
 * Moves text, numbers and tables between C++ values and the host's memory blocks. The array and
 * string writers all end in WriteValues, which checks the size, resizes through the function it is
 * given, and then fills the block; the CopyTo functions supply the bound host resize and turn its
 * failures into one bridge code. Tables take a separate path: HostTextTableWriter must be opened
 * successfully before SetCell has any effect. The readers work on raw blocks and check row and
 * column indexes against the counts in the header.
 */
#include "bridges/hostforms/host_forms.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bridges/hostforms/host_binding.h"

namespace qy::bridges {
namespace {

constexpr std::int64_t kLargestSize = std::numeric_limits<std::int32_t>::max();

void PutInt32(std::uint8_t* block, std::size_t offset, std::int32_t value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// count elements of width bytes after the 4-byte count, or nothing beyond a 32-bit size.
std::optional<std::int32_t> ArraySize(std::size_t count, std::size_t width) {
    // Dividing the limit avoids a multiplication that could wrap. For 8-byte doubles the largest
    // count is 2147483643 / 8 = 268435455, which gives 2147483644 bytes; one more element is
    // refused.
    if (count > static_cast<std::size_t>((kLargestSize - 4) / static_cast<std::int64_t>(width))) return std::nullopt;
    return static_cast<std::int32_t>(count * width + 4);
}

template <typename T>
std::int32_t WriteValues(std::span<const T> values, GnHandle handle, HostResizeFunction resize) {
    const auto size = ArraySize(values.size(), sizeof(T));
    if (!size) return kGnMemoryFull;
    if (const std::int32_t resized = resize(handle, *size); resized != kGnNoError) return resized;
    // The handle is dereferenced only after the resize, which may have moved the block. An empty
    // span may have a null data pointer, so the copy is skipped and the block is just its 4-byte
    // count of 0.
    if (!values.empty()) std::memcpy(*handle + 4, values.data(), values.size_bytes());
    PutInt32(*handle, 0, static_cast<std::int32_t>(values.size()));
    return 0;
}

template <typename T>
std::int32_t CopyValues(std::span<const T> values, GnHandle handle, std::int32_t refused) {
    // Whatever the cause, a size too large or the host's own error, the caller sees only the
    // refused code.
    return WriteValues(values, handle, &HostSetHandleSize) == kGnNoError ? 0 : refused;
}

}  // namespace

// For example, 25569.0 (1970-01-01) gives 2209161600 - 126316800 = 2082844800. Dates before 1904
// come out negative, and the fraction of a day is kept as seconds.
double OleDateToHostSeconds(double date) { return date * 86400.0 - 126316800.0; }

std::int32_t CopyToHostString(std::string_view text, GnHandle handle) {
    return CopyValues(std::span<const char>(text.data(), text.size()), handle, kTextResizeRefused);
}

std::int32_t CopyToHostDoubles(std::span<const double> values, GnHandle handle) {
    return CopyValues(values, handle, kValuesResizeRefused);
}

std::int32_t CopyToHostInt32s(std::span<const std::int32_t> values, GnHandle handle) {
    return CopyValues(values, handle, kValuesResizeRefused);
}

std::int32_t WriteHostString(std::string_view text, GnHandle handle, HostResizeFunction resize) {
    return WriteValues(std::span<const char>(text.data(), text.size()), handle, resize);
}

std::int32_t WriteHostDoubles(std::span<const double> values, GnHandle handle, HostResizeFunction resize) {
    return WriteValues(values, handle, resize);
}

std::int32_t WriteHostInt32s(std::span<const std::int32_t> values, GnHandle handle, HostResizeFunction resize) {
    return WriteValues(values, handle, resize);
}

std::optional<std::int32_t> TextTableSize(std::int32_t rows, std::int32_t columns) {
    // Each count is tested on its own, because two negative ones would multiply to a positive
    // size. Zero is allowed: a table without rows or columns is the 12-byte header alone, while 3
    // rows of 2 columns need 3 * 2 * 256 + 12 = 1548 bytes.
    if (rows < 0 || columns < 0) return std::nullopt;
    const std::int64_t size = std::int64_t{rows} * columns * kTextCellWidth + kTextTableHeader;
    if (size > kLargestSize) return std::nullopt;
    return static_cast<std::int32_t>(size);
}

bool HostTextTableWriter::Open(std::int32_t rows, std::int32_t columns) {
    const auto size = TextTableSize(rows, columns);
    if (!size || HostSetHSzClr(handle_, *size) != kGnNoError) return false;
    // The dimensions are kept only once the host has granted the size. After a first Open that
    // fails they are still 0, so SetCell finds every index out of range and writes nothing.
    rows_ = rows;
    columns_ = columns;
    PutInt32(*handle_, 0, rows);
    PutInt32(*handle_, 4, columns);
    PutInt32(*handle_, 8, kTextCellWidth);
    return true;
}

void HostTextTableWriter::SetCell(std::int32_t row, std::int32_t column, std::string_view text, std::size_t limit) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    // With 2 columns, row 1 and column 1 give 12 + (1 * 2 + 1) * 256 = 780.
    const std::size_t cell =
        kTextTableHeader + (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)) *
                               kTextCellWidth;
    // The cell width caps the length whatever limit says, so a long text is cut rather than
    // running into the next cell. Bytes after the text are not written here; they are zero from
    // the clearing resize in Open.
    const std::size_t length = std::min({text.size(), limit, static_cast<std::size_t>(kTextCellWidth)});
    std::memcpy(*handle_ + cell, text.data(), length);
}

std::int32_t ReadInt32(const std::uint8_t* block, std::size_t offset) {
    std::int32_t value = 0;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

double ReadDouble(const std::uint8_t* block, std::size_t offset) {
    double value = 0;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

std::string ReadHostString(GnHandle handle) {
    const std::int32_t length = ReadInt32(*handle, 0);
    // A negative length is treated as empty, since the cast to size_t would turn it into a huge
    // count.
    if (length <= 0) return {};
    return std::string(reinterpret_cast<const char*>(*handle + 4), static_cast<std::size_t>(length));
}

std::string CharTableRow(const std::uint8_t* block, std::int32_t row) {
    const std::int32_t rows = ReadInt32(block, 0);
    const std::int32_t width = ReadInt32(block, 4);
    if (row < 0 || row >= rows || width <= 0) return {};
    // Rows follow the 8-byte header without gaps: with a width of 10, row 2 starts at 8 + 2 * 10 =
    // 28.
    const std::size_t start = 8 + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    return std::string(reinterpret_cast<const char*>(block + start), static_cast<std::size_t>(width));
}

std::string TextTableCell(const std::uint8_t* block, std::int32_t row, std::int32_t column) {
    const std::int32_t rows = ReadInt32(block, 0);
    const std::int32_t columns = ReadInt32(block, 4);
    if (row < 0 || row >= rows || column < 0 || column >= columns) return {};
    const auto* cell = reinterpret_cast<const char*>(block) + kTextTableHeader +
                       (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)) *
                           kTextCellWidth;
    // A text that fills all 256 bytes has no zero; find then answers the end of the cell and the
    // whole cell is returned.
    return std::string(cell, std::find(cell, cell + kTextCellWidth, '\0'));
}

}  // namespace qy::bridges
