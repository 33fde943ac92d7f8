#pragma once
// The host's memory forms as the bridges write and read them. A handle points at a pointer to the block;
// every resize goes through the host's run-time (host_binding.h) and may move the block, so the block is
// reached again through the handle afterwards. Integers are 32-bit little-endian, doubles IEEE 754 64-bit
// and not aligned: every field is copied, never read in place.
//
//   string          int32 length at 0, the text's bytes from 4, no terminator
//   double array    int32 count at 0, count doubles from 4 (the second at 12)
//   int32 array     int32 count at 0, count int32 from 4
//   char table      int32 rows at 0, int32 width at 4, rows x width bytes from 8, no terminators
//   text table      int32 rows at 0, int32 columns at 4, int32 256 at 8, rows x columns cells of 256 bytes
//                   from 12, row by row; a cell holds its text without a terminator, the rest zero
//
// Writers fill the block and store the count last, so a refused resize leaves the handle as the host left
// it. Sizes the host's 32-bit sizes cannot hold are refused before the host is asked.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/graphlonrt/graphlon_runtime.h"

namespace qy::bridges {

// The refusals of the Graphlon bridge for a text and for value arrays and tables.
constexpr std::int32_t kTextResizeRefused = 32800;
constexpr std::int32_t kValuesResizeRefused = 32835;

constexpr std::int32_t kTextCellWidth = 256;
constexpr std::int32_t kTextTableHeader = 12;

// Seconds since 1904-01-01 00:00 for an OLE DATE (days since 1899-12-30 00:00): the 1462 days between the
// origins are 126316800 seconds. No time-zone shift: host time keeps the device server's clock.
double OleDateToHostSeconds(double date);

// The text into a string handle through DSSetHandleSize: 0, or kTextResizeRefused.
std::int32_t CopyToHostString(std::string_view text, GnHandle handle);
// The values into a double or int32 array handle through DSSetHandleSize: 0, or kValuesResizeRefused.
std::int32_t CopyToHostDoubles(std::span<const double> values, GnHandle handle);
std::int32_t CopyToHostInt32s(std::span<const std::int32_t> values, GnHandle handle);

// The same writers through a resize function of the caller's (a host reached another way), answering the
// host's own result when it refuses, and kGnMemoryFull for a size beyond 32 bits (the host never asked).
using HostResizeFunction = std::int32_t (*)(GnHandle handle, std::int32_t size);
std::int32_t WriteHostString(std::string_view text, GnHandle handle, HostResizeFunction resize);
std::int32_t WriteHostDoubles(std::span<const double> values, GnHandle handle, HostResizeFunction resize);
std::int32_t WriteHostInt32s(std::span<const std::int32_t> values, GnHandle handle, HostResizeFunction resize);

// rows x columns x 256 + 12, or nothing when that is negative or beyond a 32-bit size.
std::optional<std::int32_t> TextTableSize(std::int32_t rows, std::int32_t columns);

// A text table being written: Open sizes it with DSSetHSzClr (every byte zero) and writes the header;
// SetCell writes at most limit bytes of a text into a cell (the configuration-database library keeps 255,
// so every cell ends with a zero; the Graphlon bridge 256).
class HostTextTableWriter {
public:
    explicit HostTextTableWriter(GnHandle handle) : handle_(handle) {}
    // False, the handle untouched, when the size is refused by TextTableSize or by the host.
    bool Open(std::int32_t rows, std::int32_t columns);
    void SetCell(std::int32_t row, std::int32_t column, std::string_view text, std::size_t limit);

private:
    GnHandle handle_;
    std::int32_t rows_ = 0;
    std::int32_t columns_ = 0;
};

// Readers, for callers that hand the bridges their forms (and for host programs that show them). Each
// trusts the block to be as long as its header says, as the host guarantees.
std::string ReadHostString(GnHandle handle);
std::int32_t ReadInt32(const std::uint8_t* block, std::size_t offset);
double ReadDouble(const std::uint8_t* block, std::size_t offset);
// Row r of a char table: all its width bytes, blanks included; empty for a row that is not there.
std::string CharTableRow(const std::uint8_t* block, std::int32_t row);
// Cell (r, c) of a text table: the bytes up to the first zero, at most 256.
std::string TextTableCell(const std::uint8_t* block, std::int32_t row, std::int32_t column);

}  // namespace qy::bridges
