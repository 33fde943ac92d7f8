// The item address, the PLC type of a device address text, the PLC data type an item is transferred as, and
// the definition and block texts handed to dtl32.dll.
#include <gtest/gtest.h>

#include <climits>

#include "servers/vendor/allen-bradley/protocol/ab_address.h"

namespace qy::ab {
namespace {

// The file type is checked apart from the numbers, because a letter can be recognised while the
// rest is refused: D:5 keeps kFileD but has -1 for file number, element and bit. A text with no
// usable file letter has to equal a default-constructed ABAddress, and so does a text for a PLC
// type other than the PLC-5 and SLC-500.
TEST(ABAddress, ParsedAsThePLCTypeReadsIt) {
    struct Case {
        LONG plc;
        const char* text;
        // In these rows -1 marks a part that the text does not give or that cannot be used, which
        // keeps it apart from a real 0, as in N7:5/ with bit 0.
        ABAddress expected;  // file type, file number, element, bit
    };
    // Without a file number B, N and F fall back to 3, 7 and 8, while A and D have no such
    // default. After a dot the later number becomes the element, so N7:5.3 gives 3 and not 5. On a
    // PLC-5 the bit of an input or output is octal: /10 is 8, /17 is 15, and /19 stops before the
    // 9 and gives 1. The SLC-500 puts the number after I: into the file number instead, so
    // I:012/10 is file number 12 with bit 10.
    const Case cases[] = {
        {kPlc5, "  f8:2 ", {kFileF, 8, 2, -1}},
        {kPlc5, "N7:5.3", {kFileN, 7, 3, -1}},
        {kPlc5, "B:2/5", {kFileB, 3, 2, 5}},
        {kPlc5, "N:4", {kFileN, 7, 4, -1}},
        {kPlc5, "F:0", {kFileF, 8, 0, -1}},
        {kPlc5, "I:012/10", {kFileI, -1, 12, 8}},  // element decimal, bit octal
        {kPlc5, "O:000/17", {kFileO, -1, 0, 15}},
        {kPlc5, "I:012/19", {kFileI, -1, 12, 1}},  // the octal run ends at 9
        {kSlc500, "I:1.2/3", {kFileI, 1, 2, 3}},
        {kSlc500, "O:4", {kFileO, 4, -1, -1}},
        {kSlc500, "I:012/10", {kFileI, 12, -1, 10}},  // decimal bit on an SLC-500
        {kSlc500, "N7:1/12", {kFileN, 7, 1, 12}},
        {kPlc5, "I1:0", {kFileI, -1, -1, -1}},  // input files take no file number
        {kPlc5, "D:5", {kFileD, -1, -1, -1}},
        {kPlc5, "A:1", {kFileA, -1, -1, -1}},
        {kPlc5, "A9:3", {kFileA, 9, 3, -1}},
        {kPlc5, "d10:0", {kFileD, 10, 0, -1}},
        {kPlc5, "X7:0", {}},
        {kPlc5, "NN7:0", {}},
        {kPlc5, "N 7:0", {}},  // a blank belongs to the letter part
        {kPlc5, "", {}},
        {kPlc5, "   ", {}},
        {kPlc5, ":5", {}},
        {kPlc5, "N7:", {kFileN, 7, 0, -1}},  // an empty run reads 0
        {kPlc5, "N7:5/", {kFileN, 7, 5, 0}},
        {kPlc5, "N7:5 trailing", {kFileN, 7, 5, -1}},
        {kPlc5, "N99999999999999:2", {kFileN, INT_MAX, 2, -1}},  // saturates, no overflow
        {kPlc5, "N7:2147483648", {kFileN, 7, INT_MAX, -1}},
        {kPlc2, "N7:0", {}},
        {kPlc3, "N7:0", {}},
        {kPlc5250, "N7:0", {}},
        {kPlcUnknown, "N7:0", {}},
    };
    for (const Case& c : cases) {
        // The text is quoted in the trace because several rows differ only in blanks.
        SCOPED_TRACE(std::string("PLC ") + std::to_string(c.plc) + " '" + c.text + "'");
        const ABAddress a = ParseABAddress(c.plc, c.text);
        EXPECT_EQ(a.fileType, c.expected.fileType);
        EXPECT_EQ(a.fileNumber, c.expected.fileNumber);
        EXPECT_EQ(a.element, c.expected.element);
        EXPECT_EQ(a.bit, c.expected.bit);
    }
}

// Fields are counted by commas, so an empty first field still holds its place and ",7,PLC2" is a
// PLC-2. Case and surrounding blanks are ignored and a fourth field does no harm, but the name has
// to match as a whole: PLC55 is unknown, not a PLC-5.
TEST(ABAddress, PLCTypeIsTheThirdFieldOfTheDeviceAddress) {
    struct Case {
        const char* text;
        LONG plc;
    };
    const Case cases[] = {
        {"AB:LOCAL/C:2,12,PLC5", kPlc5},      {"AB:LOCAL,1, slc500 ", kSlc500}, {",7,PLC2", kPlc2},
        {"AB:OFFLINK,1,PLC3", kPlc3},          {"AB:LOCAL,1,PLC5250", kPlc5250}, {"AB:LOCAL,1,PLC5,3", kPlc5},
        {"AB:LOCAL,1,PLC55", kPlcUnknown},     {"AB:LOCAL,1", kPlcUnknown},      {"", kPlcUnknown},
        {"AB:LOCAL,1,", kPlcUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(ParsePLCType(c.text), c.plc) << c.text;
}

// A file with a type of its own decides first: a VT_I4 item on an N file is still transferred as
// VT_I2. Where the file gives none, as with D or kFileNone, the item's type decides and is brought
// to one the library can transfer, such as VT_R8 to VT_R4, VT_BOOL to VT_I2 and VT_UI4 to VT_I4.
// VT_EMPTY as a result means that neither gave a type.
TEST(ABAddress, PLCDataTypeByItemTypeAndFile) {
    struct Case {
        VARTYPE item;
        LONG plc;
        LONG file;
        VARTYPE plcType;
    };
    const Case cases[] = {
        {vt::kI4, kPlc5, kFileN, vt::kI2},       {vt::kR8, kPlc5, kFileF, vt::kR4},
        {vt::kEmpty, kPlc5, kFileA, vt::kI1},    {vt::kEmpty, kSlc500, kFileB, vt::kI2},
        {vt::kEmpty, kPlc5, kFileI, vt::kI2},    {vt::kEmpty, kPlc5, kFileO, vt::kI2},
        {vt::kEmpty, kPlc5, kFileD, vt::kEmpty}, {vt::kUI2, kPlc5, kFileD, vt::kUI2},
        {vt::kR8, kPlc3, kFileNone, vt::kR4},    {vt::kR4, kPlc2, kFileNone, vt::kR4},
        {vt::kBool, kPlc3, kFileNone, vt::kI2},  {vt::kI2, kPlc3, kFileNone, vt::kI2},
        {vt::kI1, kPlc3, kFileNone, vt::kI1},    {vt::kUI1, kPlc3, kFileNone, vt::kUI1},
        {vt::kUI2, kPlc3, kFileNone, vt::kUI2},  {vt::kI4, kPlc3, kFileNone, vt::kI4},
        {vt::kInt, kPlc3, kFileNone, vt::kI4},   {vt::kUI4, kPlc3, kFileNone, vt::kI4},
        {vt::kUInt, kPlc3, kFileNone, vt::kI4},  {vt::kEmpty, kPlc3, kFileNone, vt::kEmpty},
        {8 /*VT_BSTR*/, kPlc5, kFileNone, vt::kEmpty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultABVarType(c.item, c.plc, c.file), c.plcType)
            << "item " << c.item << " PLC " << c.plc << " file " << c.file;
}

// A definition is the address, the count, the type word, MODIFY and the device text, joined by
// commas. The device text has commas of its own, so it has to come last.
TEST(ABAddress, DefinitionTexts) {
    struct Case {
        const char* address;
        DWORD count;
        VARTYPE plcType;
        const char* text;
    };
    // The driver number is appended as a fourth field, which leaves the PLC type in third place
    // where ParsePLCType looks for it.
    const std::string device = DeviceAddressWithDriver("AB:LOCAL/C:2,12,PLC5", 3);
    EXPECT_EQ(device, "AB:LOCAL/C:2,12,PLC5,3");
    // Only the two character types change the count: 5 characters need 5 / 2 = 2 words plus one
    // for the odd character, so 3. The other types pass their count through, as 10 words stay 10.
    // VT_EMPTY is written as RAW.
    const Case cases[] = {
        {" f8:2 ", 1, vt::kR4, " f8:2 ,1,FLOAT,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},  // the address as stored
        {"N7:0", 10, vt::kI2, "N7:0,10,WORD,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},
        {"N7:0", 2, vt::kI4, "N7:0,2,LONG,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},
        {"A9:0", 5, vt::kUI1, "A9:0,3,UWORD,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},  // two characters a word
        {"A9:0", 4, vt::kI1, "A9:0,2,WORD,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},
        {"A9:0", 1, vt::kI1, "A9:0,1,WORD,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},
        {"D9:0", 1, vt::kUI2, "D9:0,1,UWORD,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},
        {"D9:0", 1, vt::kEmpty, "D9:0,1,RAW,MODIFY,AB:LOCAL/C:2,12,PLC5,3"},
    };
    for (const Case& c : cases) EXPECT_EQ(DefinitionText(c.address, c.count, c.plcType, device), c.text);
    // Adding 1 before halving would wrap 0xFFFFFFFF to 0 and define nothing; halving first gives
    // 0x7FFFFFFF, and the odd character makes it 0x80000000.
    EXPECT_EQ(DefinitionCount(0xFFFFFFFFu, vt::kI1), 0x80000000u) << "an odd count takes one more, no wrap";
}

// Data files are written as letter, file number, colon and element. Inputs and outputs put the
// number after the colon and the element after a dot.
TEST(ABAddress, BlockAddressesAndAccess) {
    EXPECT_EQ(FormatABAddress(kFileN, 7, 0), "N7:0");
    EXPECT_EQ(FormatABAddress(kFileB, 3, 12), "B3:12");
    EXPECT_EQ(FormatABAddress(kFileA, 9, 4), "A9:4");
    // An element of -1 leaves out the dot and what follows it.
    EXPECT_EQ(FormatABAddress(kFileI, 1, -1), "I:1");
    EXPECT_EQ(FormatABAddress(kFileO, 2, 5), "O:2.5");
    // Only the element is tested for -1; a file number of -1 is written out as it stands.
    EXPECT_EQ(FormatABAddress(kFileI, -1, 12), "I:-1.12");
    EXPECT_EQ(FormatABAddress(kFileNone, 7, 0), "");
    // A file type without a letter gives an empty text, the same answer as kFileNone.
    EXPECT_EQ(FormatABAddress(8, 7, 0), "");
    // Inputs answer 0 and outputs 1; the rest answer 2, including an address whose file is not
    // known.
    const std::pair<LONG, DWORD> access[] = {{kFileI, 0}, {kFileO, 1}, {kFileN, 2}, {kFileA, 2}, {kFileNone, 2}};
    for (const auto& [file, expected] : access) EXPECT_EQ(AccessOfFile(file), expected) << file;
    EXPECT_EQ(PlcElementBytes(vt::kEmpty), 0u) << "RAW has no element size";
    EXPECT_EQ(PlcElementBytes(vt::kUI1), 1u);
    EXPECT_EQ(PlcElementBytes(vt::kI2), 2u);
    EXPECT_EQ(PlcElementBytes(vt::kR4), 4u);
}

// CheckABItem is given no item type, so the type comes from the file alone, and a D file stays
// VT_EMPTY although it is a recognised file.
TEST(ABAddress, ItemCheckAsValidateIOPointAnswersIt) {
    struct Case {
        LONG plc;
        const char* address;
        ABItemCheck expected;
    };
    // The access also depends on the parse: I:000 on a PLC-3 answers 2 where the PLC-5 answers 0,
    // because without a parsed address there is no input file to recognise.
    const Case cases[] = {
        {kPlc5, "N7:0", {vt::kI2, 2}},      {kPlc5, "I:000/00", {vt::kI2, 0}}, {kPlc5, "O:000", {vt::kI2, 1}},
        {kPlc5, "F8:0", {vt::kR4, 2}},      {kPlc5, "A9:0", {vt::kI1, 2}},     {kPlc5, "D10:0", {vt::kEmpty, 2}},
        {kSlc500, "I:1.2/3", {vt::kI2, 0}}, {kPlc5, "X7:0", {vt::kEmpty, 2}},  {kPlc5, "", {vt::kEmpty, 2}},
        {kPlc3, "N7:0", {vt::kEmpty, 2}},   {kPlc3, "I:000", {vt::kEmpty, 2}}, {kPlc3, "O:000", {vt::kEmpty, 2}},
        {kPlc2, "F8:0", {vt::kEmpty, 2}},
    };
    for (const Case& c : cases) {
        const ABItemCheck check = CheckABItem(c.plc, c.address);
        EXPECT_EQ(check.type, c.expected.type) << c.plc << " " << c.address;
        EXPECT_EQ(check.access, c.expected.access) << c.plc << " " << c.address;
    }
    // A VT_R8 item on a PLC-3 goes to the library as floats; its address is not parsed.
    const LONG plc3 = ParsePLCType("AB:LOCAL,5,PLC3");
    const VARTYPE plcType = DefaultABVarType(vt::kR8, plc3, ParseABAddress(plc3, "F8:0").fileType);
    // The count stays 2 because a float is one element, unlike characters, which go two to a word.
    EXPECT_EQ(DefinitionText("F8:0", 2, plcType, "AB:LOCAL,5,PLC3,0"), "F8:0,2,FLOAT,MODIFY,AB:LOCAL,5,PLC3,0");
}

// An empty field drops its whole part, key and slash included, so a local device shows only its
// channel as /C:2.
TEST(ABAddress, DeviceAddressTextFromItsFields) {
    DeviceAddressFields local;
    local.connection = "LOCAL";
    local.channel = "2";
    local.station = "12";
    local.plcType = "PLC5";
    EXPECT_EQ(FormatDeviceAddress(local), "AB:LOCAL/C:2,12,PLC5");
    // The values are given by position, so the order of the fields in DeviceAddressFields matters
    // here. The flag adds the closing /KA, separate from the /M:KA text, and the station keeps its
    // leading zero because it is text.
    DeviceAddressFields all{"PIGATEWAY", "1", "2", "3", "4", "KA", "5", "6", true, "077", "PLC3"};
    EXPECT_EQ(FormatDeviceAddress(all), "AB:PIGATEWAY/B:1/L:2/G:3/P:4/M:KA/C:5/E:6/KA,077,PLC3");
    DeviceAddressFields none;
    none.bridge = "7";
    none.station = "1";
    none.plcType = "SLC500";
    // Without a connection the AB: prefix goes too, and the text starts at the first part that is
    // set.
    EXPECT_EQ(FormatDeviceAddress(none), "/B:7,1,SLC500");
    // The route parts use slashes and colons but no commas, so the PLC type is still the third
    // field however many of them are present.
    EXPECT_EQ(ParsePLCType(FormatDeviceAddress(all)), kPlc3);
}

}  // namespace
}  // namespace qy::ab
