// Setting up: the active database named by its absolute path, paths its readers would cut short refused
// before anything is made, and the library's registration and unregistration.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "moxl_fixture.h"
#include "platform/moxl/database.h"
#include "platform/moxl/moxl_error.h"

namespace qy::moxl::testing {
namespace {

// Gives "(none)" whenever the read fails, so a test can tell from one string comparison that no
// active database was recorded.
std::string ActiveValue() {
    std::string value;
    return RegGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", "Active MOXL", value) == ERROR_SUCCESS
               ? value
               : "(none)";
}

TEST(SetupTest, ActiveDatabaseIsNamedByItsAbsolutePath) {
    UseInMemoryRegistry();
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is moved only around the call
    // under test and put back before the checks run.
    std::filesystem::current_path(dir.path());
    const std::string stored = CreateActiveDatabase("sub/../config.db");
    std::filesystem::current_path(before);

    EXPECT_EQ(stored, dir.File("config.db"));
    EXPECT_EQ(ActiveValue(), stored);
    // Opened with the old working directory back in place, which a stored relative path would not
    // survive.
    EXPECT_NE(Database::Open(stored), nullptr);
}

TEST(SetupTest, PathsTooLongForTheReadersAreRefusedBeforeAnythingIsMade) {
    UseInMemoryRegistry();
    TempDir dir;
    const std::string prefix = dir.path() + "/";
    // Pads the path to exactly 260 bytes: with a prefix of 19 bytes the name gets 241 letters. One
    // more letter makes the 261 that must be refused.
    const std::string fits = prefix + std::string(260 - prefix.size(), 'a');
    const std::string tooLong = fits + "b";
    try {
        CreateActiveDatabase(tooLong);
        ADD_FAILURE() << "a path of 261 bytes was taken";
    } catch (const MoxlError& error) {
        EXPECT_EQ(error.code(), E_INVALIDARG);
    }
    // The refusal has to come before any side effect, so neither the file nor the registry value
    // may exist afterwards.
    EXPECT_FALSE(std::filesystem::exists(tooLong));
    EXPECT_EQ(ActiveValue(), "(none)");
    EXPECT_EQ(CreateActiveDatabase(fits), fits);
    EXPECT_EQ(ActiveValue(), fits);
}

TEST(SetupTest, RegistrationMakesEveryProgIdCreatableAndUnregistrationRemovesIt) {
    UseInMemoryRegistry();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    const char* progIds[] = {"QYMOXL.IManager",         "QYMOXL.IVEXAServers", "QYMOXL.IVEXADevices",
                             "QYMOXL.IVEXAItems",       "QYMOXL.IGenericResource", "QYMOXL.ISerial",
                             "QYMOXL.IGelwick"};
    ASSERT_EQ(qy::moxl::RegisterClasses(), S_OK);
    for (const char* progId : progIds) {
        SCOPED_TRACE(progId);
        // Made anew in each round, so that no attached object lives on into the unregistration or
        // past CoUninitialize.
        DispatchDriver driver;
        EXPECT_TRUE(driver.AttachDispatchByProgID(progId));
    }
    ASSERT_EQ(qy::moxl::UnregisterClasses(), S_OK);
    for (const char* progId : progIds) {
        SCOPED_TRACE(progId);
        CLSID clsid{};
        const std::u16string wide = Utf8ToUtf16(progId);
        EXPECT_EQ(CLSIDFromProgID(wide.c_str(), &clsid), REGDB_E_CLASSNOTREG);
    }
    CoUninitialize();
}

}  // namespace
}  // namespace qy::moxl::testing
