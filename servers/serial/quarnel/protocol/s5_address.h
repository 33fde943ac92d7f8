#pragma once
// The S5 item vocabulary shared by the device server and its configuration: the ten memory areas and nine
// data formats, the item address text ("DB10DW4KF" for data word 4 of data block 10 in format KF; "IB12KB",
// "CR3KC" for the other areas), and what an item's address and count resolve to on the wire.
//
//   code name letter unit         access        code name native  size
//   0    DB   D      2            read/write    0    KM   VT_UI2  2
//   1    DX   X      2            read/write    1    KH   VT_UI2  2
//   2    IB   E      1            read only     2    KB   VT_UI1  1
//   3    QB   A      1            read only     3    KY   VT_UI2  2
//   4    FB   M      1            read/write    4    KF   VT_I2   2
//   5    IO   P      1            read only     5    KG   VT_R4   4
//   6    CR   Z      2            read only     6    KC   VT_UI2  2
//   7    TR   T      2            read only     7    KT   VT_UI2  2
//   8    AB   S      2 (1 AS511)  read/write    8    KS   VT_UI2  2
//   9    SA   B      2            read/write
//
// Block and data-word numbers keep the low byte of what the text says (DB300 is block 44), other numbers
// the low 16 bits. Names compare exactly (upper case); a name that is not in a table has code -1.
//
// Pure functions with no framework types: thread-safe.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::s5 {

enum Area : int { kDB = 0, kDX, kIB, kQB, kFB, kIO, kCR, kTR, kAB, kSA };
enum Format : int { kKM = 0, kKH, kKB, kKY, kKF, kKG, kKC, kKT, kKS };
inline constexpr int kUnknown = -1;

// The transfer procedures of the device settings' Protocol value.
inline constexpr int kProcedure3964 = 0;
inline constexpr int kProcedure3964R = 1;
inline constexpr int kProcedureAS511 = 2;

inline constexpr WORD kAccessReadOnly = 0;
inline constexpr WORD kAccessReadWrite = 2;

// A parsed address text. Codes are -1 when not recognised.
struct S5Address {
    int area = kUnknown;
    int format = kUnknown;
    std::uint16_t number = 0;  // areas other than DB and DX
    std::uint8_t block = 0;    // DB and DX
    std::uint8_t word = 0;     // DB and DX
};

int SiemensAreaCode(std::string_view name) noexcept;
int SiemensFormatCode(std::string_view name) noexcept;
// Empty for a code outside the tables.
std::string_view SiemensAreaName(int area) noexcept;
std::string_view SiemensFormatName(int format) noexcept;
// The native VARTYPE of a format; VT_EMPTY (0) outside 0-8.
VARTYPE SiemensFormatVarType(int format) noexcept;
// The area's letter in a fetch or send telegram; 0 outside 0-9.
std::uint8_t AreaLetter(int area) noexcept;

// Parses the text as it is (no upper-casing). out is reset to -1, -1, 0, 0, 0 first and keeps whatever
// was recognised before a failure. A format name outside the table is no failure: its code is -1. The
// text after the first number may be at most 19 characters.
bool ParseSiemensAddress(std::string_view text, S5Address& out);
// The text of an address; empty (and false) for an area outside 0-9. A format outside the table adds
// nothing.
bool FormatSiemensAddress(std::string& out, int area, int format, std::uint16_t number, std::uint8_t block,
                          std::uint8_t word);

// Whether the text names an item for a device on the procedure, in this order: it parses; the procedure is
// 0-2 and, under AS511, the area DB or AB; the format is in the table (a format of -1 has no element size
// and would make an item of no bytes, so it is refused); CR takes only KC and TR only KT; DB, DX, AB and SA
// refuse KB.
bool CheckSiemensItem(std::string_view text, int procedure);

// 0 (read only) for IB, QB, IO, CR and TR, else 2.
WORD AreaAccess(int area) noexcept;
bool IsBlockArea(int area) noexcept;  // DB, DX

// What an item resolves to.
// DB and DX: block x 256 + data word; every other area: the number.
std::uint16_t StartAddress(const S5Address& address) noexcept;
// The area's address unit in bytes under the procedure; 0 outside 0-9.
DWORD UnitSize(int area, int procedure) noexcept;
// The format's element size in bytes; 0 for a format outside the table.
DWORD ElementSize(int format) noexcept;
// Element size x count (64-bit: an absurd count cannot wrap into a small transfer).
std::uint64_t ByteSize(const S5Address& address, DWORD count) noexcept;
// ByteSize / UnitSize (integer division): the length field of a telegram header. 0 for a unit of 0.
std::uint64_t UnitCount(const S5Address& address, DWORD count, int procedure) noexcept;

std::string UpperCase(std::string_view text);

}  // namespace qy::s5
