/*
 * Checks the reading and writing of INI files through the Windows profile calls. Each test points
 * QY_WINDIR at a fresh temporary place, writes INI text there or lets the calls create it, then
 * compares returned text, returned counts and exact file contents. Section, key and file names
 * match without regard to case, while existing spellings on disk are kept. Most reads pass through
 * helpers that also watch the bytes behind the buffer.
 */
#include "platform/win32/profile.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends exactly as stored, which the CRLF comparisons need. A file that
// cannot be opened reads as empty text.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next call reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Each test has its own Windows folder, not created until something is written in it.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qy-profile-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so pattern holds the real folder name
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        windows_ = root_ / "windows";
        ::setenv("QY_WINDIR", windows_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QY_WINDIR");
        fs::remove_all(root_);
    }

    // The whole buffer after GetPrivateProfileString, checking that nothing was written past it.
    static std::string Get(const char* section, const char* key, const char* def, DWORD size, const char* file,
                           DWORD* returned = nullptr) {
        // Eight guard bytes follow the size reported to the call, and a changed one reveals a
        // write past the end.
        std::vector<char> buffer(size + 8, '#');
        const DWORD n = GetPrivateProfileString(section, key, def, buffer.data(), size, file);
        if (returned != nullptr) *returned = n;
        EXPECT_TRUE(std::all_of(buffer.begin() + size, buffer.end(), [](char c) { return c == '#'; }))
            << "wrote past the buffer";
        // All size bytes are returned, embedded NULs included, because the list results contain
        // several of them.
        return std::string(buffer.data(), size);
    }

    // The NUL-terminated text at the start of the buffer.
    static std::string GetText(const char* section, const char* key, const char* def, DWORD size, const char* file,
                               DWORD* returned = nullptr) {
        const std::string buffer = Get(section, key, def, size, file, returned);
        const std::size_t nul = buffer.find('\0');
        EXPECT_NE(nul, std::string::npos) << "no terminator";
        // The check above is not fatal, since a function returning a value cannot use ASSERT.
        // Without a NUL, substr simply returns the whole buffer.
        return buffer.substr(0, nul);
    }

    fs::path root_;
    fs::path windows_;
};

// Plc1 occurs twice in different case, and its blocks act as one section. NSAP is found in the
// second block, while the second IP_ADDR is hidden by the first.
constexpr const char* kSettings =
    "[GE Port]\n"
    "TYPE=TCPIP_ETH\n"
    "; IP_ADDR=1.1.1.1\n"
    "[Plc1]\n"
    "  IP_ADDR = 192.168.5 \n"
    "Quoted=\"  spaced  \"\n"
    "Empty=\n"
    "[HCT_Timeout]\n"
    "CONNECT_TIMEOUT=63000\n"
    "[plc1]\n"
    "NSAP=0A0B\n"
    "IP_ADDR=shadowed\n";

TEST_F(ProfileTest, ReadsValuesOrTheDefault) {
    WriteText(windows_ / "GEF_CFG.INI", kSettings);
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* def;
        DWORD size;
        const char* expected;
        DWORD returned;
    };
    // The returned count leaves out the terminator: a size of 5 holds "TCPI" and a NUL and returns
    // 4. A key that is present but empty gives empty text, while a missing key or section gives
    // the default. The default is trimmed at its end and cut to the buffer as well.
    const Case cases[] = {
        {"present", "GE Port", "TYPE", "FAILURE", 256, "TCPIP_ETH", 9},
        {"names without case", "ge port", "type", "FAILURE", 256, "TCPIP_ETH", 9},
        {"blanks trimmed", "Plc1", "IP_ADDR", "z", 33, "192.168.5", 9},
        {"quotes removed, inner blanks kept", "Plc1", "Quoted", "z", 33, "  spaced  ", 10},
        {"empty value is not missing", "Plc1", "Empty", "z", 33, "", 0},
        {"second block of a section", "PLC1", "NSAP", "?", 33, "0A0B", 4},
        {"comment is no key", "GE Port", "IP_ADDR", "FAILURE", 256, "FAILURE", 7},
        {"missing key", "HCT_Timeout", "REQUEST_TIMEOUT", "z", 33, "z", 1},
        {"missing section", "Nowhere", "TYPE", "0FAILURE0", 256, "0FAILURE0", 9},
        {"default without trailing blanks", "Nowhere", "TYPE", "dflt   ", 256, "dflt", 4},
        {"no default", "Nowhere", "TYPE", nullptr, 256, "", 0},
        {"value cut to the buffer", "GE Port", "TYPE", "", 5, "TCPI", 4},
        {"default cut to the buffer", "Nowhere", "TYPE", "FAILURE", 3, "FA", 2},
        {"one-char buffer", "GE Port", "TYPE", "", 1, "", 0},
    };
    for (const Case& c : cases) {
        DWORD n = 0;
        EXPECT_EQ(GetText(c.section, c.key, c.def, c.size, "gef_cfg.ini", &n), c.expected) << c.what;
        EXPECT_EQ(n, c.returned) << c.what;
    }
    char untouched = '#';
    // With a size of 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_EQ(GetPrivateProfileString("GE Port", "TYPE", "", &untouched, 0, "GEF_CFG.INI"), 0u);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(GetText("GE Port", "TYPE", "none", 16, "absent.ini"), "none");
}

TEST_F(ProfileTest, ListsSectionsAndKeysAsDoubleNulLists) {
    WriteText(windows_ / "GEF_CFG.INI", kSettings);
    struct Case {
        const char* what;
        const char* section;
        DWORD size;
        std::string expected;
        DWORD returned;
    };
    // Each name ends in a NUL and one more closes the list; the count leaves out that last one.
    // The sections take 8 + 5 + 12 + 1 = 26 bytes and return 25. A cut list still ends in two NULs
    // and returns the size less 2, so 11 bytes give 9.
    const std::vector<Case> cases = {
        {"sections, each once", nullptr, 64, std::string("GE Port\0Plc1\0HCT_Timeout\0\0", 26), 25},
        {"keys of both blocks", "plc1", 64, std::string("IP_ADDR\0Quoted\0Empty\0NSAP\0\0", 27), 26},
        {"cut list ends in two NULs", nullptr, 11, std::string("GE Port\0P\0\0", 11), 9},
        {"cut inside the first name", nullptr, 4, std::string("GE\0\0", 4), 2},
        {"empty section", "Nowhere", 8, std::string("\0\0", 2), 0},
        {"two bytes", nullptr, 2, std::string("\0\0", 2), 0},
    };
    for (const Case& c : cases) {
        DWORD n = 0;
        // Only the front is compared, because the rest of the buffer still holds the helper's
        // filler.
        EXPECT_EQ(Get(c.section, nullptr, "unused", c.size, "GEF_CFG.INI", &n).substr(0, c.expected.size()),
                  c.expected)
            << c.what;
        EXPECT_EQ(n, c.returned) << c.what;
    }
    // An empty section name leaves the list one byte from the end: the next name must not be copied at all.
    WriteText(windows_ / "EMPTY.INI", "[ab]\n[]\n[cd]\n");
    DWORD n = 0;
    // "ab" with its NUL takes three bytes and the empty name a fourth, which leaves the fifth for
    // the closing NUL. The list counts as cut, so the result is 5 - 2 = 3.
    EXPECT_EQ(Get(nullptr, nullptr, "", 5, "EMPTY.INI", &n).substr(0, 5), std::string("ab\0\0\0", 5));
    EXPECT_EQ(n, 3u);
}

TEST_F(ProfileTest, WritesChangeOnlyTheirOwnLines) {
    const std::string original =
        "; settings\r\n"
        "[Port]\r\n"
        "TYPE=TP4_ETH\r\n"
        "; keep me\r\n"
        "\r\n"
        "[Device]\r\n"
        "IP_ADDR=10.0.0.1\r\n"
        "NSAP=01\r\n";
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    // A new key goes below the section's last line that is not blank, so the empty line before the
    // next section stays a separator. Deleting a section also removes its comments and that empty
    // line. Added lines take over the file's CRLF ends.
    const std::vector<Case> cases = {
        {"replace in place, keeping the key's spelling", "PORT", "type", "TCPIP_ETH",
         "; settings\r\n[Port]\r\nTYPE=TCPIP_ETH\r\n; keep me\r\n\r\n[Device]\r\nIP_ADDR=10.0.0.1\r\nNSAP=01\r\n"},
        {"new key after the section's last line", "Port", "PORT", "COM1",
         "; settings\r\n[Port]\r\nTYPE=TP4_ETH\r\n; keep me\r\nPORT=COM1\r\n"
         "\r\n[Device]\r\nIP_ADDR=10.0.0.1\r\nNSAP=01\r\n"},
        {"new section at the end", "HCT_Timeout", "REQUEST_TIMEOUT", "20",
         original + "[HCT_Timeout]\r\nREQUEST_TIMEOUT=20\r\n"},
        {"empty value", "Device", "IP_ADDR", "",
         "; settings\r\n[Port]\r\nTYPE=TP4_ETH\r\n; keep me\r\n\r\n[Device]\r\nIP_ADDR=\r\nNSAP=01\r\n"},
        {"delete a key", "device", "ip_addr", nullptr,
         "; settings\r\n[Port]\r\nTYPE=TP4_ETH\r\n; keep me\r\n\r\n[Device]\r\nNSAP=01\r\n"},
        {"delete a section with its lines", "port", nullptr, nullptr,
         "; settings\r\n[Device]\r\nIP_ADDR=10.0.0.1\r\nNSAP=01\r\n"},
        {"delete a missing key", "Device", "TYPE", nullptr, original},
    };
    for (const Case& c : cases) {
        // Starting again from the original text keeps each case independent of the ones before it.
        WriteText(windows_ / "gef_cfg.ini", original);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, "GEF_CFG.INI"), TRUE) << c.what;
        EXPECT_EQ(ReadText(windows_ / "gef_cfg.ini"), c.expected) << c.what;
        // The file exists in lower case and is addressed in upper case; on a case-sensitive file
        // system a plain open would have created a second one.
        EXPECT_FALSE(fs::exists(windows_ / "GEF_CFG.INI")) << c.what << ": wrote a second file";
    }
}

TEST_F(ProfileTest, BareNamesLiveInTheWindowsFolder) {
    char dir[512];
    EXPECT_EQ(GetWindowsDirectory(dir, sizeof dir), windows_.string().size());
    EXPECT_EQ(dir, windows_.string());
    // A buffer that is too small returns the size needed, terminator included, whereas success
    // returns the length without it.
    EXPECT_EQ(GetWindowsDirectory(dir, 3), windows_.string().size() + 1);

    EXPECT_EQ(WritePrivateProfileString("Absent", "k", nullptr, "none.ini"), TRUE);  // nothing to delete
    // Deleting from a missing file succeeds without creating the file or even its folder.
    EXPECT_FALSE(fs::exists(windows_));
    // A null file name stands for win.ini. The write creates the missing folder too, and a new
    // file gets plain newline ends.
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", nullptr), TRUE);
    EXPECT_EQ(ReadText(windows_ / "win.ini"), "[A]\nk=v\n");
    ASSERT_EQ(WritePrivateProfileString("Plc1", "IP_ADDR", "10.7", "GEF_CFG.INI"), TRUE);
    EXPECT_EQ(GetText("PLC1", "ip_addr", "z", 33, "gef_cfg.ini"), "10.7");
    EXPECT_EQ(ReadText(windows_ / "GEF_CFG.INI"), "[Plc1]\nIP_ADDR=10.7\n");

    // A name with a directory is used as given; its last part still matches without case.
    const fs::path elsewhere = root_ / "other" / "Own.ini";
    ASSERT_EQ(WritePrivateProfileString("S", "k", "v", elsewhere.c_str()), TRUE);
    EXPECT_EQ(GetText("s", "K", "", 8, (root_ / "other" / "OWN.INI").c_str()), "v");
    EXPECT_EQ(ReadText(elsewhere), "[S]\nk=v\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 5, (root_ / "missing-dir" / "x.ini").c_str()), 5u);
}

TEST_F(ProfileTest, RefusesWritesThatWouldBreakTheFile) {
    const std::string original = "[A]\nk=v\n";
    WriteText(windows_ / "x.ini", original);
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    };
    // Written as given, these would change how the file is read: the first value, for instance,
    // would add a section B with a key of its own. A blank key counts as empty.
    const Case cases[] = {
        {"line break in value", "A", "k", "v\n[B]\nTYPE=x"}, {"line break in key", "A", "k\nx", "v"},
        {"line break in section", "A\r\n", "k", "v"},      {"bracket in section", "A]", "k", "v"},
        {"equals in key", "A", "k=x", "v"},                 {"key looks like a section", "A", "[B]", "v"},
        {"key looks like a comment", "A", ";k", "v"},       {"empty key", "A", " ", "v"},
        {"no section", nullptr, "k", "v"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, "x.ini"), FALSE) << c.what;
        EXPECT_EQ(ReadText(windows_ / "x.ini"), original) << c.what;
    }
    // A file that exists but cannot be read is never replaced by what little was seen of it.
    fs::create_directories(windows_ / "dir.ini");
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", "dir.ini"), FALSE);
    EXPECT_TRUE(fs::is_directory(windows_ / "dir.ini"));
    // With section, key and value all null there is nothing to store and the call succeeds, unlike
    // the refused case of a null section with a key.
    EXPECT_EQ(WritePrivateProfileString(nullptr, nullptr, nullptr, "x.ini"), TRUE);
}

TEST_F(ProfileTest, ReadsIntegers) {
    WriteText(windows_ / "n.ini",
              "[N]\nplain=42\ntrailing=12abc\nword=abc\nnegative=-5\nhuge=99999999999\nempty=\nspaced=  7  \n");
    struct Case {
        const char* key;
        UINT expected;
    };
    // Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0.
    // Negative numbers become 0 and values too large become UINT_MAX. The default of 1234 is for a
    // missing key only; an empty value gives 0.
    const Case cases[] = {{"plain", 42},       {"trailing", 12},     {"word", 0}, {"negative", 0},
                          {"huge", UINT_MAX}, {"empty", 0},         {"spaced", 7}, {"missing", 1234}};
    for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileInt("n", c.key, 1234, "N.INI"), c.expected) << c.key;
}

}  // namespace
