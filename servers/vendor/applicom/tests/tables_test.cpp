// The Applicom tables: item types with their kinds, VARTYPEs, standard types, access and entry points;
// protocol names; families and syntax codes with the library each loads; verdicts and library statuses to
// codes, and the texts of the codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/vendor/applicom/protocol/applicom_items.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"
#include "servers/vendor/applicom/protocol/applicom_syntax.h"

namespace qy::applicom {
namespace {

using A = ApplicomApi;

// Looks up each item type in seven functions that must agree with one another. A type unknown to
// the table gets -1 for kind and access, 0 for VARTYPE and standard type, and no entry points.
TEST(ApplicomItemTypes, EachTypeReadsAndWritesThroughItsEntries) {
    struct Case {
        int type, kind;
        VARTYPE vt;
        int standard, access;
        // These are pointers to members of ApplicomApi, so a case names an entry of the function
        // table without a loaded library, and nullptr means the type has no such entry.
        DatabaseFn A::* read;
        DatabaseFn A::* write;
        EquipmentWriteFn A::* image;
    };
    // Normalising a type can lose information, so access and entries have to be asked of the
    // original type. Type 14 is read-only but normalises to 4103, which is writable; type 6 writes
    // its image through writepackqbyte but normalises to 4190, which uses writepackbyte.
    const Case cases[] = {
        {1, 1, VT_BOOL, 4099, 2, &A::getbit, &A::setbit, &A::writepackbit},
        {4099, 1, VT_BOOL, 4099, 2, &A::getbit, &A::setbit, &A::writepackbit},
        {8, 1, VT_BOOL, 4100, 0, &A::getbit, nullptr, nullptr},
        {4100, 1, VT_BOOL, 4100, 0, &A::getbit, nullptr, nullptr},
        {9, 1, VT_BOOL, 4186, 2, &A::getbit, &A::setbit, &A::writepackqbit},
        {4186, 1, VT_BOOL, 4186, 2, &A::getbit, &A::setbit, &A::writepackqbit},
        {2, 2, VT_I1, 4190, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackbyte},
        {4190, 2, VT_I1, 4190, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackbyte},
        {6, 2, VT_I1, 4190, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackqbyte},
        {10, 2, VT_I1, 4200, 0, &A::getpackbyte, nullptr, nullptr},
        {4200, 2, VT_I1, 4200, 0, &A::getpackbyte, nullptr, nullptr},
        {11, 2, VT_I1, 4202, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackqbyte},
        {4202, 2, VT_I1, 4202, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackqbyte},
        {3, 3, VT_I2, 4101, 2, &A::getword, &A::setword, &A::writeword},
        {7, 3, VT_I2, 4101, 2, &A::getword, &A::setword, &A::writeword},
        {4101, 3, VT_I2, 4101, 2, &A::getword, &A::setword, &A::writeword},
        {12, 3, VT_I2, 4102, 0, &A::getword, nullptr, nullptr},
        {4102, 3, VT_I2, 4102, 0, &A::getword, nullptr, nullptr},
        {13, 3, VT_I2, 4197, 2, &A::getword, &A::setword, &A::writeqword},
        {4197, 3, VT_I2, 4197, 2, &A::getword, &A::setword, &A::writeqword},
        {4, 4, VT_I4, 4103, 2, &A::getdword, &A::setdword, &A::writedword},
        {15, 4, VT_I4, 4103, 2, &A::getdword, &A::setdword, &A::writedword},
        {4103, 4, VT_I4, 4103, 2, &A::getdword, &A::setdword, &A::writedword},
        {14, 4, VT_I4, 4103, 0, &A::getdword, nullptr, nullptr},
        {5, 5, VT_R4, 4104, 2, &A::getfword, &A::setfword, &A::writefword},
        {17, 5, VT_R4, 4104, 2, &A::getfword, &A::setfword, &A::writefword},
        {4104, 5, VT_R4, 4104, 2, &A::getfword, &A::setfword, &A::writefword},
        {16, 5, VT_R4, 4104, 0, &A::getfword, nullptr, nullptr},
        // Not in the table.
        {0, -1, 0, 0, -1, nullptr, nullptr, nullptr},
        {18, -1, 0, 0, -1, nullptr, nullptr, nullptr},
        {4098, -1, 0, 0, -1, nullptr, nullptr, nullptr},
        {4105, -1, 0, 0, -1, nullptr, nullptr, nullptr},
        {-1, -1, 0, 0, -1, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ItemTypeToElementKind(c.type), c.kind);
        EXPECT_EQ(ItemTypeToVarType(c.type), c.vt);
        EXPECT_EQ(ItemTypeNormalise(c.type), c.standard);
        EXPECT_EQ(ItemTypeAccess(c.type), c.access);
        EXPECT_EQ(LocalReadEntry(c.type), c.read);
        EXPECT_EQ(LocalWriteEntry(c.type), c.write);
        EXPECT_EQ(ImageWriteEntry(c.type), c.image);
        // An unknown type has access -1, which falls on the same side as 0 here: neither equals 2,
        // and neither has a write entry in any row.
        EXPECT_EQ(ItemTypeAccess(c.type) == 2, c.write != nullptr || c.image != nullptr)
            << "access 2 exactly where some mode writes";
    }
}

// A code without a name gives an empty text, not the "Undefined" of code 0. The cases take both
// sides of the named codes: 45 has a name and 46 has none, 255 has one and 254 has none.
TEST(ApplicomProtocols, NamesOfEveryCode) {
    struct Case {
        int protocol;
        const char* name;
    };
    const Case cases[] = {
        {0, "Undefined"},          {1, "Master JBUS"},   {6, "Client UNI-TELWAY"}, {8, "3964"},
        {18, "Otic Fisher and Porter"}, {29, "PROFIBUS"}, {41, "FIPWAY"},          {45, "Slave Sinec L1"},
        {255, "Channel invalid or in slave mode"},          {46, ""},              {-1, ""},
        {254, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplicomProtocolName(c.protocol), c.name) << c.protocol;
}

// Checks that list index, syntax code and library name stay in step for each protocol. Index and
// code are different numbers: protocol 6 lists 8 first and 1 second, so its index 1 is code 8. The
// library follows the code, so code 1 loads ITEMAPRL.DLL at index 1 of protocol 1 and at index 2
// of protocol 6.
TEST(ApplicomSyntaxes, FamiliesCodesAndTheLibraryOfEach) {
    struct Case {
        int protocol;
        const char* family;  // nullptr: none
        // The number of family-specific syntaxes, which is what EquipmentFamilyName returns. It
        // equals the length of both lists below and does not count syntax 0.
        int specific;
        std::vector<int> codes;  // by list index 1, 2, ...
        std::vector<const char*> libraries;
    };
    const Case cases[] = {
        {1, "April 1000", 2, {1, 2}, {"ITEMAPRL.DLL", "ITEMSMC.DLL"}},
        {3, "April 1000", 2, {1, 2}, {"ITEMAPRL.DLL", "ITEMSMC.DLL"}},
        {6, "Telemecanique", 2, {8, 1}, {"ITEMTSX.DLL", "ITEMAPRL.DLL"}},
        {41, "Telemecanique", 2, {8, 1}, {"ITEMTSX.DLL", "ITEMAPRL.DLL"}},
        {29, "Siemens PLC", 4, {4, 5, 6, 7}, {"ITEMSIEM.DLL", "ITEMSIGB.DLL", "ITEMFMS.DLL", "ITEMS7.DLL"}},
        {18, "OTIC Fisher&Porter", 1, {10}, {"ITEMOTIC.DLL"}},
        {33, "Omron", 1, {9}, {"ITEMOMRO.DLL"}},
        {39, "Allen Bradley", 1, {11}, {"ITEMAB.DLL"}},
        {36, "SAIA", 1, {12}, {"ITEMSAIA.DLL"}},
        {40, "Siemens Series 7", 1, {7}, {"ITEMS7.DLL"}},
        {2, nullptr, 0, {}, {}},
        {42, nullptr, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        // The start value tells a name that was set to null from one that was left alone: for
        // protocol 2 the function has to write nullptr itself.
        const char* name = "untouched";
        EXPECT_EQ(EquipmentFamilyName(c.protocol, &name), c.specific);
        if (c.family == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            EXPECT_STREQ(name, c.family);
        }
        // Index 0 and code 0 stand for each other under every protocol in the cases, also under 2
        // and 42, which have no family.
        EXPECT_EQ(SyntaxIndexToCode(c.protocol, 0), 0);
        EXPECT_EQ(SyntaxCodeToIndex(c.protocol, 0), 0);
        EXPECT_EQ(ItemSyntaxLibraryName(c.protocol, 0), "itemstd.dll") << "syntax 0 always checks with the standard one";
        // The lists count from 0 and the syntax index from 1, hence i + 1. For protocol 29 and i =
        // 2, index 3 gives code 6, code 6 gives index 3, and the library is ITEMFMS.DLL.
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(SyntaxIndexToCode(c.protocol, static_cast<int>(i + 1)), c.codes[i]);
            EXPECT_EQ(SyntaxCodeToIndex(c.protocol, c.codes[i]), static_cast<int>(i + 1));
            EXPECT_EQ(ItemSyntaxLibraryName(c.protocol, c.codes[i]), c.libraries[i]);
        }
        // One past the last index is refused: 5 for protocol 29 with its four codes, 1 for
        // protocol 2 with none.
        EXPECT_EQ(SyntaxIndexToCode(c.protocol, static_cast<int>(c.codes.size() + 1)), -1);
        EXPECT_EQ(SyntaxIndexToCode(c.protocol, -1), -1);
        EXPECT_EQ(SyntaxCodeToIndex(c.protocol, 3), -1) << "no family offers code 3";
    }
    struct Library {
        const char* name;
        int protocol, syntax;
        const char* library;
    };
    // What happens to a code that is not offered depends on the protocol. Protocol 1 has a family
    // without code 8 and falls back to itemstd.dll, while protocol 2 has no family and gets an
    // empty name. Only the low 16 bits of the syntax count, so 0x10000 acts as 0 and 0x10008 as 8.
    const Library libraries[] = {
        {"a code the protocol does not offer falls back", 1, 8, "itemstd.dll"},
        {"protocol 0 checks every syntax with the standard one", 0, 8, "itemstd.dll"},
        {"protocol 12 too", 12, 4, "itemstd.dll"},
        {"the syntax is a 16-bit value", 6, 0x10000, "itemstd.dll"},
        {"16-bit 8", 6, 0x10008, "ITEMTSX.DLL"},
        {"no family and a non-zero syntax: no library", 2, 8, ""},
        {"no family, syntax 0", 42, 0, "itemstd.dll"},
    };
    for (const Library& l : libraries) EXPECT_EQ(ItemSyntaxLibraryName(l.protocol, l.syntax), l.library) << l.name;
}

// Two separate number ranges are mapped here, the verdicts of an item check and the statuses of
// the library. In both, 0 stays 0 and a value that is not listed becomes 32800.
TEST(ApplicomStatuses, VerdictsAndLibraryStatusesBecomeCodesWithTexts) {
    // The codes cannot be computed from the verdict by adding an offset: 2 and 3 share 32947, 10
    // and 11 map crosswise to 32955 and 32954, and -1 shares 32955 with 10.
    const std::pair<int, DWORD> verdicts[] = {
        {0, 0},      {1, 32946},  {2, 32947},  {3, 32947},  {4, 32948},  {5, 32949},  {6, 32950},  {7, 32951},
        {8, 32952},  {9, 32953},  {10, 32955}, {11, 32954}, {-1, 32955}, {12, 32800}, {-2, 32800},
    };
    for (const auto& [verdict, code] : verdicts) EXPECT_EQ(VerdictToError(verdict), code) << verdict;

    // Every status of the library's table, then some it does not list.
    const std::pair<short, DWORD> statuses[] = {
        {0, 0},       {-9, 32996},  {-8, 32997},  {-5, 32998},  {1, 32999},   {2, 33000},   {3, 33001},
        {4, 33002},   {10, 33003},  {11, 33004},  {12, 33005},  {13, 33006},  {14, 33007},  {15, 33008},
        {16, 33009},  {32, 33010},  {33, 33011},  {34, 33012},  {35, 33013},  {36, 33014},  {40, 33016},
        {41, 33016},  {42, 33017},  {43, 33018},  {45, 33019},  {46, 33020},  {47, 33021},  {48, 33022},
        {50, 33023},  {51, 33024},  {52, 33025},  {53, 33026},  {54, 33027},  {55, 33028},  {56, 33029},
        {61, 33031},  {62, 33032},  {63, 33033},  {64, 33034},  {65, 33035},  {66, 33036},  {67, 33037},
        {68, 33038},  {69, 33039},  {70, 33040},  {71, 33041},  {72, 33042},  {73, 33043},  {74, 33044},
        {75, 33044},  {76, 33045},  {77, 33046},  {78, 33047},  {79, 33048},  {80, 33049},  {81, 33050},
        {82, 33051},  {83, 33052},  {84, 33053},  {85, 33054},  {86, 33055},  {87, 33056},  {88, 33057},
        {89, 33058},  {90, 33059},  {91, 33060},  {-6, 33061},  {-3, 33062},  {-1, 33063},
        {5, 32800},   {37, 32800},  {44, 32800},  {49, 32800},  {57, 32800},  {60, 32800},  {92, 32800},
        {-2, 32800},  {-4, 32800},  {-7, 32800},  {-10, 32800}, {32767, 32800}, {-32768, 32800},
    };
    // This mapping is no plain offset either. Statuses 40 and 41 share 33016, 74 and 75 share
    // 33044, and the negative ones lie at both ends of the range: -9 gives 32996 and -1 gives
    // 33063.
    for (const auto& [st, code] : statuses) {
        SCOPED_TRACE(st);
        EXPECT_EQ(ApplicomStatusToError(st), code);
        // Every code that a listed status maps to must have a text, so a status added without one
        // fails here. Success is left out, and so is 32800, whose text is expected to be empty
        // below.
        if (code != 0 && code != 32800) {
            EXPECT_FALSE(ApplicomErrorText(code).empty());
        }
    }

    // Texts are compared letter by letter, spacing included, so 33002 needs both blanks before its
    // bracket. The empty ones include 33015 and 33030, two gaps in the code range that no status
    // above maps to.
    const std::pair<DWORD, const char*> texts[] = {
        {32897, "All Applicom cyclic functions are in use."},
        {32904, "Unable to load the support DLL, Applicom.dll !"},
        {32905, "Applicom support DLL, 'Applicom.dll', version mismatch!"},
        {32911, "The resource name associated with a configured device is invalid!"},
        {32948, "Invalid item adress."},
        {32956, "The item address is valid, but currently unsupported."},
        {33002, "Irretrievable data.  (See Applicom code 4)"},
        {33016, "Deffered request while deffered request queue is full."},
        {33053, "PROFIBUS : Error class  APPLICATION REFERENCE"},
        {33063, "Deferred write complete"},
        {32901, ""},
        {33015, ""},
        {33030, ""},
        {32800, ""},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(ApplicomErrorText(code), text) << code;
}

}  // namespace
}  // namespace qy::applicom
