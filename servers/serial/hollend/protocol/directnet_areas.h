#pragma once
// The controller families of the DirectNET unit and the data areas of each: code, name, the data type
// character its requests carry, the octal addresses the item check accepts and the width (8: bits
// addressed by bit number, read a byte at a time; 16: words addressed by word number). The same code may
// carry different names in different families, so every lookup names the family. The configuration
// library uses the same tables and the same check. Pure data and functions: thread-safe.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::dnet {

enum class Family { DL405 = 0, DL305 = 1, DL205 = 2, Other = 3 };

// The family a device row's protocol text names, compared without regard to case; Other for any other text.
Family FamilyOf(std::string_view protocol) noexcept;
std::string_view FamilyName(Family family) noexcept;

struct AreaInfo {
    std::string_view code;
    std::string_view name;
    char type;            // '1', '2' or '3'
    std::uint16_t first;  // octal addresses accepted by the item check, as numbers
    std::uint16_t last;
    int width;            // 8 or 16
};

// The family's table in its listed order; empty for Other.
std::span<const AreaInfo> AreasOf(Family family) noexcept;
// The row of a code in the family's table, or null.
const AreaInfo* FindArea(Family family, std::string_view code) noexcept;

// The area's name in the family's table; empty when the family has no such code.
std::string_view LookupDirectNETArea(Family family, std::string_view code) noexcept;
// The reverse: the code of a name in the family's table; empty when none.
std::string_view LookupDirectNETAreaCode(Family family, std::string_view name) noexcept;

// The item check shared with the configuration library. familyIndex: 0 DL405, 1 DL305, 2 DL205 (any other
// value checks the count alone). Result: 0 valid, 2 address outside the area's range or (byte areas) not
// the first bit of a byte, 3 area not in the family, 4 VARTYPE name not allowed for the area's width, 5
// count outside 1-32767. The advise rate is accepted whatever it is.
WORD CheckDirectNETItemSettings(int familyIndex, std::uint32_t address, std::string_view area,
                                std::string_view vartypeName, long count, long adviseRate) noexcept;

// The text upper-cased (ASCII letters only).
std::string UpperCase(std::string_view text);

}  // namespace qy::dnet
