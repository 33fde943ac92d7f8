#pragma once
// The Host Link item vocabulary: the seven data areas with their command headers, the item-address syntax
// "AREA:word[:bit[:force mode]]", the item kinds, and the item check that the device server and its
// configuration share. Pure functions over values: thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::hostlink {

enum class Area : std::uint16_t { IR, DM, HR, AR, LR, TC, PV };

struct AreaInfo {
    Area area;
    std::string_view prefix;      // "DM"
    std::string_view dialogName;  // "DM Area"
    std::string_view readHeader;  // "RD"
    std::string_view writeHeader;
    std::string_view setHeader;    // KS operand, six characters; empty where bits cannot be forced
    std::string_view resetHeader;  // KR operand
    std::string_view maskHeader;   // FK operand; empty where the multiple-point force does not exist
};

const AreaInfo& InfoOf(Area area) noexcept;
// The area of a two-letter prefix (exact, upper case); nothing for any other text, "SR" and "FM" included:
// the item check refuses them, so they never make an item.
std::optional<Area> FindArea(std::string_view prefix) noexcept;

// word and bit items carry four characters per element on the wire, flag items (VT_BOOL on TC) one.
enum class ItemKind { Word, Bit, Flag };
// Nothing for a type other than VT_UI2, VT_I2, VT_BOOL (and VT_UI2/VT_I2 on TC).
std::optional<ItemKind> KindOf(Area area, VARTYPE type) noexcept;
inline std::size_t CharsPerElement(ItemKind kind) noexcept { return kind == ItemKind::Flag ? 1 : 4; }

// The fields of an address after upper-casing and splitting at ':' at most three times (a fourth ':' stays
// in the force-mode field). Absent or non-numeric numbers read as atoi reads them.
struct ItemFields {
    std::string area;
    long word = 0;
    long bit = 0;        // 0 when absent
    bool hasBit = false;
    long forceMode = 1;  // 1 when absent
};
ItemFields SplitItemAddress(std::string_view address);
std::string UpperCase(std::string_view text);

// Operands go on the wire as four decimal digits: a word address or a count above this has no operand.
constexpr long kLargestOperand = 9999;

// The item check, first failing test wins: 1 word outside 0..9999; 4 type name not "VT_UI2", "VT_I2" or
// "VT_BOOL"; 3 area not a prefix or dialog name of the seven areas; 4 TC with a type other than VT_BOOL; 2 a
// VT_BOOL item outside TC whose bit is outside 0..15; 5 count outside 1..9999; else 0. The rate is not
// examined. (The word and the count stop at 9999, not 32767: four digits are all the commands carry.)
WORD CheckOmronItemSettings(long word, long bit, std::string_view area, std::string_view typeName, long count,
                            int rate);

}  // namespace qy::hostlink
