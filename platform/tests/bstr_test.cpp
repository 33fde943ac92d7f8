// BSTR layout and lengths, UTF-8 <-> UTF-16 conversion, and the registry text form of GUIDs.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/guid.h"
#include "platform/com/oleauto.h"

namespace {

using namespace std::string_literals;

// Reads the four bytes just before the characters, where a BSTR keeps its length in bytes. The
// text must not be null.
std::uint32_t PrefixOf(BSTR text) {
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
    return prefix;
}

// Lets a unique_ptr own a BSTR, so a table row frees its string even when an assertion leaves the
// test early.
struct BstrDeleter {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrDeleter>;

TEST(Bstr, LengthsCountEmbeddedNulsAndThePrefixHoldsBytes) {
    struct Case {
        const char* name;
        Bstr text;
        UINT chars;
        UINT bytes;
        std::u16string contents;
    };
    // The s suffix keeps all three units; a plain pointer to the literal would end the string at
    // the NUL after the a.
    const std::u16string withNul = u"a\0b"s;
    // Rows own their strings and so cannot be copied; the array builds them in place. The check
    // after the loop picks the odd-length row by its index 4, so a new row belongs at the end.
    Case cases[] = {
        {"embedded NUL kept by length", Bstr(SysAllocStringLen(withNul.data(), 3)), 3, 6, withNul},
        {"SysAllocString stops at NUL", Bstr(SysAllocString(withNul.data())), 1, 2, u"a"},
        {"empty but allocated", Bstr(SysAllocString(u"")), 0, 0, u""},
        {"no source: zeroed chars", Bstr(SysAllocStringLen(nullptr, 4)), 4, 8, u"\0\0\0\0"s},
        {"odd byte length", Bstr(SysAllocStringByteLen("abc", 3)), 1, 3, {}},
        {"from UTF-8", Bstr(qy::AllocBstr("x\xE2\x82\xAC")), 2, 4, u"x\u20AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BSTR text = c.text.get();
        // Stops here on a failed allocation, because PrefixOf would read in front of a null
        // pointer.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(SysStringLen(text), c.chars);
        EXPECT_EQ(SysStringByteLen(text), c.bytes);
        EXPECT_EQ(PrefixOf(text), c.bytes);
        // Two NUL bytes follow the data, whatever its length.
        const auto* raw = reinterpret_cast<const unsigned char*>(text);
        EXPECT_EQ(raw[c.bytes], 0);
        EXPECT_EQ(raw[c.bytes + 1], 0);
        // Three bytes make one whole character and a half, which a u16string cannot hold; that row
        // is compared byte by byte after the loop.
        if (c.bytes % 2 == 0) {
            EXPECT_EQ(std::u16string(text, c.chars), c.contents);
        }
    }
    EXPECT_EQ(std::memcmp(cases[4].text.get(), "abc", 3), 0);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(qy::BstrToUtf8(nullptr), "");
    SysFreeString(nullptr);
}

// A length in characters is doubled to get bytes: 0x80000000 x 2 is 2^32, which wraps to 0 in 32
// bits and would pass for a tiny string. The byte length 0xFFFFFFFF fits the prefix itself, but
// leaves no room in 32 bits for the prefix and the terminator.
TEST(Bstr, LengthsBeyondThePrefixAreRefused) {
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, ReAllocateFromItsOwnTailAndToNull) {
    BSTR text = SysAllocString(u"Kessel 12");
    // The source points into the string being replaced, so the new copy must be made before the
    // old one is freed. Offset 7 skips "Kessel " and leaves "12".
    ASSERT_TRUE(SysReAllocString(&text, text + 7));
    EXPECT_EQ(std::u16string(text, SysStringLen(text)), u"12");
    // A null source counts as success: the old string goes and the variable becomes null. A null
    // variable, below, is a failure.
    ASSERT_TRUE(SysReAllocString(&text, nullptr));
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(Unicode, Utf8ToUtf16) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // Malformed input gives one U+FFFD for a sequence that was valid until it broke off, so F0 9F
    // 98 before an A yields one. Where the second byte is already impossible, as in E0 80 AF, the
    // lead and the bytes after it are replaced one by one, which makes three. The byte that broke
    // a sequence is read afresh, so the A and the bracket survive. The FF literal is split from
    // the b, which would otherwise count as another hex digit.
    const Case cases[] = {
        {"ASCII with NUL", "a\0b"s, u"a\0b"s},
        {"two-byte", "\xC3\xA9", u"\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte to surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"byte that never starts a sequence", "a\xFF" "b", u"a\uFFFDb"},
        {"stray continuation", "\x80", u"\uFFFD"},
        {"truncated at the end", "a\xC3", u"a\uFFFD"},
        {"truncated four-byte before ASCII", "\xF0\x9F\x98" "A", u"\uFFFDA"},
        {"lead followed by ASCII", "\xC3(", u"\uFFFD("},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qy::Utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(Unicode, Utf16ToUtf8) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    // A surrogate without its partner becomes EF BF BD, the UTF-8 form of U+FFFD. Two in the wrong
    // order are two lone ones and give it twice, while U+FFFF is no surrogate and passes
    // unchanged.
    const Case cases[] = {
        {"ASCII with NUL", u"a\0b"s, "a\0b"s},
        {"two and three bytes", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"last BMP character", u"\xFFFF", "\xEF\xBF\xBF"},
        {"lone high at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"lone low", u"\xDE00x", "\xEF\xBF\xBDx"},
        {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high then ASCII", u"\xD83Dx", "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qy::Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(GuidText, FormatsUpperCaseWithBraces) {
    const GUID guid{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    EXPECT_EQ(qy::GuidToString(guid), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    // Small values show the zero padding: 0x1 takes eight digits and 0x2 four.
    const GUID small{0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}};
    EXPECT_EQ(qy::GuidToString(small), "{00000001-0002-0003-0405-060708090A0B}");
}

TEST(GuidText, ParsesStrictly) {
    const GUID expected{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    struct Case {
        const char* text;
        bool ok;
    };
    // Braces come as a pair or not at all. The rows with moved hyphens keep the correct length of
    // 36, so a length check alone would accept them, and the leading space and plus sign catch a
    // parser built on strtoul, which takes both.
    const Case cases[] = {
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA}", true},
        {"6B29FC40-CA47-1067-B31D-00DD010662DA", true},
        {"{6b29fc40-ca47-1067-b31d-00dd010662da}", true},
        {"6b29Fc40-cA47-1067-B31d-00dD010662Da", true},
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA", false},
        {"6B29FC40-CA47-1067-B31D-00DD010662DA}", false},
        {"(6B29FC40-CA47-1067-B31D-00DD010662DA)", false},
        {" 6B29FC40-CA47-1067-B31D-00DD010662DA", false},
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA} ", false},
        {"6B29FC40-CA47-1067-B31D00-DD010662DA", false},
        {"6B29FC40CA47-1067-B31D-00DD010662DA-", false},
        {"6B29FC4G-CA47-1067-B31D-00DD010662DA", false},
        {"+B29FC40-CA47-1067-B31D-00DD010662DA", false},
        {"6B29FC40CA471067B31D00DD010662DA", false},
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA0}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a recognisable value, so that a refused text which still changed part of the
        // output is noticed.
        GUID parsed{0xFFFFFFFF, 0, 0, {}};
        const GUID before = parsed;
        EXPECT_EQ(qy::GuidFromString(c.text, parsed), c.ok);
        EXPECT_EQ(parsed, c.ok ? expected : before);
    }
}

TEST(GuidText, RoundTrips) {
    // All sixteen bytes differ, so a swapped pair would show.
    const GUID guid{0xFEDCBA98, 0x7654, 0x3210, {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87}};
    GUID parsed{};
    ASSERT_TRUE(qy::GuidFromString(qy::GuidToString(guid), parsed));
    EXPECT_EQ(parsed, guid);
}

}  // namespace
