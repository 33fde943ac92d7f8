// Applicom.dll bound by name: by its plain name, else from the registry's Applicom folder; 32904 when it is
// nowhere, 32905 for a release without every entry point (freed again, so that a later load resolves anew).
#include <gtest/gtest.h>

#include "platform/applicom/applicom_control.h"
#include "servers/vendor/applicom/protocol/applicom_api.h"
#include "servers/vendor/applicom/tests/applicom_paths.h"

namespace qy::applicom {
namespace {

using test::ApplicomPaths;

// A bound table reaches the stand-in that the control interface of the same file sees.
void ExpectBoundToTheStandIn(const ApplicomLibrary& library) {
    const ApplicomApi& api = library.Api();
    // Loads the file by its full path, whatever the test did to PATH, and holds a reference of its
    // own that is released at the end.
    HMODULE module = LoadLibrary((std::string(QY_APPLICOM_DIR) + "/Applicom.dll").c_str());
    ASSERT_NE(module, nullptr);
    ApplicomControl control;
    ASSERT_TRUE(control.Bind(module));
    control.Reset();
    ASSERT_EQ(control.AddBoard(2), 0);
    // The status starts at -1, so the 0 expected after setword must have been written by a library
    // call.
    short status = -1, board = 2, count = 1, address = 40;
    std::uint16_t value = 0xBEEF;
    api.initbus(&status);
    api.setword(&board, &count, &address, &value, &status);
    EXPECT_EQ(status, 0);
    std::uint16_t seen = 0;
    // Reads the word back through the control interface and not through the table under test,
    // which shows that setword, given its arguments by pointer, reached board 2 at address 40.
    ASSERT_EQ(control.ReadBoard(2, 3, 40, 1, &seen), 0);
    EXPECT_EQ(seen, 0xBEEF);
    api.exitbus(&status);
    control.Reset();
    FreeLibrary(module);
}

// Covers the search order and its two failures. In the last row the short release on PATH ends the
// search with 32905, although the folder holds a full one: the registry is a fallback for a
// library not found, not for one that fails to bind.
TEST(ApplicomBinding, WhereTheLibraryIsFound) {
    struct Case {
        const char* name;
        bool onPath;
        bool inFolder;
        bool shortOnPath;
        DWORD status;
    };
    const Case cases[] = {
        {"plain name", true, false, false, 0},
        {"the registry's Applicom folder", false, true, false, 0},
        {"plain name before the folder", true, true, false, 0},
        {"nowhere", false, false, false, 32904},
        {"a release lacking entry points", false, false, true, 32905},
        {"a release lacking entry points before the full one in the folder", false, true, true, 32905},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that PATH and the registry start without a library. It is
        // declared before the library object and therefore outlives it.
        ApplicomPaths paths;
        if (c.onPath) paths.OnPath(QY_APPLICOM_DIR);
        // OnPath replaces the earlier folder instead of adding to it, so a row sets at most one of
        // the two PATH flags.
        if (c.shortOnPath) paths.OnPath(QY_APPLICOM_SHORT_DIR);
        if (c.inFolder) paths.AsApplicomFolder(QY_APPLICOM_DIR);
        ApplicomLibrary library;
        EXPECT_EQ(library.Load(), c.status);
        EXPECT_EQ(library.Loaded(), c.status == 0);
        if (c.status == 0) {
            ASSERT_NE(library.Api().setfword, nullptr);
            ASSERT_NE(library.Api().getpackbit, nullptr);
            ExpectBoundToTheStandIn(library);
        } else {
            EXPECT_EQ(library.Api().initbus, nullptr) << "no partial table is left";
        }
    }
}

// Follows one library object through failure, success and unload, changing PATH between the steps
// to show which calls search again.
TEST(ApplicomBinding, AFailedBindIsFreedAndALaterLoadResolvesAnew) {
    ApplicomPaths paths;
    paths.OnPath(QY_APPLICOM_SHORT_DIR);
    ApplicomLibrary library;
    EXPECT_EQ(library.Load(), 32905u);
    // The second call must repeat the error; a 0 here would mean that the failed attempt had left
    // the object marked as loaded.
    EXPECT_EQ(library.Load(), 32905u) << "not 'loaded already' over a partial table";
    paths.OnPath(QY_APPLICOM_DIR);
    ASSERT_EQ(library.Load(), 0u);
    EXPECT_NE(library.Api().EquipmentInfo, nullptr);
    // With the folder gone from PATH, a new search would give 32904, so the 0 below can only come
    // from the binding already held.
    paths.OffPath();
    EXPECT_EQ(library.Load(), 0u) << "loaded already: nothing is looked for";
    library.Unload();
    EXPECT_FALSE(library.Loaded());
    EXPECT_EQ(library.Load(), 32904u) << "after the unload it is looked for again";
}

// In this mode 32905 comes with a usable library, so a caller must look at Loaded() as well as the
// status, and test an entry point for null before calling it.
TEST(ApplicomBinding, AnAvailableBindKeepsAShortReleaseWithWhatItHas) {
    ApplicomPaths paths;
    paths.OnPath(QY_APPLICOM_SHORT_DIR);
    ApplicomLibrary library;
    EXPECT_EQ(library.Load(ApplicomLibrary::Binding::Available), 32905u);
    ASSERT_TRUE(library.Loaded());
    EXPECT_NE(library.Api().initbus, nullptr);
    EXPECT_NE(library.Api().masterinfo, nullptr);
    EXPECT_NE(library.Api().setfword, nullptr) << "names after a missing one are resolved too";
    EXPECT_EQ(library.Api().EquipmentInfo, nullptr);
    EXPECT_EQ(library.Api().AppGetCycParam, nullptr);
    EXPECT_EQ(library.Api().AppDestroyCyc, nullptr);
    paths.OffPath();
    library.Unload();
    // Unloading must clear the table too, or its pointers would lead into a library that has been
    // released.
    EXPECT_EQ(library.Api().masterinfo, nullptr);
    EXPECT_EQ(library.Load(ApplicomLibrary::Binding::Available), 32904u) << "after the unload it is looked for again";
}

// The text is both input and output: it starts as "before", which shows whether a call wrote to
// it. A key without the value succeeds and leaves the text alone, while a missing key or a value
// of another type fails with 32800.
TEST(ApplicomBinding, TheApplicomFolderFromTheRegistry) {
    struct Case {
        const char* name;
        bool key;
        DWORD type;
        std::string data;
        DWORD status;
        std::string text;  // out, from "before"
    };
    // The explicit lengths keep the zero bytes, which a plain literal would lose: 12 is the 11
    // characters of the path and its terminator. REG_NONE marks a row for which no value is
    // written.
    const Case cases[] = {
        {"a string", true, REG_SZ, std::string("C:\\Applicom\0", 12), 0, "C:\\Applicom"},
        {"a string without its terminator", true, REG_SZ, "D:\\x", 0, "D:\\x"},
        {"an empty string", true, REG_SZ, std::string("\0", 1), 0, ""},
        {"no value", true, REG_NONE, "", 0, "before"},
        {"a number", true, REG_DWORD, std::string("\1\0\0\0", 4), 32800, "before"},
        {"no key", false, REG_NONE, "", 32800, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the registry for each row, so that the key of an earlier row cannot satisfy the
        // "no key" one.
        qy::UseInMemoryRegistry();
        if (c.key) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\APPLICOM\\SYSTEM", 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &key, nullptr),
                      0);
            if (c.type != REG_NONE) {
                // Stores exactly the bytes of the row, so the unterminated string reaches the
                // reader without a terminator.
                ASSERT_EQ(RegSetValueEx(key, "Path", 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                        static_cast<DWORD>(c.data.size())),
                          0);
            }
            RegCloseKey(key);
        }
        std::string text = "before";
        EXPECT_EQ(ReadApplicomPath(text), c.status);
        EXPECT_EQ(text, c.text);
    }
    qy::UseInMemoryRegistry();
}

}  // namespace
}  // namespace qy::applicom
