// Loading a library, finding entry points by name and by ordinal, the errors for what is missing, and the
// paths of modules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/library.h"
#include "platform/win32/process.h"

namespace {

namespace fs = std::filesystem;

// Other tests append this bare name to PlatformDirectory() to get the expected full path, so the
// test library has to sit in the same folder as the platform library.
constexpr const char* kTestLibrary = "libqytestordinals.so";

// GetProcAddress serves here only as an address inside the platform library. ModulePathOf turns
// that address into the path of the module holding it, so the tests depend neither on the working
// directory nor on a path fixed at build time.
fs::path PlatformDirectory() {
    return fs::path(qy::ModulePathOf(reinterpret_cast<const void*>(&GetProcAddress))).parent_path();
}

// Loads the test library by bare name for one test and frees it after.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibrary(kTestLibrary);
        // A fatal failure here makes gtest skip the test body but still call TearDown, which is
        // why TearDown has to expect a null module_.
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            // This expects a handle that is still open, so a test using the fixture must not give
            // up its module_ reference itself.
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }

    HMODULE module_ = nullptr;
};

TEST(ModulePathTest, PlatformLibraryKnowsWhereItIs) {
    const fs::path path = qy::ModulePathOf(reinterpret_cast<const void*>(&LoadLibrary));
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "libqyplatform.so");
    EXPECT_TRUE(fs::exists(path));
    // A null address lies in no module, and the answer is an empty path rather than an error.
    EXPECT_EQ(qy::ModulePathOf(nullptr), "");
}

TEST(ModulePathTest, MainProgramPath) {
    char buffer[4096];
    const DWORD length = GetModuleFileName(nullptr, buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(fs::path(buffer), fs::read_symlink("/proc/self/exe"));
    // A static object lives in the program's own image, so its address leads back to the
    // executable. An ordinary local would be on the stack, which belongs to no module file.
    static const int inProgram = 0;
    EXPECT_EQ(qy::ModulePathOf(&inProgram), std::string(buffer));
}

TEST_F(LibraryTest, EntryPointsByNameAndByOrdinal) {
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module_, "QyTestAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);

    // MAKEINTRESOURCE carries the number in the pointer value itself, so GetProcAddress must
    // recognise an ordinal before it treats the argument as text. Ordinal 1 and the name QyTestAdd
    // have to give the very same address.
    auto byOrdinal1 = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module_, MAKEINTRESOURCE(1)));
    ASSERT_EQ(byOrdinal1, add);
    auto twice = reinterpret_cast<int (*)(int)>(GetProcAddress(module_, MAKEINTRESOURCE(7)));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(GetProcAddress(module_, "QyTestTwice"), reinterpret_cast<FARPROC>(twice));
}

TEST_F(LibraryTest, MissingEntryPointsFailWithProcNotFound) {
    struct Case {
        const char* name;
        LPCSTR nameOrOrdinal;
    };
    // Ordinal 0 becomes a null pointer, so it reaches GetProcAddress just as the null name does.
    // The malloc case matters because a loader lookup through a library handle also searches that
    // library's dependencies; a symbol found there must still be turned down.
    const Case cases[] = {
        {"unknown name", "QyTestNothing"},
        {"ordinal not in the table", MAKEINTRESOURCE(2)},
        {"ordinal 0", MAKEINTRESOURCE(0)},
        {"ordinal whose name is not exported", MAKEINTRESOURCE(8)},
        {"symbol of a library it depends on", "malloc"},
        {"null name", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the error first proves that the code checked below was set by this call and not
        // left over from the previous case.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module_, c.nameOrOrdinal), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
}

TEST_F(LibraryTest, ModuleFileNameAndTheLibrarysOwnPathAgree) {
    const std::string expected = (PlatformDirectory() / kTestLibrary).string();
    char buffer[4096];
    // The returned length does not count the terminating NUL, so it equals the size of the string.
    EXPECT_EQ(GetModuleFileName(module_, buffer, sizeof buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);

    // Here the library reports its path from inside, which must match what the handle gives from
    // outside.
    auto ownPath = reinterpret_cast<const char* (*)()>(GetProcAddress(module_, "QyTestOwnPath"));
    ASSERT_NE(ownPath, nullptr);
    EXPECT_EQ(std::string(ownPath()), expected);
}

TEST_F(LibraryTest, ModuleFileNameIsCutToTheBuffer) {
    char full[4096];
    const DWORD length = GetModuleFileName(module_, full, sizeof full);
    // The filler shows which bytes the call touched: with a size of 5, bytes 0 to 3 hold text,
    // byte 4 holds the NUL and bytes 5 to 7 must stay 'x'.
    char small[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    SetLastError(0);
    // A cut result returns the buffer size, 5, and not the 4 characters stored. Together with the
    // error code this is how a caller can tell a cut path from a complete one.
    EXPECT_EQ(GetModuleFileName(module_, small, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(full, 4));
    EXPECT_EQ(small[5], 'x') << "nothing written past the given size";
    // The terminator needs its own byte, so length + 1 is the smallest size that holds the whole
    // path.
    EXPECT_EQ(GetModuleFileName(module_, full, length + 1), length) << "exactly enough room";
    EXPECT_EQ(GetModuleFileName(module_, full, 0), 0u);
}

TEST(LibraryLoadTest, FullPathLoadsTheSameModuleAsTheBareName) {
    HMODULE bare = LoadLibrary(kTestLibrary);
    HMODULE full = LoadLibrary((PlatformDirectory() / kTestLibrary).c_str());
    ASSERT_NE(bare, nullptr);
    // Both spellings lead to one module and one handle, yet each LoadLibrary call adds a
    // reference. Two FreeLibrary calls are therefore needed, and lookups keep working after the
    // first.
    EXPECT_EQ(full, bare);
    EXPECT_TRUE(FreeLibrary(full));
    EXPECT_NE(GetProcAddress(bare, "QyTestNameOnly"), nullptr) << "one reference is still held";
    EXPECT_TRUE(FreeLibrary(bare));
}

// Names as Windows callers write them: another letter case, a folder on PATH, a path under a drive letter.
// Each finds the test library (the same module as its real name) or nothing.
TEST(LibraryLoadTest, WindowsNamesFindTheLibraryWithoutRegardToCase) {
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path temp = fs::path(::testing::TempDir()) / ("windows_names_" + std::to_string(::getpid()));
    fs::create_directories(temp / "drives" / "c" / "Vendor" / "Bin");
    fs::create_directories(temp / "onpath");
    // The copies get mixed-case names so that, on a case-sensitive file system, the other
    // spellings below can be found only by a search that ignores case. Folder "c" under the drive
    // root plays the part of drive C:.
    fs::copy_file(PlatformDirectory() / kTestLibrary, temp / "drives" / "c" / "Vendor" / "Bin" / "Vendor.DLL");
    fs::copy_file(PlatformDirectory() / kTestLibrary, temp / "onpath" / "Other.Dll");
    qy::SetWindowsDriveRoot((temp / "drives").string());
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // The new PATH begins with a folder that does not exist and an empty entry, so the search must
    // get past both to reach onpath.
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent::" + (temp / "onpath").string() + ":" + oldPath).c_str(), 1);

    struct Case {
        const char* name;
        std::string path;
        fs::path expected;  // empty: not found
    };
    // The path through "C:\\..\\c" would arrive at a real file if the dots were simply followed,
    // but it is refused because it leaves the drive on the way. "onpath/Other.Dll" also names an
    // existing copy, yet a name containing a folder is not looked up along PATH.
    const Case cases[] = {
        {"bare name beside the platform, other case", "LIBQYTESTORDINALS.SO", PlatformDirectory() / kTestLibrary},
        {"bare name in a PATH folder, other case", "other.dll", temp / "onpath" / "Other.Dll"},
        {"Windows path, other case in every part", "c:\\VENDOR\\bin\\vendor.dll", temp / "drives" / "c" / "Vendor" / "Bin" / "Vendor.DLL"},
        {"Windows path with forward slashes", "C:/Vendor/Bin/Vendor.DLL", temp / "drives" / "c" / "Vendor" / "Bin" / "Vendor.DLL"},
        {"Windows path leaving its drive", "C:\\..\\c\\Vendor\\Bin\\Vendor.DLL", {}},
        {"Windows path to nothing", "D:\\Vendor\\Bin\\Vendor.DLL", {}},
        {"bare name nowhere", "missing.dll", {}},
        {"a path with a folder is not searched", "onpath/Other.Dll", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        HMODULE module = LoadLibrary(c.path.c_str());
        if (c.expected.empty()) {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
            continue;
        }
        ASSERT_NE(module, nullptr);
        char buffer[4096];
        ASSERT_GT(GetModuleFileName(module, buffer, sizeof buffer), 0u);
        // Comparing the path the module was loaded from shows which copy was found, and that its
        // spelling on disk is reported rather than the one asked for.
        EXPECT_EQ(fs::path(buffer), c.expected);
        EXPECT_NE(GetProcAddress(module, "QyTestAdd"), nullptr);
        EXPECT_TRUE(FreeLibrary(module));
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    // PATH and the drive root are shared by the whole process, so both are reset before other
    // tests run.
    qy::SetWindowsDriveRoot("");
    fs::remove_all(temp);
}

TEST(LibraryLoadTest, FailuresSetTheLastError) {
    struct Case {
        const char* name;
        LPCSTR path;
    };
    // The status file exists and can be read but is no library image, and it gives the same error
    // as a missing file. Callers cannot tell these five causes apart by the code.
    const Case cases[] = {
        {"bare name found nowhere", "libqy_no_such_library.so"},
        {"missing path", "/nonexistent/libqytestordinals.so"},
        {"not a library", "/proc/self/status"},
        {"empty", ""},
        {"null", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(LoadLibrary(c.path), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
}

TEST(LibraryLoadTest, HandlesThatAreNotOpenAreRefused) {
    HMODULE module = LoadLibrary(kTestLibrary);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(FreeLibrary(module));
    HMODULE madeUp = reinterpret_cast<HMODULE>(std::uintptr_t{0x1234});
    // The three handles are one already freed, one never handed out, and null. Following 0x1234 as
    // a pointer would crash, so a handle has to be checked against the open ones before use.
    for (HMODULE handle : {module, madeUp, static_cast<HMODULE>(nullptr)}) {
        char buffer[64];
        SetLastError(0);
        EXPECT_FALSE(FreeLibrary(handle));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GetProcAddress(handle, "QyTestAdd"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // Null is left out because GetModuleFileName takes it to mean the main program and
        // succeeds.
        if (handle != nullptr) {
            EXPECT_EQ(GetModuleFileName(handle, buffer, sizeof buffer), 0u);
        }
    }
}

TEST(ModuleHandleTest, FindsLoadedLibrariesWithoutLoadingOrHoldingThem) {
    HMODULE loaded = LoadLibrary(kTestLibrary);
    ASSERT_NE(loaded, nullptr);
    const std::string full = (PlatformDirectory() / kTestLibrary).string();
    // The added "." part makes the text differ while the file stays the same, so comparing path
    // strings alone would miss the loaded module.
    const std::string dotted = (PlatformDirectory() / "." / kTestLibrary).string();
    const struct {
        const char* name;
        const char* asked;
        bool found;
    } cases[] = {
        {"bare file name", kTestLibrary, true},
        {"full path", full.c_str(), true},
        {"path with a dot part", dotted.c_str(), true},
        {"another file name", "libqytestordinals.so.1", false},
        {"a path to a file that is not loaded", "/nonexistent/libqytestordinals.so", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        HMODULE handle = GetModuleHandle(c.asked);
        if (c.found) {
            EXPECT_EQ(handle, loaded);
            EXPECT_NE(GetProcAddress(handle, "QyTestAdd"), nullptr);
        } else {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        }
    }
    HMODULE borrowed = GetModuleHandle(kTestLibrary);
    ASSERT_TRUE(FreeLibrary(loaded));
    // No reference was taken: the one FreeLibrary unloaded it, and its handle is refused from then on.
    EXPECT_EQ(GetModuleHandle(kTestLibrary), nullptr);
    EXPECT_EQ(GetProcAddress(borrowed, "QyTestAdd"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Asking never loads.
    EXPECT_EQ(GetModuleHandle(kTestLibrary), nullptr);
}

TEST(ModuleHandleTest, MainProgramOffersOnlyItsOwnSymbols) {
    // A null name asks for the program itself, so unlike an empty name it yields a usable handle.
    HMODULE program = GetModuleHandle(nullptr);
    ASSERT_NE(program, nullptr);
    char buffer[4096];
    ASSERT_GT(GetModuleFileName(program, buffer, sizeof buffer), 0u);
    EXPECT_EQ(fs::path(buffer), fs::read_symlink("/proc/self/exe"));
    // The loader reaches the C library's entry points from the program; they are not the program's own.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(program, "malloc"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST(LastErrorTest, IsPerThread) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    // Starting at 1 makes the later check for 0 meaningful: the new thread must really have read
    // its own, still unset, error value. The join comes before seen is read, so the two threads do
    // not race on it.
    DWORD seen = 1;
    std::thread([&] {
        seen = GetLastError();
        SetLastError(ERROR_MOD_NOT_FOUND);
    }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

}  // namespace
