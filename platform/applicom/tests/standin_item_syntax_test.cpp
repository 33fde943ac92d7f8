// The item-syntax libraries: every library answers under its own name with its own tag, the standard one
// gives the standard item types and the others the equipment types, and every verdict has an address that
// draws it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/win32/library.h"

namespace {

using VerifyFn = int (*)(const char*, void*, int);

// Receives what VerifyItem writes; the accessors read fields by byte offset, so no struct layout
// or padding is involved.
struct Descriptor {
    // Zeroed at the start, so a field the library leaves alone reads as 0; the checks on refused
    // items depend on this.
    std::array<unsigned char, 49> bytes{};
    // Joins single bytes, low byte first, because fields start at odd offsets such as 3, 5, 11 and
    // 43. The offset may be at most 47.
    unsigned Get16(int offset) const { return bytes[offset] | bytes[offset + 1] << 8; }
    // Low half first: bytes FF FF 01 00 at offset 5 give 0xFFFF | 1 << 16 = 0x1FFFF. The offset
    // may be at most 45.
    unsigned Get32(int offset) const { return Get16(offset) | Get16(offset + 2) << 16; }
};

// Owns one loaded library for its scope; verify_ points into that library, so it is valid only
// until the destructor frees module_.
class ItemSyntax {
public:
    explicit ItemSyntax(const char* name)
        : module_(LoadLibrary((std::string(QY_APPLICOM_DIR) + "/" + name).c_str())) {
        // A failed load and a missing VerifyItem both leave verify_ null, so Loaded() covers both.
        if (module_ != nullptr) verify_ = reinterpret_cast<VerifyFn>(GetProcAddress(module_, "VerifyItem"));
    }
    ~ItemSyntax() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would release the same module a second time.
    ItemSyntax(const ItemSyntax&) = delete;
    ItemSyntax& operator=(const ItemSyntax&) = delete;

    bool Loaded() const { return verify_ != nullptr; }
    // Calls through verify_ without a check, so a test must assert Loaded() first.
    int Verify(const char* text, Descriptor& d, int flag = 1) const { return verify_(text, d.bytes.data(), flag); }

private:
    HMODULE module_;
    VerifyFn verify_ = nullptr;
};

TEST(ItemSyntaxLibraries, EachAnswersUnderItsNameWithItsTag) {
    struct Case {
        const char* file;
        unsigned code;
        unsigned wordType;  // what "W10" gives
    };
    const Case cases[] = {
        {"itemstd.dll", 0, 4101},   {"ITEMAPRL.DLL", 1, 3}, {"ITEMSMC.DLL", 2, 3},  {"ITEMSIEM.DLL", 4, 3},
        {"ITEMSIGB.DLL", 5, 3},     {"ITEMFMS.DLL", 6, 3},  {"ITEMS7.DLL", 7, 3},   {"ITEMTSX.DLL", 8, 3},
        {"ITEMOMRO.DLL", 9, 3},     {"ITEMOTIC.DLL", 10, 3}, {"ITEMAB.DLL", 11, 3}, {"ITEMSAIA.DLL", 12, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ItemSyntax library(c.file);
        ASSERT_TRUE(library.Loaded());
        Descriptor d;
        ASSERT_EQ(library.Verify("W10", d), 0);
        // The tag sits in the low byte under a fixed 0x100: ITEMAB.DLL with code 11 gives 0x10B.
        EXPECT_EQ(d.Get16(0), 0x100 + c.code);
        EXPECT_EQ(d.Get16(11), c.wordType);
    }
}

TEST(ItemSyntaxLibraries, EveryItemTypeHasAnAddress) {
    struct Case {
        const char* text;
        unsigned standard;  // 0: the standard syntax refuses it with 10
        unsigned specific;  // 0: the equipment syntaxes refuse it with 10
    };
    const Case cases[] = {
        {"B4", 4099, 1},    {"BR4", 4100, 8},   {"BQ4", 4186, 9},   {"Y4", 4190, 2},    {"YS4", 0, 6},
        {"YR4", 4200, 10},  {"YQ4", 4202, 11},  {"W4", 4101, 3},    {"WS4", 0, 7},      {"WR4", 4102, 12},
        {"WQ4", 4197, 13},  {"D4", 4103, 4},    {"DR4", 0, 14},     {"DS4", 0, 15},     {"F4", 4104, 5},
        {"FR4", 0, 16},     {"FS4", 0, 17},     {"BS4", 0, 0},
    };
    ItemSyntax standard("itemstd.dll");
    ItemSyntax specific("ITEMTSX.DLL");
    ASSERT_TRUE(standard.Loaded() && specific.Loaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Descriptor a, b;
        EXPECT_EQ(standard.Verify(c.text, a), c.standard != 0 ? 0 : 10);
        // For a refused item c.standard is 0, which matches the untouched zero field: "YS4" gives
        // verdict 10 and type 0 here, but type 6 from the equipment library.
        EXPECT_EQ(a.Get16(11), c.standard);
        EXPECT_EQ(specific.Verify(c.text, b), c.specific != 0 ? 0 : 10);
        EXPECT_EQ(b.Get16(11), c.specific);
    }
}

TEST(ItemSyntaxLibraries, AddressesCountsAndVerdicts) {
    struct Case {
        const char* text;
        int verdict;
        unsigned address, type, count, perRow;  // checked when the verdict is 0
    };
    // Some rows sit on a limit. "B3.15" is bit 3 * 16 + 15 = 63. "2*16" is 2 rows of 16, so count
    // 32 and perRow 16, while "300*16" makes 4800, above the 4095 that "W10,4095" still reaches.
    // The "#type:" form accepts the counts 0 and 65535, though "W1,0" draws 5. The 41-character
    // item draws 1 and not the 4 of "W4294967296", so its length decides before its range.
    const Case cases[] = {
        {"W100", 0, 100, 4101, 1, 1},
        {"W0x1FFFF,8", 0, 0x1FFFF, 4101, 8, 1},
        {"B3.15", 0, 63, 4099, 1, 1},
        {"D4294967294,2*16", 0, 4294967294u, 4103, 32, 16},
        {"W10,4095", 0, 10, 4101, 4095, 1},
        {"#4098:65536,0", 0, 65536, 4098, 0, 1},
        {"#4101:5,65535", 0, 5, 4101, 65535, 1},
        {"", -1, 0, 0, 0, 0},
        {"W1234567890123456789012345678901234567890", 1, 0, 0, 0, 0},
        {"W1,2,3", 2, 0, 0, 0, 0},
        {"W1,2,3,4", 3, 0, 0, 0, 0},
        {"W", 4, 0, 0, 0, 0},
        {"W4294967296", 4, 0, 0, 0, 0},
        {",5", 4, 0, 0, 0, 0},
        {"#70000:1", 4, 0, 0, 0, 0},
        {"W1,0", 5, 0, 0, 0, 0},
        {"W1,4096", 5, 0, 0, 0, 0},
        {"W1,x", 5, 0, 0, 0, 0},
        {"W1,300*16", 5, 0, 0, 0, 0},
        {"W1,2*17", 6, 0, 0, 0, 0},
        {"W1,2*0", 6, 0, 0, 0, 0},
        {"W1U", 7, 0, 0, 0, 0},
        {"W1.3", 7, 0, 0, 0, 0},
        {"D3", 8, 0, 0, 0, 0},
        {"F0x11", 8, 0, 0, 0, 0},
        {"%MW10", 9, 0, 0, 0, 0},
        {"Q10", 10, 0, 0, 0, 0},
        {"B1.16", 11, 0, 0, 0, 0},
    };
    ItemSyntax standard("itemstd.dll");
    ASSERT_TRUE(standard.Loaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Descriptor d;
        // A marker in the last byte, beyond the highest field read here (offsets 43 and 44); it
        // must be set before the call to reveal an overrun.
        d.bytes[48] = 0x5A;
        ASSERT_EQ(standard.Verify(c.text, d), c.verdict);
        EXPECT_EQ(d.bytes[48], 0x5A) << "nothing written past the fields the library fills";
        // Refused rows carry placeholder zeros in their other columns, so the field checks below
        // are skipped for them.
        if (c.verdict != 0) {
            EXPECT_EQ(d.Get16(0), 0u) << "a refused address fills nothing";
            continue;
        }
        EXPECT_EQ(d.Get32(5), c.address);
        EXPECT_EQ(d.Get16(11), c.type);
        EXPECT_EQ(d.Get16(43), c.count);
        EXPECT_EQ(d.Get16(3), c.perRow);
    }
    Descriptor d;
    EXPECT_EQ(standard.Verify("W1", d, 0), -1) << "a call not made with 1";
}

}  // namespace
