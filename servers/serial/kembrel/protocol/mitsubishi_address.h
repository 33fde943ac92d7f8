#pragma once
// Mitsubishi item addresses: the memory types with their device codes, data types and access, the series a
// model name stands for with their address ranges and count limits, the item text "<type>:<code><digits>"
// (11:D0100, 0:X0017, 5:TS010) and the item check the server and its configuration library share.
//
// The request's address field is always built from the memory type's own device code and the address in
// its type's width (WireAddress), never taken from the text: a text's letters are not compared with its
// type, so "11:M0100" is data register 100 and goes out as D0100, and "0:x0017" goes out as X0017.
//
// Pure functions over their arguments: thread-safe.
#include <string>
#include <string_view>

#include "platform/com/oleauto.h"
#include "platform/win32/types.h"

namespace qy::mitsubishi {

inline constexpr int kMemoryTypeCount = 15;  // types 0 to 14
inline constexpr WORD kAccessReadOnly = 0;
inline constexpr WORD kAccessReadWrite = 2;

struct MemoryType {
    std::string_view description;  // as the item dialog shows it
    std::string_view code;         // device code letters
    VARTYPE vt;
    WORD access;
    bool octal;   // input and output relays
    bool bits;    // read and written with the bit commands
};

// The row of a memory type, or nullptr for a type outside 0 to 14.
const MemoryType* FindMemoryType(long type) noexcept;

// Series codes: 1 "A Series", 2 "FX Series", 3 "FX0N Series", 4 "FX2C Series"; any other name is 0.
inline constexpr int kSeriesOther = 0;
inline constexpr int kSeriesA = 1;
inline constexpr int kSeriesFx = 2;
inline constexpr int kSeriesFx0n = 3;
inline constexpr int kSeriesFx2c = 4;
int MitsubishiSeries(std::string_view model) noexcept;

// The type's letters; empty for a type outside 0 to 14.
std::string_view MitsubishiDeviceCode(long type) noexcept;
// First and last address of type in series; false when the type does not exist in the series (or the
// series code is outside 0 to 4).
bool MitsubishiAddressRange(int series, long type, long& first, long& last) noexcept;
// The largest element count of an item of that data type in the series (0 for an unknown series).
long MitsubishiMaxCount(int series, VARTYPE vt) noexcept;

// "VT_BOOL", "VT_UI2" or "VT_UI4" for those types; empty for any other.
std::string_view DataTypeName(VARTYPE vt) noexcept;

struct MitsubishiAddress {
    long type = 0;
    std::string letters;  // as written, upper-cased
    long address = 0;
};

// "<type>:<letters><digits>", letters upper-cased: 0 or 32801. The type must be 0 to 14 and letters and
// digits together exactly five characters; a type's own two-letter code may also be followed by four
// digits (10:CN0200), the zero-padded form. Digits are octal for types 0 and 1 (an 8 or a 9 is refused)
// and decimal otherwise; an address too wide for its type's field in a request (4 digits, 3 after a
// two-letter code) is refused rather than cut.
DWORD ParseMitsubishiAddress(std::string_view text, MitsubishiAddress& out);

// "<type>:<code><digits>": the digits "%04o" for types 0 and 1, "%03d" for types 5 to 10 and "%04d"
// otherwise, longer ones keeping their rightmost four (three) characters.
std::string FormatMitsubishiAddress(long type, long address);

// The five characters of the request's address field: the type's device code and its digits as above.
std::string WireAddress(long type, long address);

// What CheckMitsubishiItemSettings checks, repaired in place when asked.
struct ItemSettings {
    long address = 0;
    long type = 0;
    std::string model;
    long count = 1;
    double rate = 0.0;     // milliseconds
    std::string typeName;  // the requested data type's name
    VARTYPE vt = 0;        // the native data type
};

// 0 or the first failing check's status, in this order: a series-0 model passes at once; count (32909),
// type available in the series (32908), address in range (32911), last address in range (32911), rate
// 0 to 1e9 (32915), type at most 14 (32908, never repaired), data type name (32912) and code (32913). With
// repair each wrong value is replaced and checking goes on.
DWORD CheckMitsubishiItemSettings(ItemSettings& item, bool repair);

}  // namespace qy::mitsubishi
