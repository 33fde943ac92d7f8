/*
 * Reads item and device address texts character by character and builds the texts handed on from
 * the results. The file type found by ParseABAddress leads DefaultABVarType to a transfer type,
 * and that type fixes the type name and count DefinitionText writes. CheckABItem runs just the
 * first two steps. Nothing keeps state or reports an error: text that is not understood yields a
 * default, so callers test for file type 0 or VT_EMPTY.
 */
#include "servers/vendor/allen-bradley/protocol/ab_address.h"

#include <climits>
#include <string>

namespace qy::ab {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The run of digits of base at s[i], advancing i past it; an empty run reads 0, a run beyond 32 bits
// saturates (the whole run is still passed over).
LONG Digits(std::string_view s, std::size_t& i, int base) {
    long long value = 0;
    // In base 8 an 8 or 9 ends the run: "17" gives 15, but "18" gives 1 and leaves i on the 8.
    while (i < s.size() && s[i] >= '0' && s[i] - '0' < base) {
        value = value * base + (s[i] - '0');
        // Clamping after every digit keeps the next multiplication far inside 64 bits.
        if (value > INT_MAX) value = INT_MAX;
        ++i;
    }
    return static_cast<LONG>(value);
}

}  // namespace

LONG ParsePLCType(std::string_view deviceAddress) {
    std::size_t first = deviceAddress.find(',');
    if (first == std::string_view::npos) return kPlcUnknown;
    std::size_t second = deviceAddress.find(',', first + 1);
    if (second == std::string_view::npos) return kPlcUnknown;
    std::string_view field = deviceAddress.substr(second + 1);
    // Without a third comma find gives npos and substr takes the rest, so the type reads the same
    // before and after a driver index is appended.
    field = Trim(field.substr(0, field.find(',')));
    std::string upper;
    for (char c : field) upper += Upper(c);
    if (upper == "PLC2") return kPlc2;
    if (upper == "PLC3") return kPlc3;
    if (upper == "PLC5") return kPlc5;
    if (upper == "PLC5250") return kPlc5250;
    if (upper == "SLC500") return kSlc500;
    return kPlcUnknown;
}

// On a PLC-5 "N7:12/3" gives file type 5, file number 7, element 12, bit 3. Parts are read in a
// fixed order, and whatever follows the last one recognised is ignored.
ABAddress ParseABAddress(LONG plcType, std::string_view address) {
    ABAddress a;
    if (plcType != kPlc5 && plcType != kSlc500) return a;
    std::string s;
    for (char c : Trim(address)) s += Upper(c);
    if (s.empty()) return a;
    const std::size_t letterEnd = s.find_first_of("0123456789:/");
    const std::string_view letter = std::string_view(s).substr(0, letterEnd);
    static constexpr std::string_view kLetters = "ABDFNIO";
    // Parallel to kLetters: a letter's position there picks its type here, so both must change
    // together.
    static constexpr LONG kTypes[] = {kFileA, kFileB, kFileD, kFileF, kFileN, kFileI, kFileO};
    if (letter.size() != 1 || kLetters.find(letter[0]) == std::string_view::npos) return a;
    const char file = letter[0];
    // Set before the checks below, so an early return can carry a file type with no file number:
    // "A:5" gives type 1 and number -1.
    a.fileType = kTypes[kLetters.find(file)];
    const bool io = file == 'I' || file == 'O';
    std::size_t i = 1;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (io) return a;
        a.fileNumber = Digits(s, i, 10);
    } else if (file == 'B') {
        // A bare letter means the default data file: "B/20" is file 3, bit 20, with no element.
        a.fileNumber = 3;
    } else if (file == 'F') {
        a.fileNumber = 8;
    } else if (file == 'N') {
        a.fileNumber = 7;
    } else if (!io) {
        return a;  // A and D name their file
    }
    if (i < s.size() && s[i] == ':') {
        ++i;
        // A colon with no digits after it reads as 0, not as absent.
        const LONG value = Digits(s, i, 10);
        if (io && plcType == kSlc500)
            a.fileNumber = value;
        else
            a.element = value;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        a.element = Digits(s, i, 10);
    }
    if (i < s.size() && s[i] == '/') {
        ++i;
        // PLC-5 input and output bits are numbered in octal: "I:1/17" is bit 15 there and bit 17
        // on an SLC-500.
        a.bit = Digits(s, i, io && plcType == kPlc5 ? 8 : 10);
    }
    return a;
}

// The file decides first: an N item is transferred as VT_I2 even if the item asks for VT_R4. The
// item's own type counts only when the file settles nothing.
VARTYPE DefaultABVarType(VARTYPE itemType, LONG plcType, LONG fileType) {
    if (plcType == kPlc5 || plcType == kSlc500) {
        switch (fileType) {
            case kFileA: return vt::kI1;
            case kFileB:
            case kFileN:
            case kFileI:
            case kFileO: return vt::kI2;
            case kFileF: return vt::kR4;
            default: break;
        }
    }
    // Reached for D files, addresses not parsed and other PLC types. Unsigned 32-bit items go as
    // VT_I4, because DefinitionTypeName has only "RAW" for VT_UI4.
    switch (itemType) {
        case vt::kBool:
        case vt::kI2: return vt::kI2;
        case vt::kI1: return vt::kI1;
        case vt::kUI1: return vt::kUI1;
        case vt::kUI2: return vt::kUI2;
        case vt::kI4:
        case vt::kInt:
        case vt::kUI4:
        case vt::kUInt: return vt::kI4;
        case vt::kR4:
        case vt::kR8: return vt::kR4;
        default: return vt::kEmpty;
    }
}

const char* DefinitionTypeName(VARTYPE plcDataType) {
    switch (plcDataType) {
        case vt::kI1:
        case vt::kI2: return "WORD";
        case vt::kI4: return "LONG";
        case vt::kUI1:
        case vt::kUI2: return "UWORD";
        case vt::kR4: return "FLOAT";
        default: return "RAW";
    }
}

DWORD DefinitionCount(DWORD itemCount, VARTYPE plcDataType) {
    // Written this way because (itemCount + 1) / 2 would wrap to 0 at 4,294,967,295. Five
    // characters give 3 elements.
    if (plcDataType == vt::kI1 || plcDataType == vt::kUI1) return itemCount / 2 + itemCount % 2;
    return itemCount;
}

// "A10:0" with 5 items of VT_I1 on "AB:LOCAL,5,PLC5,0" gives
// "A10:0,3,WORD,MODIFY,AB:LOCAL,5,PLC5,0". The address is neither trimmed nor upper-cased here.
std::string DefinitionText(std::string_view address, DWORD itemCount, VARTYPE plcDataType,
                           std::string_view deviceAddressWithDriver) {
    std::string text(address);
    text += ',';
    // "%d" of the count as the library has always been handed it: a signed 32-bit number.
    text += std::to_string(static_cast<LONG>(DefinitionCount(itemCount, plcDataType)));
    text += ',';
    text += DefinitionTypeName(plcDataType);
    text += ",MODIFY,";
    text += deviceAddressWithDriver;
    return text;
}

std::string DeviceAddressWithDriver(std::string_view deviceAddress, LONG driverIndex) {
    return std::string(deviceAddress) + "," + std::to_string(driverIndex);
}

std::string FormatABAddress(LONG fileType, LONG fileNumber, LONG element) {
    // Indexed by FileType, the empty entry standing for type 0; the range test below keeps the
    // index inside the array.
    static constexpr const char* kLetters[] = {"", "A", "B", "D", "F", "N", "I", "O"};
    if (fileType < kFileA || fileType > kFileO) return {};
    const std::string letter = kLetters[fileType];
    if (fileType == kFileI || fileType == kFileO) {
        std::string text = letter + ":" + std::to_string(fileNumber);
        if (element >= 0) text += "." + std::to_string(element);
        return text;
    }
    // The element is written unconditionally, so these files need a real one: N, 7, 12 gives
    // "N7:12".
    return letter + std::to_string(fileNumber) + ":" + std::to_string(element);
}

DWORD AccessOfFile(LONG fileType) {
    // The item check's own reading: input files are read only, output files are reported as 1 (as the
    // configuration tools have always shown them), everything else read and write.
    if (fileType == kFileI) return 0;
    if (fileType == kFileO) return 1;
    // File type 0, an address that did not parse, also ends here.
    return 2;
}

ABItemCheck CheckABItem(LONG plcType, std::string_view address) {
    // VT_EMPTY as the item type leaves the file alone to decide: "F8:1" answers VT_R4, while a D
    // file answers VT_EMPTY although it parses.
    const ABAddress parsed = ParseABAddress(plcType, address);
    return {DefaultABVarType(vt::kEmpty, plcType, parsed.fileType), AccessOfFile(parsed.fileType)};
}

DWORD PlcElementBytes(VARTYPE plcDataType) {
    switch (plcDataType) {
        case vt::kI1:
        case vt::kUI1: return 1;
        case vt::kI2:
        case vt::kUI2: return 2;
        case vt::kI4:
        case vt::kR4:
        case vt::kUI4: return 4;
        // A caller must test for 0 before dividing by the size, as GroupsElements does.
        default: return 0;
    }
}

std::string FormatDeviceAddress(const DeviceAddressFields& f) {
    std::string path;
    if (!f.connection.empty()) path = "AB:" + f.connection;
    const std::pair<const char*, const std::string*> parts[] = {
        {"/B:", &f.bridge},    {"/L:", &f.link},   {"/G:", &f.gateway},          {"/P:", &f.pushwheel},
        {"/M:", &f.module},    {"/C:", &f.channel}, {"/E:", &f.ethernetStation},
    };
    // The array's order is the order of the parts in the text; empty parts are left out with their
    // key.
    for (const auto& [key, value] : parts)
        if (!value->empty()) path += key + *value;
    if (f.ka) path += "/KA";
    // Both commas are written even around empty fields, which keeps the PLC type in the third
    // field, where ParsePLCType looks.
    return path + "," + f.station + "," + f.plcType;
}

}  // namespace qy::ab
