// The item check: the library each protocol and syntax loads (the stand-ins say which answered), its verdicts
// as codes, the Applicom folder as the second place to look, and one reference held per loaded library.
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>

#include "servers/vendor/applicom/protocol/applicom_item_check.h"
#include "servers/vendor/applicom/tests/applicom_paths.h"

namespace qy::applicom {
namespace {

using test::ApplicomPaths;

// The tag the stand-in libraries write at offset 0: 0x100 + the syntax code they serve.
unsigned LibraryTag(const ItemDescriptor& d) { return d.Get16(0); }

// Tells whether a library with this file name is loaded in the process. Walking the loader's list
// takes no reference, so asking does not change what the release test measures. The comparison is
// case-sensitive and covers only the part after the last slash.
bool Mapped(const char* fileName) {
    struct Search {
        const char* name;
        bool found;
    } search{fileName, false};
    // The callback is a plain function pointer, so the lambda cannot capture and the search
    // travels through the data pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const char* slash = std::strrchr(info->dlpi_name, '/');
            if (slash != nullptr && std::strcmp(slash + 1, s->name) == 0) s->found = true;
            // Zero lets the walk go on; any other value would end it.
            return 0;
        },
        &search);
    return search.found;
}

// Loaded syntax libraries outlive the call that loaded them, so each test releases them at its
// end. Otherwise a library held from one test could answer in the next, which matters most where
// no library is meant to be found.
class ApplicomItemCheck : public ::testing::Test {
protected:
    void SetUp() override { paths_.OnPath(QY_APPLICOM_DIR); }
    void TearDown() override { ReleaseItemSyntaxLibraries(); }
    ApplicomPaths paths_;
};

TEST_F(ApplicomItemCheck, EachProtocolAndSyntaxIsCheckedByItsLibrary) {
    struct Case {
        const char* name;
        int protocol, syntax;
        const char* text;
        DWORD status;
        unsigned tag;   // 0x100 + the code of the library that answered
        WORD type;
    };
    // The tag tells which library answered even where the status is 0 either way: syntax 11 must
    // give 0x10B, while protocol 1 with syntax 8 must give 0x100. The same text W10 is type 4101
    // in the standard syntax and 3 in syntax 8. Verdicts do not map one to one: 2 and 3 both
    // become 32947, and 10 and -1 both become 32955.
    const Case cases[] = {
        {"standard syntax whatever the protocol", 29, 0, "W10", 0, 0x100, 4101},
        {"local points check with the standard syntax", 0, 0, "F8,2", 0, 0x100, 4104},
        {"protocol 6, syntax 8", 6, 8, "W10", 0, 0x108, 3},
        {"protocol 6, syntax 1", 6, 1, "WS10", 0, 0x101, 7},
        {"protocol 1, syntax 8 falls back to the standard one", 1, 8, "W10", 0, 0x100, 4101},
        {"protocol 12 always standard", 12, 4, "BQ3", 0, 0x100, 4186},
        {"Siemens syntax 7", 29, 7, "DR4", 0, 0x107, 14},
        {"Allen-Bradley", 34, 11, "FS2", 0, 0x10B, 17},
        {"SAIA", 36, 12, "YS1", 0, 0x10C, 6},
        {"protocol without syntaxes, syntax 8", 2, 8, "W10", 32955, 0, 0},
        {"verdict 3 as 2", 0, 0, "W1,2,3,4", 32947, 0, 0},
        {"verdict 2", 0, 0, "W1,2,3", 32947, 0, 0},
        {"verdict 1", 0, 0, "W0000000000000000000000000000000000000001", 32946, 0, 0},
        {"verdict 4", 0, 0, "W", 32948, 0, 0},
        {"verdict 5", 0, 0, "W1,0", 32949, 0, 0},
        {"verdict 6", 0, 0, "W1,2*17", 32950, 0, 0},
        {"verdict 7", 0, 0, "W1x", 32951, 0, 0},
        {"verdict 8", 0, 0, "D1", 32952, 0, 0},
        {"verdict 9", 0, 0, "%M1", 32953, 0, 0},
        {"verdict 10", 0, 0, "Z1", 32955, 0, 0},
        {"verdict 11", 0, 0, "B1.16", 32954, 0, 0},
        {"verdict -1", 0, 0, "", 32955, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemDescriptor d;
        // The marker differs from the initial first byte, 0, so it also catches a refused check
        // that only reset the descriptor.
        d.bytes[0] = 0x77;
        EXPECT_EQ(VerifyItemAddress(c.text, d, c.protocol, c.syntax), c.status);
        if (c.status != 0) {
            EXPECT_EQ(d.bytes[0], 0x77) << "a refused check leaves the descriptor alone";
            continue;
        }
        EXPECT_EQ(LibraryTag(d), c.tag);
        EXPECT_EQ(d.ItemType(), c.type);
        EXPECT_EQ(d.Get16(45), 1) << "the initial values the library does not fill";
        // Byte 22 is the top byte of the least 32-bit value stored from byte 19. The caller never
        // set it, so the check itself must start from the initial descriptor.
        EXPECT_EQ(d.bytes[22], 0x80);
    }
    ItemDescriptor d;
    // A null text gives the same code as a library that cannot be found.
    EXPECT_EQ(VerifyItemAddress(nullptr, d, 0, 0), 32800u);
}

TEST_F(ApplicomItemCheck, APointTakesTheItemWithItsCount) {
    struct Case {
        const char* name;
        const char* text;
        ItemMode mode;
        int protocol, syntax;
        DWORD elementCount;
        DWORD status;
        WORD type;
    };
    // The point's element count must be at least the descriptor's: for W10,4 a point of 3 is
    // refused with 32824, while 4 and 5 pass. In the 5000 row both counts agree, so the refusal
    // comes from the 4095 maximum.
    const Case cases[] = {
        {"the descriptor's count", "W10,4", ItemMode::Local, 0, 0, 4, 0, 4101},
        {"one below it", "W10,4", ItemMode::Local, 0, 0, 3, 32824, 0},
        {"more than it", "W10,4", ItemMode::Local, 0, 0, 5, 0, 4101},
        {"a local point ignores the device's syntax", "W10", ItemMode::Local, 6, 8, 1, 0, 4101},
        {"an image point checks with it", "W10", ItemMode::Image, 6, 8, 1, 0, 3},
        {"a local address above 16 bits", "W0x10005", ItemMode::Local, 0, 0, 1, 32948, 0},
        {"the same on an image point", "W0x10005", ItemMode::Image, 6, 8, 1, 0, 3},
        {"a type without a VARTYPE", "#4098:5", ItemMode::Image, 6, 0, 1, 32956, 0},
        {"a count no slot holds", "#4101:5,5000", ItemMode::Image, 6, 0, 5000, 32824, 0},
        {"a refused address", "W1,2,3", ItemMode::Local, 0, 0, 1, 32947, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemFields f;
        EXPECT_EQ(CheckApplicomItem(c.text, c.mode, c.protocol, c.syntax, c.elementCount, f), c.status);
        // Refused rows expect type 0, the value of a fresh ItemFields, so nothing may be stored
        // before the last check has passed.
        EXPECT_EQ(f.itemType, c.type);
    }
}

// The first call must fail and the same call succeed once the folder is known, so a failed search
// must not be remembered. The tag then shows that the folder supplied the library for syntax 8 and
// not the standard one.
TEST_F(ApplicomItemCheck, TheApplicomFolderIsTheSecondPlaceAndNowhereIs32800) {
    paths_.OffPath();
    ItemDescriptor d;
    EXPECT_EQ(VerifyItemAddress("W1", d, 6, 8), 32800u) << "no library anywhere";
    paths_.AsApplicomFolder(QY_APPLICOM_DIR, "Applicom");
    ASSERT_EQ(VerifyItemAddress("W1", d, 6, 8), 0u);
    EXPECT_EQ(LibraryTag(d), 0x108u);
}

// The loader counts references and unmaps a library only when the last is given back. If each of
// the 50 rounds took its own, one release would leave 49 and the library would stay mapped.
TEST_F(ApplicomItemCheck, EachLibraryIsHeldOnceAndFreedAtRelease) {
    ItemDescriptor d;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(VerifyItemAddress("W1", d, 6, 8), 0u);
        ASSERT_EQ(VerifyItemAddress("W1", d, 6, 0), 0u);
    }
    // Both names must be found before the release; otherwise a misspelt name would let the checks
    // after it pass.
    EXPECT_TRUE(Mapped("ITEMTSX.DLL"));
    EXPECT_TRUE(Mapped("itemstd.dll"));
    ReleaseItemSyntaxLibraries();
    EXPECT_FALSE(Mapped("ITEMTSX.DLL")) << "a reference per check would keep it loaded";
    EXPECT_FALSE(Mapped("itemstd.dll"));
    ASSERT_EQ(VerifyItemAddress("W1", d, 6, 8), 0u) << "loaded again after the release";
    EXPECT_EQ(LibraryTag(d), 0x108u);
}

}  // namespace
}  // namespace qy::applicom
