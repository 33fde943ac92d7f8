#pragma once
// How an item address reaches controller memory: the data type character and the reference (a decimal
// memory unit) a request carries, and the native form ("31:1025": the request's own type code and
// reference) translated back into an area address. One reference is one byte of a bit area (types 2 and
// 3: eight bits) or one 16-bit word (type 1). Pure functions: thread-safe.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"
#include "servers/serial/hollend/protocol/directnet_areas.h"

namespace qy::dnet {

// The references a row of an area allows, inclusive. Within one run every reference exists, so a read
// that stays inside a run never touches memory the controller lacks.
struct ReferenceRun {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

struct Reference {
    char type = 0;               // '1', '2' or '3'
    std::uint16_t reference = 0;
    int bitOffset = -1;          // the address mod 8 in a bit area; -1 for words
    ReferenceRun run;            // the run of allowed references the reference lies in
    // Bytes one reference covers: 2 for words (type 1), 1 for bit areas.
    int BytesPerReference() const noexcept { return type == '1' ? 2 : 1; }
};

// The request's type and reference of an octal address in an area. 0; 32902 for a family other than the
// three; 32903 for an area the family does not have; 32899 for a reference outside the area's references.
// An address below a rule's base (SP 140-317 on a DL405, R below 400 on a DL305, ...) is refused too:
// dropping the remainder of a negative difference would alias it to the rule's first reference.
DWORD TypeAndAddress(Family family, std::string_view area, std::uint16_t address, Reference& out);

// Native form to area form: "31:1025" on a DL405 becomes "DW:2000". 0; 32819 without exactly one colon;
// 32800 for a family other than the three. A type code without rows, or a reference no row covers, gives
// an empty area ("" before the colon), which the item then refuses with 32903. workingType is adjusted to
// the width of the area found: VT_I2 <-> VT_I1, VT_UI2 <-> VT_UI1, VT_BOOL -> VT_UI1 or VT_UI2.
DWORD TranslateDirectNETAddress(Family family, std::string_view native, std::string& areaAddress,
                                VARTYPE& workingType);

// True when the address is in the native form: its first field holds a 1, 2, 3 or 9.
bool IsNativeForm(std::string_view address) noexcept;

// The octal number of an address field: digits 0-7 only (blanks around allowed), at most 0177777.
// Nothing for an empty field, a sign, an 8 or a 9 or any other character: a partial read would name
// other memory than the text does.
bool ParseOctal(std::string_view text, std::uint16_t& value) noexcept;

// An area address "AREA:octal" split into its area code and address number: 0, or 32899 without exactly
// one colon or with an address that is not octal.
DWORD SplitAreaAddress(std::string_view text, std::string& area, std::uint16_t& octal);

}  // namespace qy::dnet
