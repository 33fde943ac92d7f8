// A device server bound from its "Launch" value and checked against the entry points its host needs. The
// stand-ins lack Read (one) or Read, WaitForGroup and DllCanUnloadNow (several); the simulation server
// ("WZ Test") registers itself and binds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/binding/server_binding.h"
#include "platform/win32/registry.h"

namespace qy::host {
namespace {

using enum EntryPoint;

const std::string kLacksRead = QY_LACKS_READ_PATH;
const std::string kLacksSeveral = QY_LACKS_SEVERAL_PATH;
// Must equal the name the server registers itself under, since the last test finds its key by it.
constexpr const char* kSimulationServer = "WZ Test";

// Turns entry points into their export names, so a failed comparison prints readable text.
std::vector<std::string> Names(const std::vector<EntryPoint>& entries) {
    std::vector<std::string> names;
    for (const EntryPoint entry : entries) names.emplace_back(EntryPointName(entry));
    return names;
}

class ServerBindingTest : public ::testing::Test {
protected:
    // Each test starts on a registry held in memory, so nothing is read from or left in the
    // machine's own.
    void SetUp() override { UseInMemoryRegistry(); }

    const std::string key_ = ServerKey("Binding Test");

    // Stores the bytes exactly as given and adds no terminator: a case that wants one puts the NUL
    // in its string. A failed ASSERT here leaves only this helper, not the calling test.
    void StoreLaunch(DWORD type, const std::string& bytes) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // EXPECT rather than ASSERT, so the key is closed even when storing fails.
        EXPECT_EQ(RegSetValueEx(key, QY_VEXA_LAUNCH_VALUE, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

// Runs through the constructor that takes a path, so the registry plays no part. The third case
// requires DllCanUnloadNow, InitializeVEXAServer, WaitForGroup, Stop and Read; the two that are
// exported drop out and the other three keep that order.
TEST_F(ServerBindingTest, EveryRequiredEntryPointTheLibraryLacksIsNamedInTheOrderTheHostChecksThem) {
    struct Case {
        const char* name;
        std::string path;
        std::vector<EntryPoint> required;  // empty: every entry point of the API
        std::vector<std::string> missing;
    } const cases[] = {
        {"one lacking, every entry point required", kLacksRead, {}, {"Read"}},
        {"several lacking, every entry point required", kLacksSeveral, {}, {"Read", "WaitForGroup", "DllCanUnloadNow"}},
        {"several lacking, in the host's own order",
         kLacksSeveral,
         {DllCanUnloadNow, InitializeVEXAServer, WaitForGroup, Stop, Read},
         {"DllCanUnloadNow", "WaitForGroup", "Read"}},
        {"one required twice is named once", kLacksRead, {Read, Write, Read}, {"Read"}},
        {"those lacking are not required", kLacksSeveral, {InitializeVEXAServer, ReadA, Write}, {}},
    };
    for (const Case& c : cases) {
        // The span views the case's own vector, which lives as long as the table.
        const ServerBinding binding(c.path, c.required.empty() ? EveryEntryPoint() : c.required);
        EXPECT_EQ(Names(binding.Missing()), c.missing) << c.name;
        EXPECT_EQ(binding.Ok(), c.missing.empty()) << c.name;
        // Reached by the last case alone: its library lacks three entry points, but none of them
        // is required, so the binding holds.
        if (c.missing.empty()) {
            EXPECT_EQ(binding.Error(), "") << c.name;
            ASSERT_NE(binding.ReadA, nullptr) << c.name;
            EXPECT_EQ(binding.ReadA(1, nullptr, 0, 0, 0, nullptr), 0u) << c.name;
            EXPECT_EQ(binding.Read, nullptr) << c.name << ": an entry point the library lacks stays null";
            continue;
        }
        // Joins the names as Bind does, giving for instance "DllCanUnloadNow, WaitForGroup, Read".
        std::string names;
        for (const std::string& name : c.missing) names += (names.empty() ? "" : ", ") + name;
        EXPECT_EQ(binding.Error(), c.path + " does not export " + names) << c.name;
        // Nothing stays bound: not even the entry points the library has.
        EXPECT_EQ(binding.InitializeVEXAServer, nullptr) << c.name;
        EXPECT_EQ(binding.ReadA, nullptr) << c.name;
    }
}

// Covers the failures in the order a binding meets them: the registry value, then loading, then
// the exports. The whole error text is compared, so a change of wording in the binding must be
// made here too.
TEST_F(ServerBindingTest, ALaunchValueThatNamesNoUsableLibraryIsRefusedWithItsReason) {
    const std::string value = "\"Launch\" value of " + key_;
    struct Case {
        const char* name;
        // False leaves the registry without the key, so type and bytes go unused.
        bool stored;
        DWORD type;
        std::string bytes;
        // 0 sets no bound. The overlong case stores a slash and 1024 letters, 1025 bytes against a
        // bound of 1024; the next one exceeds its bound by the terminator alone.
        std::size_t maxBytes;
        std::string error;
    } const cases[] = {
        {"no key", false, REG_SZ, "", 0, "no key " + key_ + " in the registry"},
        {"a number", true, REG_DWORD, std::string("\x01\x00\x00\x00", 4), 0, "the " + value + " is not a text"},
        {"empty", true, REG_SZ, std::string(1, '\0'), 0, "the " + value + " is empty"},
        {"empty, without its terminator", true, REG_SZ, "", 0, "the " + value + " is empty"},
        {"a terminator before the path", true, REG_SZ, std::string(1, '\0') + kLacksRead, 0,
         "the " + value + " is empty"},
        {"longer than the host's bound", true, REG_SZ, "/" + std::string(1024, 'x'), 1024,
         "the " + value + " is longer than 1024 bytes"},
        {"one byte over the bound with its terminator", true, REG_SZ, kLacksRead + '\0', kLacksRead.size(),
         "the " + value + " is longer than " + std::to_string(kLacksRead.size()) + " bytes"},
        {"no library there", true, REG_SZ, std::string("/nonexistent/libnothing.so\0", 27), 0,
         "cannot load /nonexistent/libnothing.so"},
        {"a library without the entry points", true, REG_SZ, kLacksRead, 0, kLacksRead + " does not export Read"},
    };
    for (const Case& c : cases) {
        // Starts each case afresh, so a value stored by the one before cannot answer for it.
        UseInMemoryRegistry();
        if (c.stored) StoreLaunch(c.type, c.bytes);
        const ServerBinding binding(LaunchKey{key_, c.maxBytes});
        EXPECT_FALSE(binding.Ok()) << c.name;
        EXPECT_EQ(binding.Error(), c.error) << c.name;
        // Matters most for the last case, whose library does export this entry point: a failed
        // binding must null it again.
        EXPECT_EQ(binding.InitializeVEXAServer, nullptr) << c.name;
    }

    // A key that exists without a "Launch" value has its own message, distinct from that of a
    // missing key.
    UseInMemoryRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const ServerBinding noValue(LaunchKey{key_});
    EXPECT_EQ(noValue.Error(), "no " + value);
}

TEST_F(ServerBindingTest, TheLaunchPathEndsAtItsTerminatorOrItsStoredEnd) {
    const std::vector<EntryPoint> required = {InitializeVEXAServer};
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        // The second case stores exactly as many bytes as the bound allows. The bound is
        // inclusive, so it passes, while the same path with a terminator is refused in the test
        // above.
        std::size_t maxBytes;
    } const cases[] = {
        {"with its terminator", REG_SZ, kLacksRead + '\0', 0},
        {"without its terminator, exactly at the bound", REG_SZ, kLacksRead, kLacksRead.size()},
        {"text after the terminator", REG_SZ, kLacksRead + '\0' + "/elsewhere/lib.so", 0},
        {"an expandable text", REG_EXPAND_SZ, kLacksRead + '\0', 0},
    };
    for (const Case& c : cases) {
        UseInMemoryRegistry();
        StoreLaunch(c.type, c.bytes);
        const ServerBinding binding(LaunchKey{key_, c.maxBytes}, required);
        EXPECT_TRUE(binding.Ok()) << c.name << ": " << binding.Error();
        // The path must come out without its NUL and without the text stored after it.
        EXPECT_EQ(binding.Path(), kLacksRead) << c.name;
        EXPECT_NE(binding.InitializeVEXAServer, nullptr) << c.name;
    }
}

TEST_F(ServerBindingTest, TheSimulationServerBindsFromTheLaunchValueItRegisters) {
    {
        // Bound by path, because no "Launch" value exists until DllRegisterServer has run. The
        // inner scope destroys this binding before the registered one is made.
        const ServerBinding installer(QY_YARROCK_PATH);
        ASSERT_TRUE(installer.Ok()) << installer.Error();
        ASSERT_EQ(installer.DllRegisterServer(), S_OK);
    }
    ASSERT_NE(LaunchPath(kSimulationServer), "");
    // Compares the files rather than the spelling, since the registered path may be written
    // differently from the build's.
    EXPECT_TRUE(std::filesystem::equivalent(LaunchPath(kSimulationServer), QY_YARROCK_PATH));

    // Names no required list, so every entry point of the API must be exported.
    const ServerBinding server(LaunchKey{ServerKey(kSimulationServer)});
    ASSERT_TRUE(server.Ok()) << server.Error();
    EXPECT_TRUE(server.Missing().empty());
    EXPECT_EQ(server.Path(), LaunchPath(kSimulationServer));
    // The server's own entry points answer: nothing runs before it is initialised, and its texts say so.
    DWORD point = 0;
    // The refusal must also leave point untouched at 0.
    EXPECT_EQ(server.CreateTagIOPoint("SINE", "Device1", &point), 32808u);
    EXPECT_EQ(point, 0u);
    EXPECT_EQ(server.Text(32808), "The VEXA server has not been initialized.");
}

}  // namespace
}  // namespace qy::host
