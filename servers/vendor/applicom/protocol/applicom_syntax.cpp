/*
 * Answers questions about a channel protocol from two constant tables: its name by position, and
 * its equipment family by search. The family lists the specific syntaxes in display order, which
 * lets the index and code conversions undo each other and gives the library to load for an
 * address. Syntax 0 is the standard one and stands outside the families.
 */
#include "servers/vendor/applicom/protocol/applicom_syntax.h"

#include <array>
#include <cstdint>

namespace qy::applicom {
namespace {

// The position is the protocol code, so 29 is "PROFIBUS"; inserting or removing a name shifts the
// code of each one after it.
constexpr std::array<std::string_view, 46> kProtocolNames{
    "Undefined", "Master JBUS", "JBUS/Modbus Slave", "Master Modbus", "Router Slave", "BBC ASCII",
    "Client UNI-TELWAY", "Server UNI-TELWAY", "3964", "TCS BINARY", "Asynchronous Port", "Master UNI-TELWAY",
    "Master SUCOMA", "Master Johnson N2", "Router Server UNI-TELWAY", "Line Host", "Router Slave JBUS UNI-TELWAY",
    "Router ISP70", "Otic Fisher and Porter", "Router Slave CYC", "USR_MASTER1", "USR_MASTER2", "USR_MASTER3",
    "USR_MASTER4", "USR_SLAVE1", "USR_SLAVE2", "USR_SLAVE3", "USR_SLAVE4", "Slave Johnson N2", "PROFIBUS",
    "Eth None", "Sinec H1", "ETHWAY", "SYSWAY Master", "AB DH", "TDREMOTE", "SAIA SBUS", "CERBAN", "CERLOOP",
    "AB Console", "Master PPI", "FIPWAY", "FIP None", "Slave JB Gateway", "Master Sinec L1", "Slave Sinec L1",
};

struct Syntax {
    int code;
    const char* library;
};

// An initializer_list does not own its elements. They last here because the table below has static
// storage; a copy of a Family made from a temporary would dangle.
struct Family {
    const char* name;
    std::initializer_list<int> protocols;
    std::initializer_list<Syntax> syntaxes;  // in list order, index 1 first
};

// A protocol appears in one family only, as the search stops at the first match. A syntax code may
// recur at another index: 7 is fourth for protocol 8 but first for protocol 40.
const Family kFamilies[] = {
    {"April 1000", {1, 3}, {{1, "ITEMAPRL.DLL"}, {2, "ITEMSMC.DLL"}}},
    {"Telemecanique", {6, 7, 11, 14, 32, 41}, {{8, "ITEMTSX.DLL"}, {1, "ITEMAPRL.DLL"}}},
    {"Siemens PLC",
     {8, 29, 31},
     {{4, "ITEMSIEM.DLL"}, {5, "ITEMSIGB.DLL"}, {6, "ITEMFMS.DLL"}, {7, "ITEMS7.DLL"}}},
    {"OTIC Fisher&Porter", {18}, {{10, "ITEMOTIC.DLL"}}},
    {"Omron", {33}, {{9, "ITEMOMRO.DLL"}}},
    {"Allen Bradley", {34, 39}, {{11, "ITEMAB.DLL"}}},
    {"SAIA", {36}, {{12, "ITEMSAIA.DLL"}}},
    {"Siemens Series 7", {40}, {{7, "ITEMS7.DLL"}}},
};

const Family* FamilyOf(int protocol) noexcept {
    for (const Family& f : kFamilies) {
        for (int p : f.protocols) {
            if (p == protocol) return &f;
        }
    }
    return nullptr;
}

constexpr std::string_view kStandardLibrary = "itemstd.dll";

}  // namespace

std::string_view ApplicomProtocolName(int protocol) noexcept {
    if (protocol == 255) return "Channel invalid or in slave mode";
    return protocol >= 0 && protocol < static_cast<int>(kProtocolNames.size()) ? kProtocolNames[protocol]
                                                                                : std::string_view();
}

int EquipmentFamilyName(int protocol, const char** name) noexcept {
    const Family* f = FamilyOf(protocol);
    // A caller that wants only the count may pass null.
    if (name != nullptr) *name = f != nullptr ? f->name : nullptr;
    return f != nullptr ? static_cast<int>(f->syntaxes.size()) : 0;
}

// Protocol 6 with index 2 gives code 1, the second entry of its family.
int SyntaxIndexToCode(int protocol, int index) noexcept {
    // Answered before the family lookup, so the standard syntax is offered even to a protocol
    // without a family.
    if (index == 0) return 0;
    const Family* f = FamilyOf(protocol);
    if (f == nullptr || index < 0 || index > static_cast<int>(f->syntaxes.size())) return -1;
    return f->syntaxes.begin()[index - 1].code;
}

int SyntaxCodeToIndex(int protocol, int code) noexcept {
    if (code == 0) return 0;
    const Family* f = FamilyOf(protocol);
    if (f == nullptr) return -1;
    int index = 1;
    for (const Syntax& s : f->syntaxes) {
        if (s.code == code) return index;
        ++index;
    }
    return -1;
}

std::string_view ItemSyntaxLibraryName(int protocol, int syntax) noexcept {
    // Only the low 16 bits count: 65544 is read as 8, and 65536 as 0, the standard syntax.
    const int code = static_cast<std::int16_t>(syntax);
    // Must precede the family test: protocols 0 and 12 have no family and would otherwise get an
    // empty name.
    if (code == 0 || protocol == 0 || protocol == 12) return kStandardLibrary;
    const Family* f = FamilyOf(protocol);
    if (f == nullptr) return {};
    for (const Syntax& s : f->syntaxes) {
        if (s.code == code) return s.library;
    }
    // More lenient than SyntaxCodeToIndex: code 4 on protocol 6 is -1 there but the standard
    // library here.
    return kStandardLibrary;
}

}  // namespace qy::applicom
